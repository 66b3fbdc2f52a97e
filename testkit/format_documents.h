// SPDX-License-Identifier: MIT
// Documents that carry what the editable outputs (RTF, Markdown, DOCX, ODT) must keep or escape:
// every character format, paragraph formats with tab stops of each type and leader, a header
// and a footer with fields, a page, text that is markup in Markdown or RTF, two-byte text of
// several scripts, an object that is a PNG picture beside one that is not, and a landscape A4
// page with four different margins (in FE04 header words and in an FE06 page-setup block). The tests of the
// converters, tests/cli's checks through real clients and the Windows differential test (through
// tarn_make_test_documents) convert them.
#ifndef TARN_TESTS_SUPPORT_FORMAT_DOCUMENTS_H
#define TARN_TESTS_SUPPORT_FORMAT_DOCUMENTS_H

#include <string>
#include <utility>
#include <vector>

#include "testkit/document_builder.h"

namespace tarn::testing {

// The page of landscape-a4-*.wps: A4 on its side (16838 by 11906 twips), margins top 1000,
// bottom 1300, left 1500, right 2100.
extern const WorksPage kLandscapeA4;

// A 2 by 1 pixel PNG picture, whole and valid.
extern const std::string kTinyPng;

// By file name, each written as one compound file (document_builder's compoundFile()).
std::vector<std::pair<std::string, DocumentBuilder>> formatDocuments();

}  // namespace tarn::testing

#endif

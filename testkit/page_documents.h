// SPDX-License-Identifier: MIT
// Documents whose pages a laid-out rendering must get right: one of several pages with a
// header, a footer holding the page number, the header left off the first page and a picture on
// the second; one of tabbed columns on right, centre and decimal stops; one paragraph with
// page-number fields that runs over a dozen pages, and one over hundreds. tests/layout's
// tarn_make_page_documents writes them for the checks of tarn pdf read back with poppler.
#ifndef TARN_TESTKIT_PAGE_DOCUMENTS_H
#define TARN_TESTKIT_PAGE_DOCUMENTS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit/document_builder.h"

namespace tarn::testing {

// The stops of tab-columns-fe04.wps, in twips from the left margin (left 1800 twips), in the
// order of the columns: right, centre, decimal.
inline constexpr uint16_t kRightStop = 2880;
inline constexpr uint16_t kCentreStop = 5040;
inline constexpr uint16_t kDecimalStop = 7200;

// The sentences of running-page-fields-fe06.wps's one paragraph (13 pages), and of
// long-running-page-fields-fe06.wps's (1.5 MiB of text: the gathering hands it on in parts).
inline constexpr uint32_t kRunningSentences = 800;
inline constexpr uint32_t kLongRunningSentences = 22000;

// By file name, each written as one compound file.
std::vector<std::pair<std::string, DocumentBuilder>> pageDocuments();

}  // namespace tarn::testing

#endif

// SPDX-License-Identifier: MIT
// Reader tests through the real libraries: the reader library the host tests link and the
// storage library the host loads from its file, over builder documents written as compound
// files. Every test ends with no host block, library handle or storage handle left.
//
// Also a host that opens the header and the footer as formatted sub-streams at a moment it
// chooses, so that what the streams carry can be compared with what a host gets that opens
// them at the end.
#ifndef TARN_TESTS_HOST_REAL_LIBRARIES_TEST_H
#define TARN_TESTS_HOST_REAL_LIBRARIES_TEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "testkit/document_builder.h"
#include "tests/support/reader_harness.h"
#include "testkit/temporary_file.h"

namespace tarn::testing {

// The three streams of one conversion, each with adjacent texts merged.
struct ConvertedStreams {
    std::vector<uint8_t> main;
    std::vector<uint8_t> header;
    std::vector<uint8_t> footer;
    // Formatted opens the reader refused because the main pass had not passed the range yet.
    int refusedOpens = 0;
    // The number of the main fill that carried the header's and the footer's reference (0: none).
    size_t referenceFill[2] = {0, 0};
    bool operator==(const ConvertedStreams& other) const {
        return main == other.main && header == other.header && footer == other.footer;
    }
};
std::string describe(const ConvertedStreams& streams);

// When the host opens the header and the footer (formatted, then read to 100 and closed).
struct OpenMoment {
    enum Kind {
        AtEnd,        // after the main text is through
        OnReference,  // right after the fill whose tokens carry the range's reference
        AfterFill,    // right after fill number `fill` (0: before the first), again after each
                      // later fill while the reader refuses, and at the end if it still does
    };
    Kind kind = AtEnd;
    size_t fill = 0;
};

class RealLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The document written as a compound file that lives as long as the test.
    const char* write(const DocumentBuilder& builder);
    ReaderSession session(const char* path) { return ReaderSession(host, reader, static_cast<const void*>(path)); }

    // One whole conversion of the file at the capacity given (0: the default), opening the
    // sub-streams at the moment given. The main text's fills are counted in *mainFills.
    ConvertedStreams convert(const char* path, uint32_t capacity, OpenMoment moment, size_t* mainFills = nullptr);

    host::HostEnvironment host;
    host::ReaderEntryPoints reader = linkedReaderEntryPoints();

private:
    std::list<TemporaryFile> files_;
};

}  // namespace tarn::testing

#endif

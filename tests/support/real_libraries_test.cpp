// SPDX-License-Identifier: MIT
#include "tests/support/real_libraries_test.h"

#include "tarnwks/entry_points.h"
#include "testkit/expected_tokens.h"

namespace tarn::testing {

namespace {

// Converts compound files through the host's real storage library and reads the header and footer
// at a moment the test chooses. Main fills go on while a range is opened, read to its end and
// closed between two of them, and the tokens of each part are gathered separately. To find the
// moment, each main fill is walked token by token in search of the reference to a range. Adjacent
// texts are merged at the end, so results can be compared whatever the fill boundaries were.
constexpr uint8_t kSpecialTag = 10;
constexpr uint32_t kReferenceLength = 11;

// Whether a fill carries the reference to a range (which 0 the header, 1 the footer).
bool carriesReference(const std::vector<uint8_t>& fill, uint8_t which) {
    size_t at = 0;
    while (at + 5 <= fill.size()) {
        // The length is little-endian and counts the five bytes of tag and length. 0A 0B 00 00 00
        // 01 starts a special token of length 11 that refers to the footer. The top byte is
        // widened first, so that its shift cannot reach a sign bit.
        const uint32_t length = fill[at + 1] | fill[at + 2] << 8 | fill[at + 3] << 16 | uint32_t{fill[at + 4]} << 24;
        // A length below 5 could stall the walk (0 would never advance), and one beyond the rest
        // of the fill would lead the reads below outside it.
        if (length < 5 || length > fill.size() - at) return false;
        if (fill[at] == kSpecialTag && length == kReferenceLength && fill[at + 5] == which) return true;
        size_t span = length;
        // A field token is followed by a reservation its length does not count.
        if (fill[at] == kSpecialTag && length == 7) span += fill[at + 5] == 3 ? 20 : 80;
        at += span;
    }
    return false;
}

}  // namespace

std::string describe(const ConvertedStreams& s) {
    return "main:\n" + renderTokens(s.main) + "header:\n" + renderTokens(s.header) + "footer:\n" + renderTokens(s.footer);
}

void RealLibrariesTest::SetUp() {
    std::string error;
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
    // library file.
    ASSERT_TRUE(host.provideStorageLibraryFile(&error)) << error;
}

void RealLibrariesTest::TearDown() {
    EXPECT_EQ(host.allocator().liveBlocks(), 0u) << "host blocks left behind";
    EXPECT_EQ(host.allocator().invalidFrees(), 0u) << "frees of blocks never given out";
    EXPECT_EQ(host.liveLibraryHandles(), 0u) << "library handles left behind";
    EXPECT_EQ(host.invalidLibraryReleases(), 0u) << "releases of handles never given out";
}

const char* RealLibrariesTest::write(const DocumentBuilder& builder) {
    // The fixture keeps the file object, and the returned pointer belongs to it; the caller must
    // not free it.
    files_.push_back(builder.writeCompoundFile());
    return files_.back().c_str();
}

ConvertedStreams RealLibrariesTest::convert(const char* path, uint32_t capacity, OpenMoment moment, size_t* mainFills) {
    ConvertedStreams streams;
    ReaderSession s = session(path);
    EXPECT_EQ(s.initResult(), kTarnOk);
    if (s.initResult() != kTarnOk) return streams;
    bool read[2] = {false, false};
    std::vector<uint8_t>* target[2] = {&streams.header, &streams.footer};
    // Opens one range unless it was read; a refused open changes nothing and is tried later.
    const auto tryRead = [&](uint32_t which) {
        if (read[which]) return;
        // The header and footer constants also serve as indexes into read and target.
        const uint32_t opened = s.open(which, kTarnFormattedRange);
        EXPECT_TRUE(opened == kTarnOk || opened == kTarnFailed);
        if (opened != kTarnOk) {
            ++streams.refusedOpens;
            return;
        }
        *target[which] = mergeAdjacentText(s.fillToEnd(capacity));
        EXPECT_EQ(s.close(which), kTarnOk);
        read[which] = true;
    };
    std::vector<uint8_t> main;
    size_t fills = 0;
    // Fill 0 means before the first main fill, which the loop cannot cover because it counts from
    // 1.
    if (moment.kind == OpenMoment::AfterFill && moment.fill == 0) {
        tryRead(kTarnHeader);
        tryRead(kTarnFooter);
    }
    for (;;) {
        const host::FillRecord fill = s.fill(capacity);
        ++fills;
        EXPECT_EQ(fill.result, kTarnOk) << "main fill " << fills;
        main.insert(main.end(), fill.bytes.begin(), fill.bytes.end());
        for (uint8_t which : {0, 1})
            if (!streams.referenceFill[which] && carriesReference(fill.bytes, which)) streams.referenceFill[which] = fills;
        if (moment.kind == OpenMoment::OnReference) {
            for (uint8_t which : {0, 1}) {
                if (!read[which] && carriesReference(fill.bytes, which)) {
                    tryRead(which);
                    EXPECT_TRUE(read[which]) << "an open on the reference was refused, fill " << fills;
                }
            }
        } else if (moment.kind == OpenMoment::AfterFill && fills >= moment.fill) {
            tryRead(kTarnHeader);
            tryRead(kTarnFooter);
        }
        if (fill.result != kTarnOk || fill.percent >= 100 || fills > 100000) break;
    }
    // The last chance for a range that is still unread; for one already read the call returns at
    // once.
    tryRead(kTarnHeader);
    tryRead(kTarnFooter);
    EXPECT_TRUE(read[0] && read[1]) << "an open after the main text was refused";
    streams.main = mergeAdjacentText(main);
    if (mainFills) *mainFills = fills;
    return streams;
}

}  // namespace tarn::testing

// SPDX-License-Identifier: MIT
// The header and footer read as formatted sub-streams at whatever moment a host opens them:
// right on their reference while the main pass is already inside the next range, after any
// fill at all, or before the main pass has reached them. Whatever the moment, the main text and
// both sub-streams are what a host gets that opens them after the main text; an open that comes
// too early is refused and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tool/commands.h"
#include "tarnwks/entry_points.h"
#include "tests/support/real_libraries_test.h"
#include "testkit/expected_tokens.h"
#include "testkit/host_timing_documents.h"

namespace tarn::testing {
namespace {

class SubStreamMomentTest : public RealLibrariesTest {};

// What a host gets that opens the sub-streams after the main text, as the tool does.
TEST_F(SubStreamMomentTest, OpenedAfterTheMainTextTheRangesReadWhole) {
    const ConvertedStreams streams = convert(write(adjacentRangesDocument(Variant::FE04)), 0, {OpenMoment::AtEnd});
    EXPECT_EQ(streams.header, ExpectedTokens()
                                  .paraIndents(0, 0, 0, 1)
                                  .font(kNone, 12)
                                  .charAttr(0x8001)
                                  .text(std::string(20, 'h'))
                                  .paraEnd()
                                  .bytes())
        << renderTokens(streams.header);
    EXPECT_EQ(streams.footer, ExpectedTokens()
                                  .paraIndents(0, 50, 0, 0)
                                  .font(kNone, 10)
                                  .charAttr(0x8002)
                                  .text(std::string(100, 'f'))
                                  .paraEnd()
                                  .bytes())
        << renderTokens(streams.footer);
    EXPECT_EQ(streams.refusedOpens, 0);
}

// The host opens each range on the fill that carries its reference. Where the fills end decides
// whether the main pass is then already inside the next range; at every capacity from the
// minimum to twice it, neither sub-stream takes anything of the other or of the body, and the
// main text is the same.
TEST_F(SubStreamMomentTest, OpenedOnItsReferenceWhileTheMainPassIsInTheNextRange) {
    struct Case {
        const char* name;
        DocumentBuilder document;
        bool fillCutBetweenRanges;  // at some capacity, as the document is made to
    };
    const Case cases[] = {
        {"FE04, the block boundary inside the footer", adjacentRangesDocument(Variant::FE04), false},
        {"FE06, the block boundary inside the footer", adjacentRangesDocument(Variant::FE06), false},
        {"FE04, a fill ending between the ranges", shortRangesAfterDatesDocument(Variant::FE04), true},
        {"FE06, a fill ending between the ranges", shortRangesAfterDatesDocument(Variant::FE06), true},
        {"FE04, object marks in and around the ranges", objectsAroundRangesDocument(Variant::FE04), false},
        {"FE06, object marks in and around the ranges", objectsAroundRangesDocument(Variant::FE06), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* path = write(c.document);
        const ConvertedStreams atEnd = convert(path, 0, {OpenMoment::AtEnd});
        int cutBetween = 0;
        for (uint32_t capacity = kTarnMinimumBufferCapacity; capacity < 2 * kTarnMinimumBufferCapacity; ++capacity) {
            const ConvertedStreams onReference = convert(path, capacity, {OpenMoment::OnReference});
            ASSERT_EQ(onReference, atEnd) << "capacity " << capacity << "\n" << describe(onReference);
            ASSERT_NE(onReference.referenceFill[0], 0u);
            if (onReference.referenceFill[0] != onReference.referenceFill[1]) ++cutBetween;
        }
        if (c.fillCutBetweenRanges) { EXPECT_GT(cutBetween, 0) << "no capacity ended a fill between the ranges"; }
    }
}

// A host that opens both ranges after fill k, for every k from before the first fill to after
// the last, at small and default capacities: an open before the range has been passed is
// refused (6) and changes nothing, and the host opens again after the next fill.
TEST_F(SubStreamMomentTest, OpenedAfterAnyFillTheStreamsAreThoseOfTheEnd) {
    struct Case {
        const char* name;
        DocumentBuilder document;
    };
    const Case cases[] = {
        {"FE04 adjacent ranges", adjacentRangesDocument(Variant::FE04)},
        {"FE06 adjacent ranges", adjacentRangesDocument(Variant::FE06)},
        {"FE06 header announced before it is passed", headerAfterABlockDocument()},
        {"FE04 walk hazards", walkHazardsDocument(Variant::FE04)},
        {"FE06 walk hazards", walkHazardsDocument(Variant::FE06)},
        {"FE04 object marks in and around the ranges", objectsAroundRangesDocument(Variant::FE04)},
        {"FE06 object marks in and around the ranges", objectsAroundRangesDocument(Variant::FE06)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* path = write(c.document);
        for (uint32_t capacity : {uint32_t{kTarnMinimumBufferCapacity}, 4500u, 0u}) {
            SCOPED_TRACE(capacity);
            size_t fills = 0;
            const ConvertedStreams atEnd = convert(path, capacity, {OpenMoment::AtEnd}, &fills);
            for (size_t k = 0; k <= fills; ++k) {
                const ConvertedStreams early = convert(path, capacity, {OpenMoment::AfterFill, k});
                ASSERT_EQ(early, atEnd) << "opened after fill " << k << "\n" << describe(early);
                if (k == 0) { EXPECT_GT(early.refusedOpens, 0) << "an open before the first fill was accepted"; }
            }
        }
    }
}

// Every object mark names the object of its place in the text: the header's mark the object
// after the one of the body before it, the footer's the two after that, the body after the
// ranges the last two, so that each object is named once. A host that opens the ranges at the
// end gets these names; the tests above give every other moment the same streams.
TEST_F(SubStreamMomentTest, ObjectMarksNameTheObjectsOfTheirPlaces) {
    // A range's stream: its run in force (bold), then text and the object after it, piece by piece.
    const auto range = [](const std::vector<std::pair<std::string, uint32_t>>& pieces) {
        ExpectedTokens tokens;
        tokens.font(kNone, 12).charAttr(0x8001);
        for (const auto& [text, object] : pieces) tokens.text(text).object(object, 10 + object, 20 + object);
        return tokens.paraEnd().bytes();
    };
    for (Variant variant : {Variant::FE04, Variant::FE06}) {
        SCOPED_TRACE(variant == Variant::FE04 ? "FE04" : "FE06");
        const char* path = write(objectsAroundRangesDocument(variant));
        for (uint32_t capacity : {uint32_t{kTarnMinimumBufferCapacity}, 4500u, 0u}) {
            SCOPED_TRACE(capacity);
            const ConvertedStreams streams = convert(path, capacity, {OpenMoment::AtEnd});
            EXPECT_EQ(objectNames(streams.main), (std::vector<std::string>{"0", "4", "5"})) << renderTokens(streams.main);
            EXPECT_EQ(streams.header, range({{"Head ", 1}})) << renderTokens(streams.header);
            EXPECT_EQ(streams.footer, range({{"Foot ", 2}, {std::string(60, 'f'), 3}})) << renderTokens(streams.footer);
        }
    }
}

// The refusal itself: an open before the main pass has passed the range returns 6, whether the
// range lies ahead or the pass is inside it, and the fills go on as if it had not been made.
TEST_F(SubStreamMomentTest, AnOpenBeforeTheRangeIsPassedIsRefused) {
    const char* path = write(headerAfterABlockDocument());
    const ConvertedStreams plain = convert(path, 0, {OpenMoment::AtEnd});
    ReaderSession s = session(path);
    ASSERT_EQ(s.initResult(), kTarnOk);
    EXPECT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnFailed) << "before the first fill";
    // The first fill ends inside the range: the minimum capacity holds the first block's body
    // text but not all of the second block.
    std::vector<uint8_t> main = s.fill(kTarnMinimumBufferCapacity).bytes;
    EXPECT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnFailed) << "with the range still ahead";
    EXPECT_EQ(s.close(kTarnHeader), kTarnOk) << "a close with nothing open";
    const std::vector<uint8_t> rest = s.fillToEnd();
    main.insert(main.end(), rest.begin(), rest.end());
    EXPECT_EQ(mergeAdjacentText(main), plain.main);
    ASSERT_EQ(s.open(kTarnHeader, kTarnFormattedRange), kTarnOk);
    EXPECT_EQ(mergeAdjacentText(s.fillToEnd()), plain.header);
    EXPECT_EQ(s.close(kTarnHeader), kTarnOk);
    EXPECT_EQ(plain.header, ExpectedTokens().paraIndents(20, 0, 0, 0).font(kNone, 12).charAttr(0x8008).text("Top").paraEnd().bytes())
        << renderTokens(plain.header);
}

// tarn dump --early-parts reads the header and the footer as a host that opens them on their
// announcement: its output is that of a dump that reads them after the main text.
TEST_F(SubStreamMomentTest, TarnDumpWithEarlyPartsWritesTheSameStreams) {
    std::vector<std::string> paths;
    for (const auto& [name, document] : hostTimingDocuments()) paths.push_back(write(document));
    const std::filesystem::path fixture = std::filesystem::path(TARN_SHARED_FIXTURES_DIR) / "works" / "fe06-header-footer.wps";
    if (std::filesystem::exists(fixture)) paths.push_back(fixture.string());
    // The exit code, standard output and standard error together (a part a document does not
    // announce is an error either way).
    const auto dump = [](tool::CommandArgs args) {
        std::ostringstream out, err;
        const int code = tool::runDumpCommand(args, out, err);
        return std::to_string(code) + "\n" + out.str() + err.str();
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        for (const char* capacity : {"0", "4096", "4909"}) {
            EXPECT_EQ(dump({"--early-parts", "--capacity", capacity, path}), dump({"--capacity", capacity, path}));
            for (const char* part : {"header", "footer"})
                EXPECT_EQ(dump({"--raw", "--part", part, "--early-parts", "--capacity", capacity, path}),
                          dump({"--raw", "--part", part, "--capacity", capacity, path}));
        }
    }
}

}  // namespace
}  // namespace tarn::testing

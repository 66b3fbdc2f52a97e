// SPDX-License-Identifier: MIT
// What the formatting tests share: a conversion compared token for token after the page layout,
// and a look at the context a document opened into.
#ifndef TARN_TESTS_READER_FORMATTING_TEST_SUPPORT_H
#define TARN_TESTS_READER_FORMATTING_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>

#include "reader/core/context.h"
#include "tarnwks/entry_points.h"
#include "testkit/document_builder.h"
#include "testkit/expected_tokens.h"
#include "tests/support/reader_harness.h"

namespace tarn::testing {

constexpr uint32_t kTextStart = 256;  // stream position of text offset 0

// A property page laid out by hand, for geometry no run list states: the start positions and
// offset bytes of count runs where the layout puts them (a field that would lie outside the 128
// bytes is left out), then records as raw bytes (length byte first) at the offsets given.
struct HandRun {
    uint32_t fc;
    uint8_t recordOffset;
};
inline std::vector<uint8_t> handPage(uint8_t count, const std::vector<HandRun>& runs,
                                     const std::vector<std::pair<uint8_t, std::string>>& records = {}) {
    std::vector<uint8_t> page(128, 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        for (size_t b = 0; b < 4 && 4 * i + b < 128; ++b) page[4 * i + b] = static_cast<uint8_t>(runs[i].fc >> (8 * b));
        const size_t offsetAt = 4 * (size_t{count} + 1) + i;
        if (offsetAt < 128) page[offsetAt] = runs[i].recordOffset;
    }
    for (const auto& [offset, bytes] : records)
        for (size_t b = 0; b < bytes.size() && offset + b < 127; ++b) page[offset + b] = static_cast<uint8_t>(bytes[b]);
    page[127] = count;
    return page;
}

class FormattingTest : public ReaderTest {
protected:
    static ReaderContext& contextOf(ReaderSession& s) { return *static_cast<ReaderContext*>(s.context()); }

    // The whole conversion, fill boundaries ignored.
    std::vector<uint8_t> converted(const DocumentBuilder& builder) {
        const host::Conversion conversion = convertStream(builder.stream());
        EXPECT_TRUE(conversion.finished());
        return concatenatedFills(conversion);
    }

    // Expects the tokens that follow the page layout (the prologue of a document without
    // sections or a header).
    void expectBody(const DocumentBuilder& builder, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> expected = joined({ExpectedTokens().pageLayout().bytes(), body});
        const std::vector<uint8_t> actual = converted(builder);
        EXPECT_EQ(actual, expected) << "actual:\n" << renderTokens(actual) << "expected:\n" << renderTokens(expected);
    }
    void expectBody(const DocumentBuilder& builder, const ExpectedTokens& body) { expectBody(builder, body.bytes()); }

    // Token streams one after the other.
    static std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // Opens the document and hands its context to check, before any fill.
    void withOpenedContext(const DocumentBuilder& builder, const std::function<void(ReaderContext&)>& check) {
        document = builder.memoryDocument();
        ReaderSession s = session();
        ASSERT_EQ(s.initResult(), kTarnOk);
        check(contextOf(s));
    }

    uint32_t initResultOf(const DocumentBuilder& builder) {
        document = builder.memoryDocument();
        return session().initResult();
    }
};

}  // namespace tarn::testing

#endif

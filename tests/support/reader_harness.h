// SPDX-License-Identifier: MIT
// A reader test's world: a host environment with the in-memory storage library, the reader's
// entry points linked in, and checks that nothing was left behind.
#ifndef TARN_TESTS_SUPPORT_READER_HARNESS_H
#define TARN_TESTS_SUPPORT_READER_HARNESS_H

#include <gtest/gtest.h>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "testkit/memory_storage.h"

namespace tarn::testing {

// The entry points of the reader linked into the test executable.
host::ReaderEntryPoints linkedReaderEntryPoints();

// One context driven call by call: init at construction, free at destruction.
class ReaderSession {
public:
    ReaderSession(host::HostEnvironment& host, const host::ReaderEntryPoints& reader, MemoryDocument& document);
    // The document source as the host's storage library takes it (a path for the real one).
    ReaderSession(host::HostEnvironment& host, const host::ReaderEntryPoints& reader, const void* documentSource);
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    uint32_t initResult() const { return initResult_; }
    void* context() const { return context_; }
    host::FillRecord fill(uint32_t capacity = 0);
    // Fills until a fill reports 100 (or fails); the bytes of all of them, concatenated.
    std::vector<uint8_t> fillToEnd(uint32_t capacity = 0, std::vector<host::FillRecord>* fills = nullptr);
    uint32_t open(uint32_t which, uint32_t mode);
    uint32_t close(uint32_t which);

private:
    const host::ReaderEntryPoints& reader_;
    void* context_ = nullptr;
    uint32_t initResult_ = 0;
    std::vector<uint8_t> buffer_;
};

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest();
    // Every test ends with no live host block, no library handle and no storage handle.
    void TearDown() override;

    void* allocateContext();
    uint32_t initDoc(void* context, MemoryDocument& document);
    // The whole calling order over document, with the host buffer capacity given (0: default).
    host::Conversion convert(uint32_t capacity = 0);
    // Converts a builder's stream and returns the concatenated bytes of all fills.
    host::Conversion convertStream(std::vector<uint8_t> stream, uint32_t capacity = 0);
    // The capacity of the host's buffer decides only where fills end: at every capacity from the
    // minimum to the default (in steps of step), all fills together carry the tokens expected
    // (adjacent texts merged), no fill writes past its buffer, and 100 comes with the last fill.
    void expectSameTokensAtEveryCapacity(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& expectedMerged,
                                         uint32_t step = 1);

    host::HostEnvironment host;
    host::ReaderEntryPoints reader;
    MemoryDocument document;
    ReaderSession session() { return ReaderSession(host, reader, document); }
};

// All the bytes the fills of a conversion wrote, in order.
std::vector<uint8_t> concatenatedFills(const host::Conversion& conversion);

// The main text, the header and the footer of a conversion (empty for a part it did not read),
// each with adjacent texts merged: what two conversions that differ only in where their fills
// ended have in common.
struct MergedStreams {
    std::vector<uint8_t> main, header, footer;
    bool operator==(const MergedStreams&) const = default;
};
MergedStreams mergedStreams(const host::Conversion& conversion);

}  // namespace tarn::testing

#endif

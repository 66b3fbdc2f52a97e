// A reader test's world: a host environment with the in-memory storage library, the reader's
// entry points linked in, and checks that nothing was left behind.
#ifndef TARN_TESTS_SUPPORT_READER_HARNESS_H
#define TARN_TESTS_SUPPORT_READER_HARNESS_H

#include <gtest/gtest.h>

#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tests/support/memory_storage.h"

namespace tarn::testing {

// The entry points of the reader linked into the test executable.
host::ReaderEntryPoints linkedReaderEntryPoints();

class ReaderTest : public ::testing::Test {
protected:
    ReaderTest();
    // Every test ends with no live host block, no library handle and no storage handle.
    void TearDown() override;

    void* allocateContext();
    uint32_t initDoc(void* context, MemoryDocument& document);

    host::HostEnvironment host;
    host::ReaderEntryPoints reader;
    MemoryDocument document;
};

// A document stream of the given size whose bytes are all zero: enough for the entry points.
std::vector<uint8_t> zeroStream(size_t size);

}  // namespace tarn::testing

#endif

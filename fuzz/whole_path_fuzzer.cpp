// SPDX-License-Identifier: MIT
// The whole path a host takes with a file: arbitrary bytes as a compound file, opened by the
// storage library, converted by the reader to the end, the header and the footer read as the
// platform's host reads them, every announced object read through the callbacks, the context
// freed. Then the same once more with one of the allocations of the first run refused (which
// one follows from the input's bytes). Checks besides the sanitizers: every fill is whole
// tokens and none wrote past its capacity, and afterwards the host holds no block and no
// library handle.
#include <cstdint>

#include "fuzz/fuzz_checks.h"
#include "fuzz/scratch_file.h"
#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tarnwks/brindlio_api.h"
#include "tarnwks/entry_points.h"

namespace {

tarn::host::ReaderEntryPoints linkedReader() {
    return {&tarnGetReaderInterface, &tarnAllocateContext, &tarnFreeContext, &tarnInitDoc,
            &tarnFillBuffer,         &tarnOpenStream,      &tarnCloseStream};
}

void checkFills(const std::vector<tarn::host::FillRecord>& fills, const char* where) {
    for (const tarn::host::FillRecord& fill : fills) {
        FUZZ_CHECK(fill.result == kTarnOk || fill.result == kTarnFailed, std::string("a fill result other than 0 or 6: ") + where);
        if (fill.result == kTarnOk) tarn::fuzz::checkWholeTokens(fill.bytes, where);
    }
}

// Converts the scratch file; the allocations the conversion asked for.
uint64_t convertOnce(const std::string& path, uint64_t refusedAllocation) {
    tarn::host::HostEnvironment host;
    // The storage library linked in, served under the name the reader asks for.
    host.provideLibrary("brindlio.dll", [](uint32_t number) -> void* {
        return number == kStorageEntryNumber ? reinterpret_cast<void*>(&brindlioFillStorageIo) : nullptr;
    });
    host.allocator().failAllocationNumber(refusedAllocation);
    tarn::host::ConversionOptions options;
    options.guardBytes = 64;
    options.readObjects = true;
    options.maxFills = 1 << 16;
    const tarn::host::Conversion conversion =
        tarn::host::convertDocument(linkedReader(), host, path, options);
    FUZZ_CHECK(conversion.allocated || refusedAllocation == 1, "no context from a host with memory");
    FUZZ_CHECK(conversion.initResult == kTarnOk || conversion.initResult == kTarnFailed, "an init result other than 0 or 6");
    FUZZ_CHECK(!conversion.guardOverwritten, "a fill wrote past its capacity");
    FUZZ_CHECK(conversion.freeResult == 0, "free did not return 0");
    checkFills(conversion.fills, "main text");
    if (conversion.header) checkFills(conversion.header->fills, "header");
    if (conversion.footer) checkFills(conversion.footer->fills, "footer");
    tarn::fuzz::checkHostHoldsNothing(host, refusedAllocation ? "after free, an allocation refused" : "after free");
    return host.allocator().allocationCount();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarn::fuzz::quietReaderTrace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = tarn::fuzz::writeScratchFile({data, size});
    const uint64_t allocations = convertOnce(path, 0);
    // FNV-1a of the input picks the allocation to refuse, so that a given input always refuses
    // the same one.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    if (allocations > 0) convertOnce(path, 1 + hash % allocations);
    return 0;
}

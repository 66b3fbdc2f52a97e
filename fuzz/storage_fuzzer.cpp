// SPDX-License-Identifier: MIT
// The storage library on arbitrary bytes taken as a compound file: open, list, read every stream
// by its entry and again by its name on a second handle, seek around in it, select the document
// streams by name, close the document before its second handle, and give back every block.
//
// Besides the sanitizers it checks what the library promises: a read never reports more than
// was asked, positions move by exactly what was read, the same stream reached by entry and by
// name gives the same bytes, and a failure leaves the position where it was.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "fuzz/scratch_file.h"
#include "host/counting_allocator.h"
#include "tarnwks/brindlio_api.h"

namespace {

// A hostile size can ask for gigabytes; what a fuzz input can back is far less.
constexpr uint64_t kMaxBytesPerStream = 1u << 20;
constexpr size_t kMaxStreams = 64;

struct Listed {
    uint32_t entryId;
    std::string path;  // code units below 0x80 as themselves, others as '?'
    // Only ASCII paths without '/' or NUL are looked up by name: they need no conversion, and
    // they name what the listing names.
    bool addressable;
    uint64_t size;
};

uint32_t TARN_STDCALL collect(void* context, const BrindlioStreamInfo* stream) {
    FUZZ_CHECK(stream && stream->componentCount >= 1, "a listed stream with no path");
    Listed listed{stream->entryId, "", true, stream->size};
    for (uint32_t c = 0; c < stream->componentCount; ++c) {
        if (c) listed.path += '/';
        FUZZ_CHECK(stream->componentLengths[c] <= 32, "a name component longer than an entry can hold");
        for (uint32_t u = 0; u < stream->componentLengths[c]; ++u) {
            const uint16_t unit = stream->components[c][u];
            if (unit == 0 || unit == '/' || unit > 0x7F) listed.addressable = false;
            listed.path += unit > 0 && unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        if (stream->componentLengths[c] == 0) listed.addressable = false;
    }
    static_cast<std::vector<Listed>*>(context)->push_back(listed);
    return 1;
}

// Reads the selected stream from its start in chunks of varying size; the bytes read, up to
// the cap. *failed tells whether a read reported failure before the end.
std::vector<uint8_t> readAll(const StorageIo& io, StorageHandle handle, uint64_t size, uint32_t chunkSeed, bool* failed) {
    std::vector<uint8_t> bytes;
    *failed = false;
    const uint64_t wanted = std::min(size, kMaxBytesPerStream);
    std::vector<uint8_t> chunk(4096 + 64);
    uint32_t position = io.tell(handle);
    while (bytes.size() < wanted) {
        const uint32_t count = 1 + (chunkSeed = chunkSeed * 1103515245u + 12345u) % 4096;
        const uint32_t got = io.read(handle, chunk.data(), count);
        if (got == kStorageIoFailure) {
            *failed = true;
            FUZZ_CHECK(io.tell(handle) == position, "a failed read moved the position");
            FUZZ_CHECK(brindlioLastStatus(handle) != kBrindlioOk, "a failed read left no reason");
            break;
        }
        FUZZ_CHECK(got <= count, "a read reported more bytes than asked for");
        position += got;
        FUZZ_CHECK(io.tell(handle) == position, "the position did not move by the count read");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        if (got < count) break;  // the end of the stream
    }
    return bytes;
}

// Seeks the stream's end and back, from every origin; none may land outside the stream.
void seekAround(const StorageIo& io, StorageHandle handle, uint64_t size) {
    if (size > 0xFFFFFFF0u) return;
    const uint32_t size32 = static_cast<uint32_t>(size);
    const uint32_t end = io.seek(handle, 0, kSeekFromEnd);
    if (end == kStorageIoFailure) return;  // a chain too short for its size may fail here
    FUZZ_CHECK(end == size32, "seek to the end is not the size");
    FUZZ_CHECK(io.seek(handle, 1, kSeekFromEnd) == kStorageIoFailure, "a seek past the end succeeded");
    FUZZ_CHECK(io.tell(handle) == size32, "a failed seek moved the position");
    const uint32_t back = io.seek(handle, static_cast<uint32_t>(-static_cast<int32_t>(size32 / 2)), kSeekFromCurrent);
    FUZZ_CHECK(back == size32 - size32 / 2, "a seek back from the end landed elsewhere");
    FUZZ_CHECK(io.seek(handle, 7, 3) == kStorageIoFailure, "a seek with no origin succeeded");
    uint8_t byte = 0;
    const uint32_t got = io.read(handle, &byte, 1);
    FUZZ_CHECK(got == kStorageIoFailure || got <= 1, "a one-byte read gave more");
    FUZZ_CHECK(io.seek(handle, 0, kSeekFromStart) == 0, "a seek to the start failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = tarn::fuzz::writeScratchFile({data, size});
    tarn::host::CountingAllocator allocator;
    StorageIo io{};
    FUZZ_CHECK(brindlioFillStorageIo(&io) != 0, "the table was not filled");

    uint32_t status = kBrindlioOk;
    StorageHandle document = brindlioOpenDocumentWithStatus(path.c_str(), allocator.block(), &status);
    if (!document) {
        FUZZ_CHECK(status != kBrindlioOk, "an open failed without a reason");
        FUZZ_CHECK(brindlioStatusText(status) != nullptr, "a status without a text");
        FUZZ_CHECK(allocator.liveBlocks() == 0, "a failed open kept host blocks");
        return 0;
    }

    std::vector<Listed> streams;
    brindlioEnumerateStreams(document, &collect, &streams);
    if (streams.size() > kMaxStreams) streams.resize(kMaxStreams);
    std::map<std::string, int> pathUses;
    for (const Listed& s : streams) ++pathUses[s.path];

    std::vector<std::vector<uint8_t>> byEntry(streams.size());
    std::vector<bool> entryComplete(streams.size(), false);
    for (size_t i = 0; i < streams.size(); ++i) {
        if (!brindlioSelectStreamByEntry(document, streams[i].entryId)) continue;
        bool failed = false;
        byEntry[i] = readAll(io, document, streams[i].size, streams[i].entryId, &failed);
        entryComplete[i] = !failed && streams[i].size <= kMaxBytesPerStream;
        if (entryComplete[i])
            FUZZ_CHECK(byEntry[i].size() == streams[i].size, "a stream read whole is not its listed size");
        seekAround(io, document, streams[i].size);
    }

    // The same streams by name on a second handle: the library's lookup against its listing.
    StorageHandle second = io.openSecondHandle(document);
    if (second) {
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!streams[i].addressable || pathUses[streams[i].path] != 1) continue;
            const int32_t opened = io.openNamedStream(second, streams[i].path.c_str(), kStorageNamedStreamMode);
            if (opened <= 0) continue;
            FUZZ_CHECK(static_cast<uint64_t>(opened) == streams[i].size, "a named stream's size is not its listed size");
            bool failed = false;
            const std::vector<uint8_t> byName = readAll(io, second, streams[i].size, streams[i].entryId, &failed);
            if (entryComplete[i] && !failed)
                FUZZ_CHECK(byName == byEntry[i], "a stream by name differs from the same stream by entry");
            io.releaseStream(second, streams[i].path.c_str());
        }
    }

    // The document streams a reader asks for, then the document closed before its second handle,
    // which must go on working.
    for (const char* name : {"MN0", "CONTENTS", "", "/", "MN0/x"}) {
        if (io.selectStream(document, name)) {
            uint8_t header[512];
            io.read(document, header, sizeof(header));
            io.releaseStream(document, name);
        }
    }
    io.closeDocument(document);
    if (second) {
        if (!streams.empty() && brindlioSelectStreamByEntry(second, streams[0].entryId)) {
            bool failed = false;
            readAll(io, second, streams[0].size, 1, &failed);
        }
        FUZZ_CHECK(io.closeSecondHandle(second) != 0, "closing a second handle failed");
    }
    FUZZ_CHECK(allocator.liveBlocks() == 0, std::to_string(allocator.liveBlocks()) + " blocks left after the last close");
    FUZZ_CHECK(allocator.invalidFrees() == 0, "a block freed that was never given");
    return 0;
}

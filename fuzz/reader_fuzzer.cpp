// SPDX-License-Identifier: MIT
// The reader on arbitrary bytes taken as its document stream, served by the in-memory storage
// double, driven the way a host may drive it: every fill at a capacity the input chooses (some
// below the minimum), the header and footer opened in either mode at moments the input
// chooses, embedded objects read, sought and told through the object stream callbacks between
// fills, and the context freed.
//
// Input: byte 0 is the number n of choice bytes that follow; bytes 1 to n are the choices (read
// in order, zero once used up, so an input with n = 0 is converted as a plain host converts);
// the rest is the document stream. Choices, in order of use:
//   flags     bit 0: the stream is named "CONTENTS" rather than "MN0"; bit 1: the rest is split
//             in two, the document stream and a storage object's sub-stream; bits 2 and 3: a
//             fault in the scripted run (1 a failing seek, 2 a failing read, 3 a short read);
//             bit 4: the host refuses an allocation in the scripted run
//   number    the storage object's number (its stream is "DoduzozObject<number>")
//   split     (two bytes) where the rest is split when bit 1 is set: the sub-stream is
//             everything after it
//   fault     which call the faults of bits 2 to 4 hit (1-based; 0 none)
//   then, before each fill: an action (low two bits: 0 fill only, 1 a sub-stream first, 2 the
//   objects announced so far first; bit 2 footer rather than header; bit 3 raw mode) and a
//   capacity (0 the default, 1 below the minimum, else 4096 and up).
//
// Each input is converted twice: once plainly (default capacity, nothing in between, no fault,
// the header and footer read as formatted sub-streams after the main text) and once as the
// choices say. Checks besides the sanitizers: results are 0 or 6; no fill writes past its
// capacity (the sanitizer's fence and a guard pattern after the buffer) or reports more bytes
// than it has; a capacity below the minimum fails and writes nothing; every fill is whole
// tokens; an object read never gives more than asked; after free the host holds no block,
// handle or library; and unless a fault was injected: the main text merged is the same in both
// runs, and every formatted sub-stream the scripted run read to its end, at whatever moment,
// is the one the plain run read after the main text. Section tokens are left out of both
// comparisons (a sub-stream closes the main text's section and the main text opens it again).
// Object tokens are compared like every other: a mark names the object of its place in the
// text, whenever its stream is read. A formatted open after the main text is through is never
// refused.
//
// The scripted run is made a second time with the context walking the main text the plain way,
// one character at a time (reader/text/plain_walk.h; this target links the reader's test build), and
// everything the reader gave in the two runs must be the same: every result, percentage and
// byte of every fill, open and close, and every object read, faults or not.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "host/host_environment.h"
#include "host/reader_driver.h"
#include "tarnwks/entry_points.h"
#include "testkit/expected_tokens.h"
#include "testkit/memory_storage.h"
#include "reader/text/plain_walk.h"

namespace {

using tarn::fuzz::Choices;
using tarn::testing::MemoryDocument;

constexpr uint32_t kGuardBytes = 64;
constexpr uint8_t kPattern = 0xA5;
constexpr int kMaxFillsPerStream = 1 << 14;
constexpr int kMaxObjectOperations = 64;

struct Fill {
    uint32_t result = 0;
    int32_t percent = 0;
    std::vector<uint8_t> bytes;
};

// Everything the reader gave in one conversion, in order: what the two walks must agree on.
class Trace {
public:
    void add(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    }
    void add(const uint8_t* data, size_t size) {
        add(static_cast<uint32_t>(size));
        bytes_.insert(bytes_.end(), data, data + size);
    }
    bool operator==(const Trace&) const = default;

private:
    std::vector<uint8_t> bytes_;
};

// A stream merged, without its section tokens.
std::vector<uint8_t> comparable(const std::vector<uint8_t>& stream) {
    constexpr uint8_t kSectionTag = 7, kSpecialTag = 10;
    std::vector<uint8_t> kept;
    size_t at = 0;
    while (at + 5 <= stream.size()) {
        uint32_t length;
        std::memcpy(&length, stream.data() + at + 1, 4);
        if (length < 5 || length > stream.size() - at) break;
        size_t span = length;
        // A field token is followed by a reservation its length does not count.
        if (stream[at] == kSpecialTag && length == 7) span += stream[at + 5] == 3 ? 20 : 80;
        span = std::min(span, stream.size() - at);
        if (stream[at] != kSectionTag) kept.insert(kept.end(), stream.begin() + at, stream.begin() + at + span);
        at += span;
    }
    return tarn::testing::mergeAdjacentText(kept);
}

// A formatted sub-stream read to its end without a failure.
struct SubStream {
    bool complete = false;
    std::vector<uint8_t> bytes;  // comparable
};

uint32_t chooseCapacity(Choices& choices) {
    const uint8_t c = choices.next();
    if (c == 0) return 0;
    if (c == 1) return 1 + choices.next16() % (kTarnMinimumBufferCapacity - 1);
    if (c == 255) return 1u << 16;
    return kTarnMinimumBufferCapacity + (c - 2) * 48u + choices.next();
}

// One fill into a buffer of exactly the capacity, fenced by the sanitizer and by a pattern.
Fill fillOnce(void* context, uint32_t capacity, const char* where, Trace& trace) {
    const uint32_t room = capacity == 0 ? uint32_t{kTarnDefaultBufferCapacity} : capacity;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[room + kGuardBytes]);
    std::memset(buffer.get(), kPattern, room + kGuardBytes);
    ASAN_POISON_MEMORY_REGION(buffer.get() + room, kGuardBytes);
    Fill fill;
    uint32_t byteCount = 0;
    fill.result = tarnFillBuffer(context, buffer.get(), &byteCount, &fill.percent, capacity);
    trace.add(fill.result);
    ASAN_UNPOISON_MEMORY_REGION(buffer.get() + room, kGuardBytes);
    const std::string at = std::string(where) + ", capacity " + std::to_string(capacity);
    for (uint32_t g = 0; g < kGuardBytes; ++g) FUZZ_CHECK(buffer[room + g] == kPattern, "a fill wrote past its capacity: " + at);
    FUZZ_CHECK(fill.result == kTarnOk || fill.result == kTarnFailed, "a fill result other than 0 or 6: " + at);
    if (room < kTarnMinimumBufferCapacity) {
        FUZZ_CHECK(fill.result == kTarnFailed, "a capacity below the minimum was accepted: " + at);
        for (uint32_t i = 0; i < room; ++i) FUZZ_CHECK(buffer[i] == kPattern, "a refused fill wrote: " + at);
        return fill;
    }
    if (fill.result != kTarnOk) return fill;
    FUZZ_CHECK(byteCount <= room, "a fill reported more bytes than its capacity: " + at);
    FUZZ_CHECK(fill.percent >= 0 && fill.percent <= 100, "a percentage outside 0 to 100: " + at);
    fill.bytes.assign(buffer.get(), buffer.get() + byteCount);
    trace.add(static_cast<uint32_t>(fill.percent));
    trace.add(fill.bytes.data(), fill.bytes.size());
    tarn::fuzz::checkWholeTokens(fill.bytes, where);
    return fill;
}

// Fills a sub-stream to its end or its first failure, then closes it. Choices null: the plain
// host, at the default capacity.
SubStream readSubStream(void* context, Choices* choices, uint32_t which, uint32_t mode, Trace& trace,
                        uint32_t* openResult = nullptr) {
    SubStream read;
    const uint32_t opened = tarnOpenStream(context, which, mode);
    trace.add(opened);
    FUZZ_CHECK(opened == kTarnOk || opened == kTarnFailed, "an open result other than 0 or 6");
    if (openResult) *openResult = opened;
    if (opened == kTarnOk) {
        std::vector<uint8_t> bytes;
        for (int n = 0; n < kMaxFillsPerStream; ++n) {
            const uint32_t capacity = choices ? chooseCapacity(*choices) : 0;
            const Fill fill = fillOnce(context, capacity, "sub-stream", trace);
            if (capacity != 0 && capacity < kTarnMinimumBufferCapacity) continue;
            if (fill.result != kTarnOk) break;
            bytes.insert(bytes.end(), fill.bytes.begin(), fill.bytes.end());
            if (fill.percent >= 100) {
                read.complete = true;
                break;
            }
        }
        read.bytes = comparable(bytes);
    }
    const uint32_t closed = tarnCloseStream(context, which);
    trace.add(closed);
    FUZZ_CHECK(closed == kTarnOk || closed == kTarnFailed, "a close result other than 0 or 6");
    return read;
}

// Opens an object by name and reads, seeks and tells in it as the choices say, then closes it.
void exerciseObject(const ObjectIoRegistration& io, void* context, const std::string& name, Choices& choices,
                    Trace& trace) {
    if (!io.open || !io.read || !io.seek || !io.tell || !io.close) return;
    ObjectStreamDescriptor descriptor{};
    descriptor.objectName = name.c_str();
    descriptor.context = context;
    const auto opened = io.open(&descriptor);
    trace.add(static_cast<uint32_t>(opened));
    if (opened != 1) return;
    for (int op = 0; op < kMaxObjectOperations; ++op) {
        const uint8_t kind = choices.next();
        if (kind % 4 == 0) {
            // Reads until the end: counts of every size, the end reported as 0.
            const int32_t count = 1 + static_cast<int32_t>(choices.next16() % 8192);
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[count]);
            bool ended = false;
            for (int n = 0; n < 4096 && !ended; ++n) {
                const uint32_t got = io.read(&descriptor, buffer.get(), count);
                trace.add(got);
                if (got <= static_cast<uint32_t>(count)) trace.add(buffer.get(), got);
                FUZZ_CHECK(got == 0xFFFFFFFFu || got <= static_cast<uint32_t>(count), "an object read gave more than asked");
                ended = got == 0 || got == 0xFFFFFFFFu;
            }
            if (kind == 0) break;  // the plain host: one read to the end
        } else if (kind % 4 == 1) {
            // A count of zero or below writes nothing.
            uint8_t byte = kPattern;
            const int32_t count = -static_cast<int32_t>(choices.next() % 3);
            io.read(&descriptor, &byte, count);
            FUZZ_CHECK(byte == kPattern, "an object read of a count below one wrote");
        } else if (kind % 4 == 2) {
            const int32_t offset = static_cast<int16_t>(choices.next16());
            trace.add(static_cast<uint32_t>(io.seek(&descriptor, offset, choices.next() % 4)));
        } else {
            trace.add(static_cast<uint32_t>(io.tell(&descriptor)));
        }
    }
    io.close(&descriptor);
}

struct Run {
    bool initialised = false;
    bool mainCompleted = false;
    bool mainFailed = false;
    std::vector<uint8_t> main;
    // The formatted reads of the header (0) and the footer (1): the plain run's one after the
    // main text, or every one of the scripted run's.
    std::vector<SubStream> formatted[2];
    Trace trace;
};

// A fault for the scripted run: the storage double's k-th seek or read fails or comes back
// short, or the host's k-th allocation is refused.
struct Fault {
    uint64_t MemoryDocument::*storageCall = nullptr;
    bool allocation = false;
    uint8_t number = 0;
    bool any() const { return number != 0 && (storageCall || allocation); }
};

// One whole conversion. choices null: the plain host (default capacity, nothing in between).
// plainWalk: the context walks the main text one character at a time.
Run convert(const MemoryDocument& source, Choices* choices, const Fault& fault = {}, bool plainWalk = false) {
    tarn::host::HostEnvironment host;
    tarn::testing::installMemoryStorage(host);
    MemoryDocument document = source;
    if (fault.storageCall) document.*fault.storageCall = fault.number;
    if (fault.allocation) host.allocator().failAllocationNumber(fault.number);
    Choices none({});
    Choices& c = choices ? *choices : none;
    Run run;

    uint32_t status = 1;
    void* context = tarnAllocateContext(host.cookie(), host.callback(), &status, host.services(), 0);
    if (!context) {
        FUZZ_CHECK(fault.allocation && fault.number == 1, "no context from a host with memory");
        tarn::fuzz::checkHostHoldsNothing(host, "after a refused context");
        return run;
    }
    if (plainWalk) tarn::selectPlainWalk(context);
    const uint32_t init = tarnInitDoc(context, 0, 0, &document);
    run.trace.add(init);
    FUZZ_CHECK(init == kTarnOk || init == kTarnFailed, "an init result other than 0 or 6");
    run.initialised = init == kTarnOk;
    tarn::host::HeaderFooterAnnouncement announced;
    size_t objectsRead = 0;
    if (run.initialised) {
        for (int n = 0; n < kMaxFillsPerStream; ++n) {
            const uint8_t action = c.next();
            if (choices && action % 4 == 1) {
                const uint32_t mode = action & 8 ? kTarnStoredString : kTarnFormattedRange;
                const uint32_t which = action & 4 ? kTarnFooter : kTarnHeader;
                const SubStream read = readSubStream(context, &c, which, mode, run.trace);
                if (mode == kTarnFormattedRange) run.formatted[which].push_back(read);
            } else if (choices && action % 4 == 2) {
                for (; objectsRead < announced.objectNames.size(); ++objectsRead)
                    exerciseObject(host.objectIo(), context, announced.objectNames[objectsRead], c, run.trace);
            }
            const uint32_t capacity = choices ? chooseCapacity(c) : 0;
            const Fill fill = fillOnce(context, capacity, "main text", run.trace);
            // A refused capacity is the host's mistake, not the document's: the text goes on.
            if (capacity != 0 && capacity < kTarnMinimumBufferCapacity) continue;
            if (fill.result != kTarnOk) {
                run.mainFailed = true;
                // A host that calls again after a failure must meet no harm either.
                fillOnce(context, 0, "main text after a failure", run.trace);
                break;
            }
            tarn::host::scanAnnouncements(fill.bytes, &announced);
            run.main.insert(run.main.end(), fill.bytes.begin(), fill.bytes.end());
            if (fill.percent >= 100) {
                run.mainCompleted = true;
                break;
            }
        }
    }
    if (!choices && run.initialised) {
        for (uint32_t which : {uint32_t{kTarnHeader}, uint32_t{kTarnFooter}})
            run.formatted[which].push_back(readSubStream(context, nullptr, which, kTarnFormattedRange, run.trace));
    }
    if (choices && run.initialised) {
        // After the main text: the header and footer in the modes the choices give (0: both).
        for (uint32_t which : {uint32_t{kTarnHeader}, uint32_t{kTarnFooter}}) {
            const uint8_t modes = c.next() % 4;
            if (modes != 2) readSubStream(context, &c, which, kTarnStoredString, run.trace);
            if (modes != 1) {
                uint32_t opened = 0;
                run.formatted[which].push_back(readSubStream(context, &c, which, kTarnFormattedRange, run.trace, &opened));
                FUZZ_CHECK(!run.mainCompleted || fault.any() || opened == kTarnOk,
                           "a formatted open after the main text was refused");
            }
        }
        for (; objectsRead < announced.objectNames.size(); ++objectsRead)
            exerciseObject(host.objectIo(), context, announced.objectNames[objectsRead], c, run.trace);
        // Names the reader never gave out.
        for (const char* name : {"", "-1", "4294967296", "99999", "0x1", "00"})
            exerciseObject(host.objectIo(), context, name, c, run.trace);
    }
    FUZZ_CHECK(tarnFreeContext(context) == 0, "free did not return 0");
    tarn::fuzz::checkHostHoldsNothing(host, "after free");
    FUZZ_CHECK(document.liveHandles == 0, "a storage handle left open after free");
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarn::fuzz::quietReaderTrace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t choiceCount = std::min<size_t>(data[0], size - 1);
    Choices choices({data + 1, choiceCount});
    const uint8_t* stream = data + 1 + choiceCount;
    const size_t streamSize = size - 1 - choiceCount;

    MemoryDocument document;
    const uint8_t flags = choices.next();
    const uint8_t number = choices.next();
    const uint16_t splitChoice = choices.next16();
    const size_t split = flags & 2 ? std::min<size_t>(splitChoice, streamSize) : streamSize;
    static constexpr uint64_t MemoryDocument::*kStorageCalls[] = {nullptr, &MemoryDocument::failSeekNumber,
                                                                  &MemoryDocument::failReadNumber,
                                                                  &MemoryDocument::shortReadNumber};
    const Fault fault{kStorageCalls[flags >> 2 & 3], (flags & 16) != 0, choices.next()};
    document.withStream(flags & 1 ? "CONTENTS" : "MN0", std::vector<uint8_t>(stream, stream + split));
    if (flags & 2)
        document.withStream("DoduzozObject" + std::to_string(number), std::vector<uint8_t>(stream + split, stream + streamSize));

    const Run plain = convert(document, nullptr);
    Choices sameChoices = choices;
    const Run scripted = convert(document, &choices, fault);
    const Run scriptedPlainWalk = convert(document, &sameChoices, fault, true);
    FUZZ_CHECK(scripted.trace == scriptedPlainWalk.trace, "the fast walk and the plain walk gave different bytes or results");
    if (fault.any()) return 0;
    FUZZ_CHECK(plain.initialised == scripted.initialised, "init gave two results for one document");
    FUZZ_CHECK(plain.mainCompleted == scripted.mainCompleted && plain.mainFailed == scripted.mainFailed,
               "the main text ended differently at other capacities or with reads in between");
    // Text written before a failure may end anywhere inside the failing block, so only whole
    // conversions are compared.
    if (!plain.mainCompleted) return 0;
    FUZZ_CHECK(comparable(plain.main) == comparable(scripted.main),
               "the main text differs at other capacities or with reads in between");
    for (uint32_t which : {uint32_t{kTarnHeader}, uint32_t{kTarnFooter}}) {
        const SubStream& atEnd = plain.formatted[which].at(0);
        if (!atEnd.complete) continue;
        for (const SubStream& read : scripted.formatted[which]) {
            if (!read.complete) continue;
            FUZZ_CHECK(read.bytes == atEnd.bytes, which == kTarnHeader
                                                      ? "the header read at another moment differs from the one read at the end"
                                                      : "the footer read at another moment differs from the one read at the end");
        }
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Drives the reader over one document in the calling order a host must keep: the interface
// table, a context, initialisation, fills until the text is read, the context freed.
#ifndef TARN_HOST_READER_DRIVER_H
#define TARN_HOST_READER_DRIVER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/library_loader.h"
#include "host/object_stream_client.h"
#include "tarnwks/entry_points.h"

namespace tarn::host {

// The seven exports of a reader library, and the one that says why a call failed (null when a
// reader does not have it).
struct ReaderEntryPoints {
    TarnGetReaderInterfaceFn getReaderInterface = nullptr;
    TarnAllocateContextFn allocateContext = nullptr;
    TarnFreeContextFn freeContext = nullptr;
    TarnInitDocFn initDoc = nullptr;
    TarnFillBufferFn fillBuffer = nullptr;
    TarnOpenStreamFn openStream = nullptr;
    TarnCloseStreamFn closeStream = nullptr;
    TarnLastFailureFn lastFailure = nullptr;
};

// The reader library tarnwks, loaded from beside the executable, its entries resolved by number.
class ReaderLibrary {
public:
    static std::unique_ptr<ReaderLibrary> load(std::string* error);
    const ReaderEntryPoints& entryPoints() const { return entryPoints_; }

private:
    std::unique_ptr<LoadedLibrary> library_;
    ReaderEntryPoints entryPoints_;
};

struct FillRecord {
    uint32_t result = 0;
    uint32_t byteCount = 0;
    int32_t percent = 0;
    std::vector<uint8_t> bytes;
};

// A header or footer read as a sub-stream after the main text.
struct SubStreamRead {
    uint32_t mode = 0;  // 1: the stored string; 2: the formatted range
    uint32_t openResult = 0;
    uint32_t closeResult = 0;
    std::vector<FillRecord> fills;
    // How many fills ran and how the last one ended, whether the fills are kept or not.
    uint64_t fillCount = 0;
    uint32_t lastFillResult = 0;
};

// What the main text announced about the header and the footer: the kinds of the last page
// layout token, and whether a reference token named them.
struct HeaderFooterAnnouncement {
    uint32_t headerKind = 0xFFFFFFFFu;
    uint32_t footerKind = 0xFFFFFFFFu;
    bool headerReferenced = false;
    bool footerReferenced = false;
    bool sawPageLayout = false;
    // The names the object tokens carried, in order.
    std::vector<std::string> objectNames;
};

// Reads the announcements in one fill's tokens (tokens never straddle two fills).
void scanAnnouncements(const std::vector<uint8_t>& fill, HeaderFooterAnnouncement* announcement);

struct ConversionOptions {
    // The host's output buffer, whose size travels as the fifth argument of every fill; 0 asks
    // the reader for its default capacity (and the host then provides that much).
    uint32_t bufferCapacity = 0;
    // A reader that never reports 100 percent must not keep the host busy forever.
    uint64_t maxFills = 1u << 22;
    // Bytes of a known pattern placed right after the buffer, to catch a reader that writes past
    // the capacity it was given even without a memory checker.
    uint32_t guardBytes = 0;
    // After the main text, read the header and the footer the way the platform's host does.
    bool readHeaderAndFooter = true;
    // Read each of them as soon as the main stream announces it instead, as a host that does not
    // wait for the main text: an open the reader refuses (its range not passed yet) changes
    // nothing and is made again after each later fill, and after the main text at the latest.
    bool readPartsEarly = false;
    // Keep every main fill in the result; a caller that streams them out sets this to false and
    // takes each fill in onMainFill.
    bool keepMainFills = true;
    std::function<void(const FillRecord&)> onMainFill;
    // A caller that walks every main fill's tokens anyway (the decoder that checks them) finds
    // the announcements in that walk instead of a second one: given, it is called with each
    // main fill where scanAnnouncements would be, before anything else is done with the fill,
    // and records in the announcement what scanAnnouncements would have.
    std::function<void(const FillRecord&, HeaderFooterAnnouncement*)> announceMainFill;
    // The same for the header's and the footer's fills; onPartFill is told which part
    // (kTarnHeader or kTarnFooter) each fill is of.
    bool keepPartFills = true;
    std::function<void(uint32_t part, const FillRecord&)> onPartFill;
    // Read every object the main text names through the object stream callbacks, right after
    // the fill whose token named it (so object reads interleave with fills, as a host's do).
    bool readObjects = false;
    // With readObjects: keep every object's bytes as well as its size.
    bool keepObjectBytes = false;
    // With readObjects: how many bytes the objects may hold together. An object that would take
    // them past it is left out (ObjectRead::leftOut), read no further than that; the objects
    // after it are read as long as they fit. The tool gives the document's own size.
    uint64_t objectBytesLimit = UINT64_MAX;
    // Read this one object with its bytes: after the fill whose token names it, or after the
    // main text when no token names it.
    std::optional<std::string> wantedObject;
};

struct Conversion {
    uint32_t initResult = 0;
    uint32_t freeResult = 0;
    bool allocated = false;
    std::vector<FillRecord> fills;
    // How many main fills ran and how the last one ended, whether the fills are kept or not.
    uint64_t mainFillCount = 0;
    uint32_t lastMainResult = 0;
    int32_t lastMainPercent = 0;
    // Calls of the host's allocator made while the fills ran (the reader should make none).
    uint64_t allocationsDuringFills = 0;
    bool guardOverwritten = false;
    HeaderFooterAnnouncement announced;
    std::optional<SubStreamRead> header;
    std::optional<SubStreamRead> footer;
    std::vector<ObjectRead> objects;
    bool mainFinished = false;
    // The reader's reason (a TarnFailureReason) for the last call of the conversion that failed,
    // kTarnFailureNone when none did or the reader cannot say.
    uint32_t failureReason = kTarnFailureNone;
    bool finished() const { return initResult == kTarnOk && mainFinished; }
};

// Runs the whole calling order on one document. An exception from a fill callback frees the
// context before it goes on to the caller. The document source is the host's opaque value
// for the storage library's open: the storage library reads a NUL-terminated UTF-8 path.
Conversion convertDocument(const ReaderEntryPoints& reader, HostEnvironment& host, const void* documentSource,
                           const ConversionOptions& options = {});
inline Conversion convertDocument(const ReaderEntryPoints& reader, HostEnvironment& host, const std::string& path,
                                  const ConversionOptions& options = {}) {
    return convertDocument(reader, host, static_cast<const void*>(path.c_str()), options);
}

}  // namespace tarn::host

#endif

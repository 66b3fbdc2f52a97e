// SPDX-License-Identifier: MIT
// tarnInitDoc: load the storage library through the host, open the document, select its text
// stream, register the object stream callbacks and parse the document header. Each way of
// failing notes its reason; the header parse notes its own where it meets it.
#include "reader/core/failure_note.h"
#include "reader/document/header_parse.h"
#include "reader/document/object_stream_callbacks.h"
#include "reader/formatting/formatting_tables.h"
#include "reader/core/context.h"
#include "tarnwks/entry_points.h"

using tarn::ReaderContext;

namespace {

constexpr const char* kStorageLibraryName = "brindlio.dll";

// The slots the reader calls. A library that leaves one of them empty cannot be used: calling
// it would jump to address zero. (A host without library loading leaves the whole table empty,
// and so fails here too.)
bool storageTableUsable(const StorageIo& io) {
    return io.openDocument && io.openSecondHandle && io.selectStream && io.seek && io.tell && io.read &&
           io.closeDocument && io.closeSecondHandle && io.releaseStream && io.openNamedStream;
}

// The document header and every table it names, in the order they are read: the header, then
// for the single-byte variants the formatting tables, then the rest (reader/document/header_parse.h).
bool parseDocumentHeader(ReaderContext& context) {
    if (!tarn::readDocumentHeader(context)) return false;
    if (context.twoByteText) return true;
    return tarn::loadFormattingTables(context) && tarn::readDocumentTables(context);
}

// Returns 0 after loading, 1 when the host cannot load the library, 6 when it has no library
// loading or no entry 26.
uint32_t loadStorageLibrary(ReaderContext& context) {
    HostServices* host = context.host;
    if (!host->loadLibrary) {
        return tarn::refuseWith(context, kTarnFailureNoLibraryLoading);
    }
    if (!host->loadLibrary(host, kStorageLibraryName, &context.storageLib)) {
        context.storageLib = nullptr;
        tarn::noteFailure(context, kTarnFailureStorageLibraryNotLoaded);
        return kTarnStorageLibraryNotLoaded;
    }
    void* entry = host->getEntry ? host->getEntry(host, context.storageLib, kStorageEntryNumber) : nullptr;
    if (!entry) {
        // Forget the handle once released, so that tarnFreeContext does not release it again.
        if (host->releaseLibrary) host->releaseLibrary(host, context.storageLib);
        context.storageLib = nullptr;
        return tarn::refuseWith(context, kTarnFailureNoStorageEntry);
    }
    reinterpret_cast<StorageFillTableFn>(entry)(&context.storage);
    return kTarnOk;
}

bool selectDocumentStream(ReaderContext& context) {
    if (context.storage.selectStream(context.doc, "MN0")) {
        context.selectedStream = tarn::kSelectedMN0;
        return true;
    }
    if (context.storage.selectStream(context.doc, "CONTENTS")) {
        context.selectedStream = tarn::kSelectedCONTENTS;
        return true;
    }
    return false;
}

void registerObjectCallbacks(ReaderContext& context) {
    if (!context.hostCallback) return;
    ObjectIoRegistration block = {};
    block.tag0 = kObjectIoRegistrationTag0;
    block.tag1 = kObjectIoRegistrationTag1;
    block.tag2 = kObjectIoRegistrationTag2;
    block.open = &tarn::objectStreamOpen;
    block.read = &tarn::objectStreamRead;
    block.seek = &tarn::objectStreamSeek;
    block.tell = &tarn::objectStreamTell;
    block.close = &tarn::objectStreamClose;
    context.hostCallback(context.hostCookie, kHostRequestRegisterObjectIo, &block);
}

uint32_t initDocument(ReaderContext& context, const void* documentSource) {
    // One document per context: a second init would leave the first one's library, handle and
    // tables behind with nothing to give them back.
    if (context.state != tarn::kContextAllocated) return tarn::refuseWith(context, kTarnFailureAlreadyInitialised);
    context.state = tarn::kContextFailed;

    const uint32_t loaded = loadStorageLibrary(context);
    if (loaded != kTarnOk) return loaded;
    if (!storageTableUsable(context.storage)) return tarn::refuseWith(context, kTarnFailureStorageTableIncomplete);

    context.doc = context.storage.openDocument(documentSource, &context.host->allocator);
    if (!context.doc) return tarn::refuseWith(context, kTarnFailureDocumentNotOpened);
    if (!selectDocumentStream(context)) return tarn::refuseWith(context, kTarnFailureNoDocumentStream);

    registerObjectCallbacks(context);
    context.ioWordMain = context.ioWord;
    context.firstFill = 1;

    // The parse notes what stopped it; a table it gave up on for no noted cause is one that
    // does not hold together.
    if (!parseDocumentHeader(context)) return tarn::refuseWith(context, kTarnFailureDamagedTables);

    context.rawMode = 0;
    context.inSubStream = 0;
    context.sectionOpen = 0;
    context.state = tarn::kContextReady;
    return kTarnOk;
}

}  // namespace

extern "C" TARN_EXPORT uint32_t TARN_STDCALL tarnInitDoc(void* handle, TarnWord, TarnWord,
                                                         const void* documentSource) {
    if (!handle) return kTarnFailed;
    ReaderContext& context = *static_cast<ReaderContext*>(handle);
    context.lastFailure = kTarnFailureNone;
    return tarn::endCall(context, initDocument(context, documentSource), kTarnFailureInternal);
}

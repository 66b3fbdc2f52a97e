/* SPDX-License-Identifier: MIT */
#include "consumer_host.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A reader that never reports 100 percent must not keep the host busy forever. */
#define MOST_FILLS 1000000u

/* Token layouts the host reads to know which sub-streams to ask for. Every token is a tag byte
 * and a 32-bit little-endian length that counts the whole token. */
enum {
    kTokenHeaderBytes = 5,
    kTagSpecial = 10,         /* 11 bytes: a header (0) or footer reference at 5; 7: a field */
    kTagPageLayout = 16,      /* 38 bytes: the header's kind at 30, the footer's at 34 */
    kReferenceBytes = 11,
    kFieldBytes = 7,          /* followed by room for the host's value: */
    kPageNumberField = 3,     /*   20 bytes for a page number */
    kPageNumberRoom = 20,
    kDateRoom = 80,           /*   80 for a date */
    kPageLayoutBytes = 38,
    kKindStoredString = 1,
    kKindFormattedRange = 2
};

struct Announcement {
    uint32_t kind[2]; /* kTarnHeader, kTarnFooter: 0 until a page layout token says */
    int referenced[2];
};

/* The host's own state; the table comes first, so the address the reader hands back is ours. */
struct ConsumerHost {
    struct HostServices services;
    const struct ConsumerLibraries* libraries;
    char storageLibraryHandle; /* its address is the handle of "brindlio.dll" */
    unsigned long liveBlocks;
    unsigned long allocations;
    unsigned long libraryLoads;
    unsigned long libraryReleases;
    uint32_t fonts;
    struct ObjectIoRegistration objectIo;
};

static struct ConsumerHost* hostOfServices(struct HostServices* services) {
    return (struct ConsumerHost*)(void*)services;
}

static struct ConsumerHost* hostOfAllocator(struct HostAllocator* block) {
    return (struct ConsumerHost*)(void*)((char*)block - offsetof(struct ConsumerHost, services.allocator));
}

static void* TARN_STDCALL hostAlloc(struct HostAllocator* block, uint32_t size) {
    struct ConsumerHost* host = hostOfAllocator(block);
    void* memory = malloc(size ? size : 1);
    if (memory) {
        ++host->liveBlocks;
        ++host->allocations;
    }
    return memory;
}

static void TARN_STDCALL hostFree(struct HostAllocator* block, void* pointer) {
    if (!pointer) return;
    --hostOfAllocator(block)->liveBlocks;
    free(pointer);
}

/* Library names compare as the platform compares file names: ignoring case. */
static int sameLibraryName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    return *a == *b;
}

/* The reader asks for its storage library by name; this host has that one library only. */
static uint32_t TARN_STDCALL hostLoadLibrary(struct HostServices* services, const char* name,
                                             HostLibraryHandle* handle) {
    struct ConsumerHost* host = hostOfServices(services);
    if (!handle) return 0;
    *handle = NULL;
    if (!name || !sameLibraryName(name, "brindlio.dll")) return 0;
    ++host->libraryLoads;
    *handle = &host->storageLibraryHandle;
    return 1;
}

static void* TARN_STDCALL hostGetEntry(struct HostServices* services, HostLibraryHandle library, uint32_t number) {
    struct ConsumerHost* host = hostOfServices(services);
    if (library != &host->storageLibraryHandle || number != kStorageEntryNumber) return NULL;
    return (void*)host->libraries->fillStorageIo;
}

static void TARN_STDCALL hostReleaseLibrary(struct HostServices* services, HostLibraryHandle library) {
    struct ConsumerHost* host = hostOfServices(services);
    if (library == &host->storageLibraryHandle) ++host->libraryReleases;
}

static uint32_t TARN_STDCALL hostCallback(TarnWord cookie, uint32_t request, void* data) {
    struct ConsumerHost* host = (struct ConsumerHost*)cookie;
    if (!host || !data) return 0;
    switch (request) {
        case kHostRequestRegisterFont:
            /* Font ids 1, 2, 3, ... in the order the reader registers them. */
            return ++host->fonts;
        case kHostRequestRegisterObjectIo:
            /* The block lives only during the call. */
            memcpy(&host->objectIo, data, sizeof host->objectIo);
            return 1;
        default:
            return 0;
    }
}

static void initHost(struct ConsumerHost* host, const struct ConsumerLibraries* libraries) {
    memset(host, 0, sizeof *host);
    host->libraries = libraries;
    host->services.loadLibrary = &hostLoadLibrary;
    host->services.getEntry = &hostGetEntry;
    host->services.releaseLibrary = &hostReleaseLibrary;
    host->services.allocator.alloc = &hostAlloc;
    host->services.allocator.free = &hostFree;
}

static uint32_t wordAt(const uint8_t* bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

/* Tokens never straddle two fills, so each fill is read on its own. */
static void scanAnnouncements(const uint8_t* fill, uint32_t size, struct Announcement* announcement) {
    uint32_t at = 0;
    while (size - at >= kTokenHeaderBytes) {
        const uint8_t tag = fill[at];
        const uint32_t length = wordAt(fill + at + 1);
        if (length < kTokenHeaderBytes || length > size - at) return;
        if (tag == kTagPageLayout && length == kPageLayoutBytes) {
            announcement->kind[kTarnHeader] = wordAt(fill + at + 30);
            announcement->kind[kTarnFooter] = wordAt(fill + at + 34);
        } else if (tag == kTagSpecial && length == kReferenceBytes) {
            announcement->referenced[fill[at + 5] == 0 ? kTarnHeader : kTarnFooter] = 1;
        }
        const uint32_t room = tag == kTagSpecial && length == kFieldBytes
                                  ? (fill[at + 5] == kPageNumberField ? kPageNumberRoom : kDateRoom)
                                  : 0;
        if (room > size - at - length) return;
        at += length + room;
    }
}

/* A call of the reader that failed, on standard error: what failed, the result and its reason. */
static void reportFailure(const struct ConsumerHost* host, const char* path, const char* what, void* context,
                          uint32_t result) {
    const struct ConsumerLibraries* libraries = host->libraries;
    fprintf(stderr, "consumer: %s: %s: %s (result %u: %s)\n", path, what,
            libraries->failureText(libraries->lastFailure(context)), (unsigned)result, libraries->resultText(result));
}

/* Fills until the reader reports 100 percent, writing every fill's bytes to `out`. A fill the
 * reader fails leaves its result in *failed. */
static int readStream(const struct ReaderInterface* table, void* context, FILE* out, struct Announcement* announcement,
                      unsigned long* fills, unsigned long* bytes, uint32_t* failed) {
    static uint8_t buffer[kTarnDefaultBufferCapacity];
    for (*fills = 0; *fills < MOST_FILLS;) {
        uint32_t count = 0;
        int32_t percent = 0;
        const uint32_t result = table->fillBuffer(context, buffer, &count, &percent, sizeof buffer);
        ++*fills;
        if (result != kTarnOk) *failed = result;
        if (result != kTarnOk || count > sizeof buffer) return 0;
        if (fwrite(buffer, 1, count, out) != count) return 0;
        *bytes += count;
        if (announcement) scanAnnouncements(buffer, count, announcement);
        if (percent >= 100) return 1;
    }
    return 0;
}

/* The output files' suffixes, by kTarnHeader, kTarnFooter and kMainPart. */
enum { kMainPart = 2, kPartCount = 3 };
static const char* const kPartNames[kPartCount] = {"header", "footer", "main"};

/* STEM.PART in `name`; 0 when it does not fit. */
static int outputName(char* name, size_t size, const char* stem, const char* part) {
    const int length = snprintf(name, size, "%s.%s", stem, part);
    return length >= 0 && (size_t)length < size;
}

static FILE* openOutput(const char* stem, const char* part) {
    char name[4096];
    return outputName(name, sizeof name, stem, part) ? fopen(name, "wb") : NULL;
}

/* A document that fails leaves no output behind, not even the part written before it failed. */
static void removeOutputs(const char* stem) {
    char name[4096];
    for (int i = 0; i < kPartCount; ++i)
        if (outputName(name, sizeof name, stem, kPartNames[i])) remove(name);
}

static uint32_t TARN_STDCALL countStream(void* context, const struct BrindlioStreamInfo* stream) {
    (void)stream;
    ++*(unsigned long*)context;
    return 1;
}

/* The storage library on its own: the document's streams. */
static int listStreams(const struct ConsumerLibraries* libraries, struct ConsumerHost* host, const char* path,
                       unsigned long* streams) {
    struct StorageIo io;
    uint32_t status = kBrindlioOk;
    memset(&io, 0, sizeof io);
    if (!libraries->fillStorageIo(&io)) return 0;
    StorageHandle document = libraries->openDocumentWithStatus(path, &host->services.allocator, &status);
    if (!document) {
        fprintf(stderr, "consumer: %s: %s\n", path, libraries->statusText(status));
        return 0;
    }
    const uint32_t listed = libraries->enumerateStreams(document, &countStream, streams);
    io.closeDocument(document);
    if (!listed) fprintf(stderr, "consumer: %s: the streams cannot be listed\n", path);
    return listed != 0;
}

/* The calling order of the platform's host: the table, a context, the document, the main
 * text's fills, each announced sub-stream opened, filled and closed, the context freed. */
static int convert(struct ConsumerHost* host, const char* path, const char* stem, unsigned long* fills,
                   unsigned long* bytes) {
    struct ReaderInterface table;
    struct Announcement announcement;
    const uint32_t parts[2] = {kTarnHeader, kTarnFooter};
    uint32_t status = 0;
    uint32_t failed = kTarnOk;
    int done = 0;
    memset(&table, 0, sizeof table);
    memset(&announcement, 0, sizeof announcement);
    host->libraries->getReaderInterface(&table);
    void* context = table.allocateContext((TarnWord)host, &hostCallback, &status, &host->services, 0);
    if (!context) {
        fprintf(stderr, "consumer: %s: the reader allocates no context\n", path);
        return 0;
    }
    const uint32_t init = table.initDoc(context, 0, 0, path);
    FILE* main = init == kTarnOk ? openOutput(stem, kPartNames[kMainPart]) : NULL;
    if (init != kTarnOk) reportFailure(host, path, "the reader cannot read it", context, init);
    else if (!main) fprintf(stderr, "consumer: %s: cannot write %s.main\n", path, stem);
    else done = readStream(&table, context, main, &announcement, fills, bytes, &failed);
    if (failed != kTarnOk) reportFailure(host, path, "a fill of the main text failed", context, failed);
    if (main && fclose(main) != 0) done = 0;
    for (int i = 0; done && i < 2; ++i) {
        const uint32_t kind = announcement.kind[parts[i]];
        const uint32_t mode = kind == kKindStoredString ? kTarnStoredString
                              : kind == kKindFormattedRange || announcement.referenced[parts[i]] ? kTarnFormattedRange
                                                                                                 : 0;
        if (!mode) continue;
        FILE* out = openOutput(stem, kPartNames[parts[i]]);
        unsigned long partFills = 0;
        done = out && table.openStream(context, parts[i], mode) == kTarnOk &&
               readStream(&table, context, out, NULL, &partFills, bytes, &failed);
        done = table.closeStream(context, parts[i]) == kTarnOk && done;
        if (out && fclose(out) != 0) done = 0;
        if (!done) fprintf(stderr, "consumer: %s: the %s cannot be read\n", path, kPartNames[parts[i]]);
    }
    if (table.freeContext(context) != kTarnOk) done = 0;
    return done;
}

int consumerConvertDocument(const struct ConsumerLibraries* libraries, const char* path, const char* outputStem) {
    struct ConsumerHost host;
    unsigned long streams = 0;
    unsigned long fills = 0;
    unsigned long bytes = 0;
    const char* readerVersion = libraries->readerVersion();
    const char* storageVersion = libraries->storageVersion();
    if (strcmp(readerVersion, TARN_VERSION_STRING) != 0 || strcmp(storageVersion, TARN_VERSION_STRING) != 0) {
        fprintf(stderr, "consumer: %s: the libraries are %s and %s, the headers %s\n", path, readerVersion,
                storageVersion, TARN_VERSION_STRING);
        return 1;
    }
    initHost(&host, libraries);
    if (!listStreams(libraries, &host, path, &streams)) return 1;
    if (!convert(&host, path, outputStem, &fills, &bytes)) {
        removeOutputs(outputStem);
        return 1;
    }
    if (host.liveBlocks != 0 || host.libraryLoads != host.libraryReleases) {
        fprintf(stderr, "consumer: %s: the reader kept %lu blocks and %lu libraries of the host's\n", path,
                host.liveBlocks, host.libraryLoads - host.libraryReleases);
        removeOutputs(outputStem);
        return 1;
    }
    printf("%s: %lu streams, %lu main fills, %lu token bytes, %lu fonts, object callbacks %s, %lu allocations, "
           "all given back (tarnwks %s, brindlio %s)\n",
           path, streams, fills, bytes, (unsigned long)host.fonts, host.objectIo.open ? "registered" : "not registered",
           host.allocations, readerVersion, storageVersion);
    return 0;
}

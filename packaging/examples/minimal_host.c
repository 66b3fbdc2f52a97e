/* SPDX-License-Identifier: MIT */
/* The smallest complete host of the tarnwks reader: it links the reader and the storage
 * library, gives the reader an allocator and the storage library when it asks for
 * "brindlio.dll", reads the main text's token stream, then the header and the footer when the
 * text announces them, and prints every token on a line of its own:
 *
 *   == main
 *     @0 TokPageLayout 12240 x 15840, margins left 1800 top 1440 right 1800 bottom 1440
 *     @38 TokSectionFormat
 *     @121 TokText "Field notes"
 *
 * with the offset of its tag byte from the start of that stream (the same offsets and names as
 * `tarn dump`), and a TokText's bytes (single-byte text as it is, two-byte text as UTF-8).
 *
 *   minimal_host DOCUMENT.wps
 *
 * Exit status 0, or 1 with one line on standard error. It includes the installed contract only
 * (<tarnwks/tarnwks.h>, found on an installed prefix's include path);
 * the guide beside it (../host-guide.md) explains every call. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarnwks/tarnwks.h>

/* The host's state; the services table comes first, so the table's address is the host's. */
struct Host {
    struct HostServices services;
    char storageLibrary; /* its address is the handle of "brindlio.dll" */
    uint32_t fonts;
};

static void* TARN_STDCALL hostAlloc(struct HostAllocator* block, uint32_t size) {
    (void)block;
    return malloc(size ? size : 1);
}

static void TARN_STDCALL hostFree(struct HostAllocator* block, void* pointer) {
    (void)block;
    free(pointer);
}

/* The reader asks for its storage library by name, "brindlio.dll" in any case; this host
 * links that library, so the handle is just a token of the host's. */
static uint32_t TARN_STDCALL hostLoadLibrary(struct HostServices* services, const char* name, HostLibraryHandle* handle) {
    const char* expected = "brindlio.dll";
    size_t i = 0;
    *handle = NULL;
    for (; name && name[i] && expected[i]; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != expected[i]) return 0;
    }
    if (!name || name[i] || expected[i]) return 0;
    *handle = &((struct Host*)(void*)services)->storageLibrary;
    return 1;
}

static void* TARN_STDCALL hostGetEntry(struct HostServices* services, HostLibraryHandle library, uint32_t number) {
    if (library != &((struct Host*)(void*)services)->storageLibrary || number != kStorageEntryNumber) return NULL;
    return (void*)&brindlioFillStorageIo;
}

static void TARN_STDCALL hostReleaseLibrary(struct HostServices* services, HostLibraryHandle library) {
    (void)services;
    (void)library;
}

/* Fonts get the ids 1, 2, 3, ... in the order the reader registers them; the object stream
 * callbacks are not used here. */
static uint32_t TARN_STDCALL hostCallback(TarnWord cookie, uint32_t request, void* data) {
    struct Host* host = (struct Host*)cookie;
    (void)data;
    return request == kHostRequestRegisterFont ? ++host->fonts : 0;
}

static uint32_t u32At(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static const char* tagName(uint8_t tag) {
    switch (tag) {
        case TARN_TOK_TEXT: return "TokText";
        case TARN_TOK_PARA_INDENTS: return "TokParaIndents";
        case TARN_TOK_TAB_STOPS: return "TokTabStops";
        case TARN_TOK_TAB: return "TokTab";
        case TARN_TOK_CHAR_ATTR: return "TokCharAttr";
        case TARN_TOK_PARA_SPACING: return "TokParaSpacing";
        case TARN_TOK_SECTION_FORMAT: return "TokSectionFormat";
        case TARN_TOK_SPECIAL: return "TokSpecial";
        case TARN_TOK_PAGE_BREAK: return "TokPageBreak";
        case TARN_TOK_PARA_END: return "TokParaEnd";
        case TARN_TOK_LINE_BREAK: return "TokLineBreak";
        case TARN_TOK_FONT: return "TokFont";
        case TARN_TOK_PAGE_LAYOUT: return "TokPageLayout";
        case TARN_TOK_PARA_FLAG: return "TokParaFlag";
        case TARN_TOK_COLOR: return "TokColor";
        case TARN_TOK_OBJECT: return "TokObject";
        case TARN_TOK_TEXT_ENCODING: return "TokTextEncoding";
        default: return NULL;
    }
}

/* UTF-16LE code units as UTF-8 (a lone surrogate becomes U+FFFD). */
static void printTwoByteText(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        uint32_t c = (uint32_t)bytes[i] | (uint32_t)bytes[i + 1] << 8;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < count) {
            const uint32_t low = (uint32_t)bytes[i + 2] | (uint32_t)bytes[i + 3] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) putchar((int)c);
        else if (c < 0x800) printf("%c%c", (char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F)));
        else if (c < 0x10000) printf("%c%c%c", (char)(0xE0 | c >> 12), (char)(0x80 | (c >> 6 & 0x3F)), (char)(0x80 | (c & 0x3F)));
        else printf("%c%c%c%c", (char)(0xF0 | c >> 18), (char)(0x80 | (c >> 12 & 0x3F)), (char)(0x80 | (c >> 6 & 0x3F)), (char)(0x80 | (c & 0x3F)));
    }
}

/* What the main text says of its header and footer: the kinds of the page layout token, and
 * whether a reference token named them. A kind of TARN_HEADER_FOOTER_NONE says only that none
 * was announced then: a reference token met later still names a formatted range. */
struct Parts {
    uint32_t kind[2];
    int referenced[2];
};

struct Stream {
    unsigned long offset; /* of the next fill's first byte from the stream's start */
    int twoByteText;      /* a TARN_TOK_TEXT_ENCODING of value 51 has come */
};

/* Prints the tokens of one fill; 0 when the bytes break the layout. A fill holds whole tokens. */
static int printFill(const uint8_t* fill, uint32_t size, struct Stream* stream, struct Parts* parts) {
    uint32_t at = 0;
    while (at < size) {
        if (size - at < TARN_TOKEN_HEADER_SIZE) return 0;
        const uint8_t* token = fill + at;
        const uint8_t tag = token[TARN_TOKEN_TAG_OFFSET];
        const uint32_t length = u32At(token + TARN_TOKEN_LENGTH_OFFSET);
        const char* name = tagName(tag);
        if (!name || length < TARN_TOKEN_HEADER_SIZE || length > size - at) return 0;
        /* A field leaves filler after it that its length does not count. */
        uint32_t filler = 0;
        if (tag == TARN_TOK_SPECIAL && length == TARN_FIELD_SIZE)
            filler = token[TARN_FIELD_KIND_OFFSET] == TARN_FIELD_PAGE_NUMBER ? TARN_PAGE_NUMBER_FILLER : TARN_DATE_FILLER;
        if (filler > size - at - length) return 0;
        printf("  @%lu %s", stream->offset + at, name);
        if (tag == TARN_TOK_TEXT && length >= TARN_TEXT_FIXED_SIZE) {
            const uint32_t count = u32At(token + TARN_TEXT_COUNT_OFFSET);
            if (count != length - TARN_TEXT_FIXED_SIZE) return 0;
            printf(" \"");
            if (stream->twoByteText) printTwoByteText(token + TARN_TEXT_BYTES_OFFSET, count);
            else fwrite(token + TARN_TEXT_BYTES_OFFSET, 1, count, stdout);
            printf("\"");
        } else if (tag == TARN_TOK_TEXT_ENCODING && length == TARN_TEXT_ENCODING_SIZE) {
            stream->twoByteText = u32At(token + TARN_TEXT_ENCODING_VALUE_OFFSET) == TARN_TEXT_ENCODING_UTF16LE;
        } else if (tag == TARN_TOK_PAGE_LAYOUT && length == TARN_PAGE_LAYOUT_SIZE) {
            /* The page in twips; all zero when the document gives none. */
            printf(" %lu x %lu, margins left %lu top %lu right %lu bottom %lu",
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_WIDTH_OFFSET),
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_HEIGHT_OFFSET),
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET),
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET),
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET),
                   (unsigned long)u32At(token + TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET));
            if (parts) {
                parts->kind[kTarnHeader] = u32At(token + TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET);
                parts->kind[kTarnFooter] = u32At(token + TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET);
            }
        } else if (tag == TARN_TOK_SPECIAL && length == TARN_REFERENCE_SIZE && parts) {
            parts->referenced[token[TARN_REFERENCE_WHICH_OFFSET] == 0 ? kTarnHeader : kTarnFooter] = 1;
        }
        putchar('\n');
        at += length + filler;
    }
    stream->offset += size;
    return 1;
}

/* Fills until the reader says 100 percent. The text encoding carries over from one stream to
 * the next: a TokTextEncoding comes once, at the start of the main text, and the header and
 * footer read after it are in the same encoding. */
static int readStream(const struct ReaderInterface* reader, void* context, const char* title, struct Parts* parts,
                      int* twoByteText) {
    static uint8_t buffer[kTarnDefaultBufferCapacity];
    struct Stream stream = {0, *twoByteText};
    printf("== %s\n", title);
    /* A reader that never said 100 percent must not keep the host busy forever. */
    for (unsigned long fills = 0; fills < 1000000ul; ++fills) {
        uint32_t count = 0;
        int32_t percent = 0;
        if (reader->fillBuffer(context, buffer, &count, &percent, sizeof buffer) != kTarnOk) return 0;
        if (count > sizeof buffer || !printFill(buffer, count, &stream, parts)) return 0;
        *twoByteText = stream.twoByteText;
        if (percent >= 100) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: minimal_host DOCUMENT\n");
        return 2;
    }
    struct Host host;
    memset(&host, 0, sizeof host);
    host.services.loadLibrary = &hostLoadLibrary;
    host.services.getEntry = &hostGetEntry;
    host.services.releaseLibrary = &hostReleaseLibrary;
    host.services.allocator.alloc = &hostAlloc;
    host.services.allocator.free = &hostFree;

    struct ReaderInterface reader;
    tarnGetReaderInterface(&reader);
    uint32_t status = 0;
    void* context = reader.allocateContext((TarnWord)&host, &hostCallback, &status, &host.services, 0);
    if (!context) {
        fprintf(stderr, "minimal_host: no context\n");
        return 1;
    }
    /* documentSource: the document's path in UTF-8. */
    int ok = reader.initDoc(context, 0, 0, argv[1]) == kTarnOk;
    struct Parts parts;
    memset(&parts, 0, sizeof parts);
    int twoByteText = 0;
    ok = ok && readStream(&reader, context, "main", &parts, &twoByteText);
    /* Why the reader failed, asked right after the call that failed (the next call forgets it). */
    uint32_t reason = ok ? kTarnFailureNone : tarnLastFailure(context);
    /* After the main text: every header or footer it announced, in the mode its kind says. */
    const char* const titles[2] = {"header", "footer"};
    for (uint32_t which = kTarnHeader; ok && which <= kTarnFooter; ++which) {
        uint32_t mode = 0;
        if (parts.kind[which] == TARN_HEADER_FOOTER_STRING) mode = kTarnStoredString;
        else if (parts.kind[which] == TARN_HEADER_FOOTER_RANGE || parts.referenced[which]) mode = kTarnFormattedRange;
        if (!mode) continue;
        ok = reader.openStream(context, which, mode) == kTarnOk && readStream(&reader, context, titles[which], NULL, &twoByteText);
        if (!ok) reason = tarnLastFailure(context);
        if (reader.closeStream(context, which) != kTarnOk) {
            if (ok) reason = tarnLastFailure(context);
            ok = 0;
        }
    }
    reader.freeContext(context);
    if (!ok) {
        /* No reason when the reader's calls succeeded and the host found the tokens broken. */
        if (reason != kTarnFailureNone)
            fprintf(stderr, "minimal_host: %s: the reader cannot read it: %s\n", argv[1], tarnFailureText(reason));
        else
            fprintf(stderr, "minimal_host: %s: the reader cannot read it\n", argv[1]);
        return 1;
    }
    return 0;
}

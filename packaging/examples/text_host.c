/* SPDX-License-Identifier: MIT */
/* A host of the tarnwks reader that prints a document's text: the main text first, then the
 * header and the footer, each as lines of their own, all in UTF-8.
 *
 *   text_host [--formatting] DOCUMENT.wps
 *
 * Every token of the stream is decoded with the names of <tarnwks/token_stream.h>:
 *
 *   TokText           its bytes: Windows-1252, one byte a character, until a TokTextEncoding of
 *                     value 51; UTF-16LE from then on (a code unit or a surrogate pair may
 *                     continue in the next text token or the next fill). Written as UTF-8;
 *                     a control character other than tab, line feed and form feed as U+FFFD
 *   TokParaEnd, TokLineBreak   a line feed
 *   TokTab            a tab;   TokPageBreak   a form feed
 *   TokSpecial        a field: "[page]" or "[date]" (its filler skipped); a reference: noted, so
 *                     that the header or footer it names is read after the main text
 *   TokObject         "[object N]", N the object's index as the token gives it
 *   TokPageLayout     the header's and the footer's kind, noted
 *   formatting        (character attributes, font, colour, indents, spacing, tab stops, the
 *                     paragraph flag, sections) not part of the text; with --formatting each is
 *                     described on a line of standard error
 *
 * The text is what `tarn text` prints; the tool with --header --footer puts the header before
 * the main text, this host after it, since a header that is a range of the text can only be
 * opened once the main pass has passed it, and a host that streams does not hold the main text
 * back until then. A header or footer starts on a line of its own and ends with a line feed;
 * one with no text prints nothing.
 *
 * Exit status 0, or 1 with one line on standard error (2 for bad usage). It loads nothing at run
 * time: it links the reader and the storage library and hands the reader the storage library's
 * entry 26 itself, as minimal_host.c beside it does; ../host-guide.md explains every call. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <tarnwks/tarnwks.h>

/* ---- The host's services: memory, the storage library, font ids ---- */

struct TextHost {
    struct HostServices services; /* first, so that the table's address is the host's */
    uint32_t fontsRegistered;
};

static void* TARN_STDCALL allocateBlock(struct HostAllocator* allocator, uint32_t size) {
    (void)allocator;
    return malloc(size == 0 ? 1 : size);
}

static void TARN_STDCALL freeBlock(struct HostAllocator* allocator, void* block) {
    (void)allocator;
    free(block);
}

/* The one library the reader asks for is "brindlio.dll", in any case; this host links it, so
 * the handle it answers with is the address of its own state. */
static uint32_t TARN_STDCALL loadStorageLibrary(struct HostServices* services, const char* name, HostLibraryHandle* handle) {
    static const char wanted[] = "brindlio.dll";
    *handle = NULL;
    if (name == NULL || strlen(name) != sizeof wanted - 1) return 0;
    for (size_t i = 0; i < sizeof wanted - 1; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] + ('a' - 'A')) : name[i];
        if (c != wanted[i]) return 0;
    }
    *handle = services;
    return 1;
}

/* Linked, the library stays until the program ends: there is nothing to release. */
static void TARN_STDCALL releaseStorageLibrary(struct HostServices* services, HostLibraryHandle library) {
    (void)services;
    (void)library;
}

static void* TARN_STDCALL storageEntry(struct HostServices* services, HostLibraryHandle library, uint32_t number) {
    return library == services && number == kStorageEntryNumber ? (void*)&brindlioFillStorageIo : NULL;
}

/* Fonts are numbered 1, 2, 3, ... as they are registered; a TokFont carries the number less one.
 * The object stream callbacks are not kept: the text shows an object as its placeholder. */
static uint32_t TARN_STDCALL answerReader(TarnWord cookie, uint32_t request, void* data) {
    struct TextHost* host = (struct TextHost*)cookie;
    (void)data;
    if (request == kHostRequestRegisterFont) return ++host->fontsRegistered;
    return 0;
}

/* ---- The text as UTF-8 on standard output ---- */

/* What has been written, for the header's and the footer's own lines: one starts on a new line
 * (a line feed is added when the text before it does not end in one) and ends with a line feed. */
struct Output {
    unsigned long long written;
    int last;           /* the last byte written, 0 before the first */
    int blockPending;   /* a header or footer has begun and written nothing yet */
    unsigned long long blockStart;
};

static void writeBytes(struct Output* out, const char* bytes, size_t count) {
    if (count == 0) return;
    if (out->blockPending) {
        out->blockPending = 0;
        if (out->written != 0 && out->last != '\n') {
            putchar('\n');
            ++out->written;
        }
        out->blockStart = out->written;
    }
    fwrite(bytes, 1, count, stdout);
    out->written += count;
    out->last = (unsigned char)bytes[count - 1];
}

static void beginBlock(struct Output* out) {
    out->blockPending = 1;
    out->blockStart = out->written;
}

static void endBlock(struct Output* out) {
    const int wroteSome = !out->blockPending && out->written != out->blockStart;
    out->blockPending = 0;
    if (wroteSome && out->last != '\n') writeBytes(out, "\n", 1);
}

/* A terminal obeys control characters instead of showing them: all but tab, line feed and form
 * feed become U+FFFD, which is what `tarn text` does too. */
static void writeCharacter(struct Output* out, uint32_t c) {
    char utf8[4];
    size_t n;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f') || (c >= 0x7F && c <= 0x9F)) c = 0xFFFD;
    if (c < 0x80) {
        utf8[0] = (char)c;
        n = 1;
    } else if (c < 0x800) {
        utf8[0] = (char)(0xC0 | c >> 6);
        utf8[1] = (char)(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        utf8[0] = (char)(0xE0 | c >> 12);
        utf8[1] = (char)(0x80 | (c >> 6 & 0x3F));
        utf8[2] = (char)(0x80 | (c & 0x3F));
        n = 3;
    } else {
        utf8[0] = (char)(0xF0 | c >> 18);
        utf8[1] = (char)(0x80 | (c >> 12 & 0x3F));
        utf8[2] = (char)(0x80 | (c >> 6 & 0x3F));
        utf8[3] = (char)(0x80 | (c & 0x3F));
        n = 4;
    }
    writeBytes(out, utf8, n);
}

static void writeString(struct Output* out, const char* text) { writeBytes(out, text, strlen(text)); }

/* ---- Decoding the text tokens ---- */

/* Windows-1252 from 0x80 to 0x9F; the rest of the code page is Latin-1. The five bytes it leaves
 * unassigned stay the C1 controls of their value (and so print as U+FFFD). */
static const uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* A run of text goes on across text tokens and fills; in two-byte text a code unit's first
 * byte, or a high surrogate, waits for what follows. Any other token ends the run, and what
 * still waits then stands for no character (U+FFFD). */
struct TextRun {
    int twoByte;      /* a TokTextEncoding of value 51 has come (in the main text: it carries
                         over to the header and the footer, which the same reader reads on) */
    int haveLowByte;
    uint8_t lowByte;
    uint32_t highSurrogate; /* 0 when none waits */
};

static void takeCodeUnit(struct TextRun* run, struct Output* out, uint32_t unit) {
    if (run->highSurrogate) {
        const uint32_t high = run->highSurrogate;
        run->highSurrogate = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            writeCharacter(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        writeCharacter(out, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) run->highSurrogate = unit;
    else writeCharacter(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
}

static void takeText(struct TextRun* run, struct Output* out, const uint8_t* bytes, uint32_t count) {
    uint32_t i = 0;
    if (!run->twoByte) {
        for (; i < count; ++i) writeCharacter(out, bytes[i] >= 0x80 && bytes[i] < 0xA0 ? kWindows1252High[bytes[i] - 0x80] : bytes[i]);
        return;
    }
    if (run->haveLowByte && count > 0) {
        run->haveLowByte = 0;
        takeCodeUnit(run, out, (uint32_t)run->lowByte | (uint32_t)bytes[0] << 8);
        i = 1;
    }
    for (; i + 1 < count; i += 2) takeCodeUnit(run, out, (uint32_t)bytes[i] | (uint32_t)bytes[i + 1] << 8);
    if (i < count) {
        run->haveLowByte = 1;
        run->lowByte = bytes[i];
    }
}

static void endRun(struct TextRun* run, struct Output* out) {
    if (run->highSurrogate) writeCharacter(out, 0xFFFD);
    if (run->haveLowByte) writeCharacter(out, 0xFFFD);
    run->highSurrogate = 0;
    run->haveLowByte = 0;
}

/* ---- Every token ---- */

static uint32_t u32At(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static long i32At(const uint8_t* p) {
    const uint32_t u = u32At(p);
    return u <= 0x7FFFFFFFu ? (long)u : -(long)(0xFFFFFFFFu - u) - 1;
}

/* What the main text announces of the header and the footer. */
struct Announced {
    uint32_t kind[2];   /* of the last TokPageLayout: TARN_HEADER_FOOTER_STRING, _RANGE or _NONE */
    int referenced[2];  /* a reference token named it */
};

struct StreamReading {
    struct Output* out;
    struct TextRun* run;
    struct Announced* announced; /* null in the header and the footer */
    int formatting;              /* describe the formatting tokens on standard error */
};

static const char* alignmentName(uint8_t alignment) {
    switch (alignment) {
        case TARN_ALIGN_LEFT: return "left";
        case TARN_ALIGN_RIGHT: return "right";
        case TARN_ALIGN_CENTER: return "centred";
        case TARN_ALIGN_JUSTIFY: return "justified";
        default: return "alignment unknown";
    }
}

static const char* tabStopName(uint8_t type) {
    switch (type) {
        case TARN_TAB_STOP_LEFT: return "left";
        case TARN_TAB_STOP_RIGHT: return "right";
        case TARN_TAB_STOP_CENTER: return "centre";
        case TARN_TAB_STOP_DECIMAL: return "decimal";
        default: return "unknown";
    }
}

static const char* attributeName(uint32_t code) {
    switch (code & ~(uint32_t)TARN_CHAR_ATTR_ON) {
        case TARN_CHAR_ATTR_BOLD: return "bold";
        case TARN_CHAR_ATTR_ITALIC: return "italic";
        case TARN_CHAR_ATTR_STRIKE_THROUGH: return "strike-through";
        case TARN_CHAR_ATTR_UNDERLINE: return "underline";
        default: return NULL;
    }
}

/* The formatting tokens, checked and, with --formatting, described; 0 when one breaks its
 * layout. */
static int takeFormatting(const struct StreamReading* reading, uint8_t tag, const uint8_t* token, uint32_t length) {
    FILE* note = reading->formatting ? stderr : NULL;
    switch (tag) {
        case TARN_TOK_CHAR_ATTR: {
            if (length != TARN_CHAR_ATTR_SIZE) return 0;
            const uint32_t code = u32At(token + TARN_CHAR_ATTR_CODE_OFFSET);
            if (!attributeName(code)) return 0;
            if (note) fprintf(note, "%s %s\n", attributeName(code), code & TARN_CHAR_ATTR_ON ? "on" : "off");
            return 1;
        }
        case TARN_TOK_FONT:
            if (length != TARN_FONT_SIZE) return 0;
            if (note) fprintf(note, "font %lu, %lu pt\n", (unsigned long)u32At(token + TARN_FONT_ID_OFFSET) + 1,
                              (unsigned long)u32At(token + TARN_FONT_POINTS_OFFSET));
            return 1;
        case TARN_TOK_COLOR:
            if (length == TARN_COLOR_RESET_SIZE) {
                if (note) fprintf(note, "colour default\n");
                return 1;
            }
            if (length != TARN_COLOR_SET_SIZE) return 0;
            if (note) {
                const uint32_t bgr = u32At(token + TARN_COLOR_VALUE_OFFSET);
                fprintf(note, "colour #%02X%02X%02X\n", (unsigned)(bgr & 0xFF), (unsigned)(bgr >> 8 & 0xFF), (unsigned)(bgr >> 16 & 0xFF));
            }
            return 1;
        case TARN_TOK_PARA_INDENTS:
            if (length != TARN_PARA_INDENTS_SIZE) return 0;
            if (note) fprintf(note, "indents left %ld right %ld first line %ld, %s\n",
                              i32At(token + TARN_PARA_INDENTS_LEFT_OFFSET), i32At(token + TARN_PARA_INDENTS_RIGHT_OFFSET),
                              i32At(token + TARN_PARA_INDENTS_FIRST_OFFSET),
                              alignmentName(token[TARN_PARA_INDENTS_ALIGNMENT_OFFSET]));
            return 1;
        case TARN_TOK_PARA_SPACING:
            if (length != TARN_PARA_SPACING_SIZE) return 0;
            if (note) fprintf(note, "space before %ld after %ld\n", i32At(token + TARN_PARA_SPACING_BEFORE_OFFSET),
                              i32At(token + TARN_PARA_SPACING_AFTER_OFFSET));
            return 1;
        case TARN_TOK_TAB_STOPS: {
            if (length < TARN_TAB_STOPS_FIXED_SIZE) return 0;
            const uint32_t count = u32At(token + TARN_TAB_STOPS_COUNT_OFFSET);
            if (count > TARN_TAB_STOPS_MOST || length != TARN_TAB_STOPS_FIXED_SIZE + count * TARN_TAB_STOP_ENTRY_SIZE) return 0;
            if (note) {
                fprintf(note, "tab stops:");
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t* stop = token + TARN_TAB_STOPS_FIRST_OFFSET + i * TARN_TAB_STOP_ENTRY_SIZE;
                    fprintf(note, " %lu %s", (unsigned long)u32At(stop + 1), tabStopName(stop[0]));
                }
                fprintf(note, "\n");
            }
            return 1;
        }
        case TARN_TOK_PARA_FLAG:
            if (length != TARN_PARA_FLAG_SIZE) return 0;
            if (note) fprintf(note, "paragraph flag %s\n", token[TARN_PARA_FLAG_OFFSET] == TARN_PARA_FLAG_SET ? "set" : "clear");
            return 1;
        case TARN_TOK_SECTION_FORMAT:
            if (length == TARN_SECTION_CLOSE_SIZE) {
                if (note) fprintf(note, "section closes\n");
                return 1;
            }
            if (length != TARN_SECTION_OPEN_SIZE) return 0;
            if (note) fprintf(note, "section opens: count %lu, flag %u, value %lu\n",
                              (unsigned long)u32At(token + TARN_SECTION_OPEN_COUNT_OFFSET),
                              (unsigned)token[TARN_SECTION_OPEN_FLAG_OFFSET],
                              (unsigned long)u32At(token + TARN_SECTION_OPEN_VALUE_OFFSET));
            return 1;
        default:
            return 0;
    }
}

/* One token (the whole of it: length bytes); 0 when it breaks its layout. */
static int takeToken(const struct StreamReading* reading, const uint8_t* token, uint32_t length) {
    struct Output* out = reading->out;
    const uint8_t tag = token[TARN_TOKEN_TAG_OFFSET];
    if (tag == TARN_TOK_TEXT) {
        if (length < TARN_TEXT_FIXED_SIZE || u32At(token + TARN_TEXT_COUNT_OFFSET) != length - TARN_TEXT_FIXED_SIZE) return 0;
        takeText(reading->run, out, token + TARN_TEXT_BYTES_OFFSET, length - TARN_TEXT_FIXED_SIZE);
        return 1;
    }
    endRun(reading->run, out);
    switch (tag) {
        case TARN_TOK_PARA_END:
        case TARN_TOK_LINE_BREAK:
            if (length != (tag == TARN_TOK_PARA_END ? TARN_PARA_END_SIZE : TARN_LINE_BREAK_SIZE)) return 0;
            writeString(out, "\n");
            return 1;
        case TARN_TOK_PAGE_BREAK:
            if (length != TARN_PAGE_BREAK_SIZE) return 0;
            writeString(out, "\f");
            return 1;
        case TARN_TOK_TAB:
            if (length != TARN_TAB_SIZE) return 0;
            writeString(out, "\t"); /* its leader (token[TARN_TAB_LEADER_OFFSET]) is layout */
            return 1;
        case TARN_TOK_TEXT_ENCODING:
            if (length != TARN_TEXT_ENCODING_SIZE) return 0;
            reading->run->twoByte = u32At(token + TARN_TEXT_ENCODING_VALUE_OFFSET) == TARN_TEXT_ENCODING_UTF16LE;
            return 1;
        case TARN_TOK_SPECIAL:
            if (length == TARN_FIELD_SIZE) {
                writeString(out, token[TARN_FIELD_KIND_OFFSET] == TARN_FIELD_PAGE_NUMBER ? "[page]" : "[date]");
                return 1;
            }
            if (length != TARN_REFERENCE_SIZE) return 0;
            if (reading->announced) reading->announced->referenced[token[TARN_REFERENCE_WHICH_OFFSET] == 0 ? kTarnHeader : kTarnFooter] = 1;
            return 1;
        case TARN_TOK_OBJECT: {
            /* The index's digits, then a NUL and the fixed fields. */
            if (length <= TARN_OBJECT_FIXED_SIZE || length - TARN_OBJECT_FIXED_SIZE > TARN_OBJECT_MOST_DIGITS) return 0;
            const uint32_t digits = length - TARN_OBJECT_FIXED_SIZE;
            if (token[TARN_OBJECT_NAME_OFFSET + digits] != 0 ||
                token[TARN_OBJECT_NAME_OFFSET + digits + TARN_OBJECT_END_MARK_OFFSET] != TARN_OBJECT_END_MARK)
                return 0;
            writeString(out, "[object ");
            writeBytes(out, (const char*)token + TARN_OBJECT_NAME_OFFSET, digits);
            writeString(out, "]");
            return 1;
        }
        case TARN_TOK_PAGE_LAYOUT:
            if (length != TARN_PAGE_LAYOUT_SIZE) return 0;
            /* The page itself (TARN_PAGE_LAYOUT_WIDTH_OFFSET and on, all zero when the document
             * gives none) is layout; the kinds say which header and footer there are. */
            if (reading->announced) {
                reading->announced->kind[kTarnHeader] = u32At(token + TARN_PAGE_LAYOUT_HEADER_KIND_OFFSET);
                reading->announced->kind[kTarnFooter] = u32At(token + TARN_PAGE_LAYOUT_FOOTER_KIND_OFFSET);
            }
            if (reading->formatting) {
                static const uint32_t at[6] = {TARN_PAGE_LAYOUT_WIDTH_OFFSET, TARN_PAGE_LAYOUT_HEIGHT_OFFSET,
                                               TARN_PAGE_LAYOUT_LEFT_MARGIN_OFFSET, TARN_PAGE_LAYOUT_TOP_MARGIN_OFFSET,
                                               TARN_PAGE_LAYOUT_RIGHT_MARGIN_OFFSET, TARN_PAGE_LAYOUT_BOTTOM_MARGIN_OFFSET};
                static const char* const name[6] = {"width", "height", "left", "top", "right", "bottom"};
                fprintf(stderr, "page (twips):");
                for (int i = 0; i < 6; ++i) fprintf(stderr, " %s %lu", name[i], (unsigned long)u32At(token + at[i]));
                fprintf(stderr, "\n");
            }
            return 1;
        default:
            return takeFormatting(reading, tag, token, length);
    }
}

/* The tokens of one fill, which holds whole tokens only; 0 when its bytes break the layout. */
static int takeFill(const struct StreamReading* reading, const uint8_t* fill, uint32_t size) {
    uint32_t at = 0;
    while (at < size) {
        if (size - at < TARN_TOKEN_HEADER_SIZE) return 0;
        const uint8_t* token = fill + at;
        const uint32_t length = u32At(token + TARN_TOKEN_LENGTH_OFFSET);
        if (length < TARN_TOKEN_HEADER_SIZE || length > size - at) return 0;
        /* A field's filler, which its length leaves out, is room for the host to write its
         * value into; a text host writes a placeholder instead and skips it. */
        uint32_t filler = 0;
        if (token[TARN_TOKEN_TAG_OFFSET] == TARN_TOK_SPECIAL && length == TARN_FIELD_SIZE)
            filler = token[TARN_FIELD_KIND_OFFSET] == TARN_FIELD_PAGE_NUMBER ? TARN_PAGE_NUMBER_FILLER : TARN_DATE_FILLER;
        if (filler > size - at - length || !takeToken(reading, token, length)) return 0;
        at += length + filler;
    }
    return 1;
}

/* Fills until the first that reports 100 percent (the fills after it would bring the section
 * tokens again), and at most a million. */
static int readStream(const struct ReaderInterface* reader, void* context, const struct StreamReading* reading) {
    static uint8_t buffer[kTarnDefaultBufferCapacity];
    for (unsigned long fills = 0; fills < 1000000ul; ++fills) {
        uint32_t count = 0;
        int32_t percent = 0;
        if (reader->fillBuffer(context, buffer, &count, &percent, sizeof buffer) != kTarnOk) return 0;
        if (count > sizeof buffer || !takeFill(reading, buffer, count)) return 0;
        if (percent >= 100) {
            endRun(reading->run, reading->out);
            return 1;
        }
    }
    return 0;
}

/* The mode to open a header or footer in, 0 for none: the kind the last page layout gave or,
 * failing that, a formatted range when a reference named it. */
static uint32_t partMode(const struct Announced* announced, uint32_t which) {
    if (announced->kind[which] == TARN_HEADER_FOOTER_STRING) return kTarnStoredString;
    if (announced->kind[which] == TARN_HEADER_FOOTER_RANGE || announced->referenced[which]) return kTarnFormattedRange;
    return 0;
}

int main(int argc, char** argv) {
    int formatting = argc == 3 && strcmp(argv[1], "--formatting") == 0;
    if (argc != 2 + formatting) {
        fprintf(stderr, "usage: text_host [--formatting] DOCUMENT\n");
        return 2;
    }
    const char* document = argv[1 + formatting];
#ifdef _WIN32
    /* The text's own bytes: no carriage return before each line feed, as on every system. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    /* The library loaded must be the one this host was built for. */
    if (strcmp(tarnVersion(), TARN_VERSION_STRING) != 0) {
        fprintf(stderr, "text_host: the reader is version %s, this host was built for %s\n", tarnVersion(), TARN_VERSION_STRING);
        return 1;
    }

    /* The words of the services table not named here are the host framework's; zero. */
    struct TextHost host = {
        .services = {.loadLibrary = &loadStorageLibrary,
                     .getEntry = &storageEntry,
                     .releaseLibrary = &releaseStorageLibrary,
                     .allocator = {.alloc = &allocateBlock, .free = &freeBlock}},
        .fontsRegistered = 0};
    struct ReaderInterface reader;
    tarnGetReaderInterface(&reader);
    uint32_t status = 0;
    void* const context = reader.allocateContext((TarnWord)&host, &answerReader, &status, &host.services, 0);
    if (!context) {
        fprintf(stderr, "text_host: the reader gave no context\n");
        return 1;
    }

    struct Output out;
    struct TextRun run;
    struct Announced announced;
    memset(&out, 0, sizeof out);
    memset(&run, 0, sizeof run);
    memset(&announced, 0, sizeof announced);
    announced.kind[kTarnHeader] = announced.kind[kTarnFooter] = TARN_HEADER_FOOTER_NONE;
    struct StreamReading reading = {&out, &run, &announced, formatting};

    /* documentSource: the document's path in UTF-8. */
    int ok = reader.initDoc(context, 0, 0, document) == kTarnOk && readStream(&reader, context, &reading);
    /* Why the reader failed, asked right after the call that failed (the next call forgets it). */
    uint32_t reason = ok ? kTarnFailureNone : tarnLastFailure(context);
    /* Then the header and the footer, each read to its first 100 percent and closed. */
    reading.announced = NULL;
    for (uint32_t which = kTarnHeader; ok && which <= kTarnFooter; ++which) {
        const uint32_t mode = partMode(&announced, which);
        if (mode == 0) continue;
        if (reading.formatting) fprintf(stderr, "-- %s\n", which == kTarnHeader ? "header" : "footer");
        beginBlock(&out);
        ok = reader.openStream(context, which, mode) == kTarnOk && readStream(&reader, context, &reading);
        if (!ok) reason = tarnLastFailure(context);
        if (reader.closeStream(context, which) != kTarnOk) {
            if (ok) reason = tarnLastFailure(context);
            ok = 0;
        }
        endBlock(&out);
    }
    reader.freeContext(context);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "text_host: the text cannot be written\n");
        return 1;
    }
    if (!ok) {
        /* No reason when the reader's calls succeeded and the host found the tokens broken. */
        if (reason != kTarnFailureNone)
            fprintf(stderr, "text_host: %s: the reader cannot read it: %s\n", document, tarnFailureText(reason));
        else
            fprintf(stderr, "text_host: %s: the reader cannot read it\n", document);
        return 1;
    }
    return 0;
}

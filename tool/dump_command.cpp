// SPDX-License-Identifier: MIT
// tarn dump: the token stream of a document as a person reads it, or its exact bytes.
//
// The readable form is a run of sections, each opened by a line "== NAME ...": first "main",
// the document's main stream fill by fill, then "fonts", the faces the reader registered with
// the host. Sections of their own for the header and footer sub-streams ("== header",
// "== footer") and for embedded objects go between the two; printStreamSection serves any
// stream read fill by fill.
#include <charconv>
#include <optional>
#include <utility>

#include "tool/command_options.h"
#include "tool/commands.h"
#include "host/document_session.h"
#include "host/token_stream.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using host::Conversion;
using host::ConversionOptions;
using host::decodeTokens;
using host::DocumentSession;
using host::escapeText;
using host::Failure;
using host::failureText;
using host::FillRecord;
using host::ObjectRead;
using host::RegisteredFont;
using host::SubStreamRead;
using host::Token;
using host::TokenTag;

namespace {

const char kUsage[] = "usage: tarn dump [--raw [--part main|header|footer]] [--capacity N] [--early-parts] [FILE]";

const char kHelp[] =
    "\n\nConverts FILE ('-' or none: standard input) with the reader and prints its token stream, one token per line with its\n"
    "fields decoded, each fill headed by its result, byte count and percentage. The header and\n"
    "the footer follow as sections of their own when the document announces them, then every\n"
    "embedded object with its size as read through the object callbacks, then the fonts the\n"
    "reader registered with the host.\n"
    "\nOptions:\n"
    "  --raw          write the exact bytes of the main stream's fills, one after the other,\n"
    "                 to standard output and nothing else, each fill as it is made\n"
    "  --part P       with --raw: the stream to write, main (the default), header or footer\n"
    "  --capacity N   give the reader a buffer of N bytes for each fill: 0 (the default) asks\n"
    "                 for the reader's own size, otherwise at least 4096\n"
    "  --early-parts  read the header and the footer as soon as the main stream announces\n"
    "                 them, as a host that does not wait for the main text would; while the\n"
    "                 reader refuses (it has not passed the part yet) it is asked again after\n"
    "                 each fill. The streams are the same as without the option\n"
    "  --help         this text\n"
    "\nExit codes: 0 success, 1 a file that cannot be read, a token stream that breaks the\n"
    "token layouts or output that cannot be written, 2 bad usage.\n";

// The tool allocates the whole buffer for every fill; a larger capacity than this is refused as
// a mistake rather than tried. 64 MiB is far beyond the worst case of one fill.
constexpr uint64_t kMaxCapacity = uint64_t{64} << 20;

enum class Part { kMain, kHeader, kFooter };

struct DumpRequest {
    std::string path;
    bool raw = false;
    Part part = Part::kMain;
    bool partGiven = false;
    ConversionOptions options;
};

bool parseCapacity(const std::string& word, uint32_t* capacity) {
    uint64_t value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || stop != end || value > kMaxCapacity) return false;
    if (value != 0 && value < kTarnMinimumBufferCapacity) return false;
    *capacity = static_cast<uint32_t>(value);
    return true;
}

// The exit code for help or bad usage, or -1 with the request filled in.
int parseArgs(const CommandArgs& args, DumpRequest* request, std::ostream& out, std::ostream& err) {
    const std::vector<OptionRule> rules = {
        flagOption("--raw", &request->raw),
        flagOption("--early-parts", &request->options.readPartsEarly),
        {"--part", nullptr, true,
         [request](const std::string& value, std::string* problem) {
             if (value == "main") request->part = Part::kMain;
             else if (value == "header") request->part = Part::kHeader;
             else if (value == "footer") request->part = Part::kFooter;
             else {
                 *problem = "--part wants main, header or footer";
                 return false;
             }
             request->partGiven = true;
             return true;
         }},
        {"--capacity", nullptr, true,
         [request](const std::string& value, std::string* problem) {
             if (parseCapacity(value, &request->options.bufferCapacity)) return true;
             *problem = "--capacity wants 0 or a number of bytes from " + std::to_string(kTarnMinimumBufferCapacity) +
                        " to " + std::to_string(kMaxCapacity);
             return false;
         }},
    };
    const int code = parseSingleFileCommand(args, rules, "dump", kUsage, kHelp, out, err, &request->path);
    if (code >= 0) return code;
    if (request->path.empty())  // an empty word as FILE
        return finishCommandLine(CommandLine::kBadUsage, "dump", "FILE is missing", kUsage, kHelp, out, err);
    if (request->partGiven && !request->raw)
        return finishCommandLine(CommandLine::kBadUsage, "dump", "--part goes with --raw", kUsage, kHelp, out, err);
    return -1;
}

uint64_t totalBytes(const std::vector<FillRecord>& fills) {
    uint64_t total = 0;
    for (const FillRecord& fill : fills) total += fill.bytes.size();
    return total;
}

// Prints one stream of the document fill by fill; false and *problem at the first fill whose
// bytes break the token layouts (what came before it is printed). Token offsets count from the
// start of the stream, as in the bytes --raw writes. Every stream starts in single-byte text,
// until a TokTextEncoding switches it to two-byte text.
bool printStreamSection(std::ostream& out, const std::string& title, const std::vector<FillRecord>& fills,
                        std::string* problem) {
    out << "== " << title << ": " << fills.size() << (fills.size() == 1 ? " fill, " : " fills, ") << totalBytes(fills)
        << " bytes\n";
    bool twoByteText = false;
    size_t streamOffset = 0;
    for (size_t i = 0; i < fills.size(); ++i) {
        const FillRecord& fill = fills[i];
        const std::string fillName = "fill " + std::to_string(i + 1);
        out << "-- " << fillName << ": result " << fill.result << ", " << fill.byteCount << " bytes, " << fill.percent
            << "%\n";
        if (fill.byteCount != fill.bytes.size()) {
            *problem = fillName + " reports " + std::to_string(fill.byteCount) + " bytes, more than the " +
                       std::to_string(fill.bytes.size()) + " of its buffer";
            return false;
        }
        std::string error;
        const std::vector<Token> tokens = decodeTokens(fill.bytes, &error, streamOffset);
        for (const Token& token : tokens) {
            out << "  @" << token.offset << " " << describeToken(token, twoByteText) << "\n";
            if (token.tag == TokenTag::kTextEncoding) twoByteText = true;
        }
        if (!error.empty()) {
            *problem = "malformed token stream in " + fillName + ": " + error;
            return false;
        }
        streamOffset += fill.bytes.size();
    }
    return true;
}

// The face name of a registered font: bytes 28 to 59 of its descriptor, up to the first NUL (or
// all 32 when the reader left none).
std::string faceName(const FontDescriptor& descriptor) {
    std::vector<uint8_t> name;
    for (char c : descriptor.faceName) {
        if (c == '\0') break;
        name.push_back(static_cast<uint8_t>(c));
    }
    return escapeText(name, false);
}

void printFontSection(std::ostream& out, const std::vector<RegisteredFont>& fonts) {
    out << "== fonts: " << fonts.size() << " registered\n";
    for (size_t i = 0; i < fonts.size(); ++i)
        out << "  " << i << " \"" << faceName(fonts[i].descriptor) << "\" id " << fonts[i].id << "\n";
}

const char* modeName(uint32_t mode) { return mode == kTarnStoredString ? "stored string" : "formatted range"; }

void printObjectSection(std::ostream& out, const std::vector<ObjectRead>& objects) {
    out << "== objects: " << objects.size() << "\n";
    for (const ObjectRead& object : objects) {
        out << "  object " << object.name << ": ";
        if (!object.opened) out << "cannot be opened\n";
        else out << object.size << " bytes" << (object.readFailed ? ", then a read failed" : "") << "\n";
    }
}

void writeFill(std::ostream& out, const FillRecord& fill) {
    out.write(reinterpret_cast<const char*>(fill.bytes.data()), static_cast<std::streamsize>(fill.bytes.size()));
}

void writeRawStream(std::ostream& out, const std::vector<FillRecord>& fills) {
    for (const FillRecord& fill : fills) writeFill(out, fill);
}

}  // namespace

int runDumpCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    DumpRequest request;
    if (const int code = parseArgs(args, &request, out, err); code >= 0) return code;
    std::string problem;
    DocumentOperand document(request.path);
    const std::string& path = document.name();
    if (!document.prepare(&problem)) {
        err << "tarn: " << path << ": " << problem << "\n";
        return kExitBadInput;
    }
    DocumentSession session;
    request.options.readObjects = !request.raw;
    // --raw keeps no main fill: the main stream is written fill by fill as the reader makes it,
    // so that the tool's memory does not grow with the document. A document that fails part-way
    // has the fills before the failure on standard output, and the failure on standard error.
    // The header and footer are read after the main text and are small; --part writes them
    // from the conversion as before.
    if (request.raw) {
        request.options.keepMainFills = false;
        if (request.part == Part::kMain) request.options.onMainFill = [&out](const FillRecord& fill) { writeFill(out, fill); };
    }
    if (Failure failure; !session.convert(document.path(), &failure, request.options)) {
        out.flush();
        err << "tarn: " << path << ": " << failureText(failure) << "\n";
        return kExitBadInput;
    }
    const Conversion& conversion = session.conversion();
    const std::vector<FillRecord>& fills = conversion.fills;
    if (request.raw) {
        const std::optional<SubStreamRead>* part = request.part == Part::kHeader   ? &conversion.header
                                                   : request.part == Part::kFooter ? &conversion.footer
                                                                                   : nullptr;
        if (part && !*part) {
            err << "tarn: " << path << ": the document announces no " << (request.part == Part::kHeader ? "header" : "footer")
                << "\n";
            return kExitBadInput;
        }
        writeRawStream(out, part ? (**part).fills : std::vector<FillRecord>{});
        return finishWriting(out, err, "tarn: " + path, "token stream");
    }
    bool readable = printStreamSection(out, "main", fills, &problem);
    for (const auto& [title, part] : {std::pair{"header", &conversion.header}, std::pair{"footer", &conversion.footer}}) {
        if (!readable || !*part) continue;
        readable = printStreamSection(out, std::string(title) + " (" + modeName((**part).mode) + ")", (**part).fills, &problem);
    }
    if (!readable) {
        out.flush();
        err << "tarn: " << path << ": " << problem << "\n";
        return kExitBadInput;
    }
    printObjectSection(out, conversion.objects);
    printFontSection(out, session.host().fonts());
    return finishWriting(out, err, "tarn: " + path, "token stream");
}

}  // namespace tarn::tool

// SPDX-License-Identifier: MIT
#include "tests/support/converter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tarn::testing {

namespace fs = std::filesystem;

// Gives the converter tests scratch files, in-process subcommand runs and documents to convert. A
// test makes a directory, writes its input there, runs a subcommand through a function pointer and
// compares the exit code and the two captured outputs. The byte-vector form of writing goes
// through the string-view form, and the failing command lines go through the same runner as single
// ones. Files are handled in binary, so the bytes compared are the bytes stored. The name counter
// of the directories is shared by the whole process.
TemporaryDirectory::TemporaryDirectory() {
    static std::atomic<uint64_t> counter{0};
    // Drawn once per process. The multiplication copies the first 32-bit value into both halves
    // and the XOR changes the low half: draws 1 and 3 give 0x100000001 ^ 3 = 0x100000002.
    static const uint64_t processTag = std::random_device{}() * 0x100000001ull ^ std::random_device{}();
    for (int attempt = 0; attempt < 64; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("tarn-conv-" + std::to_string(processTag) + "-" +
                                                                std::to_string(counter.fetch_add(1)));
        // False means the directory was already there, so the next attempt takes the next counter
        // value. Other errors throw from this overload and end the loop at once.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TemporaryDirectory::~TemporaryDirectory() {
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

CommandResult runCommand(CommandFunction command, const tool::CommandArgs& args) {
    std::ostringstream out, err;
    CommandResult result;
    result.code = command(args, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

void expectFailures(CommandFunction command, const std::vector<FailingCommandLine>& cases) {
    for (const FailingCommandLine& c : cases) {
        // The checks below do not stop the loop, so the trace is what ties a failure to its case.
        SCOPED_TRACE(c.name);
        const CommandResult result = runCommand(command, c.args);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.errorPart), std::string::npos) << result.err;
        if (c.code == tool::kExitBadInput) {
            // Counts newlines: "bad file\n" passes, while a second line ending in a newline makes
            // the count 2.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeWholeFile(const fs::path& path, std::string_view bytes) {
    // A bare file name has an empty parent path, and there is no directory to make for it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here as well, because the stream keeps its failure state through the
    // write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string collapseWhiteSpace(std::string_view text) {
    std::string out;
    bool pendingSpace = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // A space is only noted here and written before the next visible character, so white
            // space at the end is never written. At the start out is still empty and nothing is
            // noted. " a \n b " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += c;
    }
    return out;
}

convert::DocumentContent contentFromTokens(const std::vector<uint8_t>& main, const std::vector<std::string>& faces,
                                        const std::vector<uint8_t>* header, const std::vector<uint8_t>* footer) {
    convert::DocumentContent content;
    std::string problem;
    convert::StreamContent mainText;
    // The main text is decoded first because its survey tells whether the header and footer are
    // read as two-byte text. A failed decode is recorded as a test failure, and the function still
    // returns a content.
    EXPECT_TRUE(convert::decodeStreamContent(main, false, &mainText, &problem)) << problem;
    content.main = convert::MainText(std::move(mainText));
    const std::pair<const std::vector<uint8_t>*, std::optional<convert::StreamContent>*> parts[] = {
        {header, &content.header}, {footer, &content.footer}};
    for (const auto& [bytes, part] : parts) {
        // A null pointer leaves the part unset; an empty vector is still decoded and sets it.
        if (!bytes) continue;
        convert::StreamContent stream;
        EXPECT_TRUE(convert::decodeStreamContent(*bytes, content.main.survey().twoByteText, &stream, &problem)) << problem;
        *part = std::move(stream);
    }
    for (const std::string& face : faces) content.fontFaces.emplace_back(face.begin(), face.end());
    return content;
}

// The paragraph records are passed with explicit lengths because some hold zero bytes, which would
// cut a plain C string short. Their 16-bit values are little-endian: E0 10 is 0x10E0 = 4320, and
// A0 05 is 0x05A0 = 1440.
DocumentBuilder formattedDocument() {
    const CharProps plain{.font = 0, .halfPoints = 24};
    const CharProps heading{.font = 1, .halfPoints = 36};
    DocumentBuilder document(Variant::FE04);
    document.text("Plain bold red italic under strike\r\n")  // 0 to 35
        .text("Centred title\r\n")                           // 36 to 50
        .text("L\tC\tR\r\n")                                 // 51 to 57
        .text("Indented, page \x02.\r\n")                     // 58 to 75
        .font(0, "Times New Roman")
        .font(1, "Arial");
    // Each entry starts a run that lasts until the next one: bold covers 6 to 9 and plain resumes
    // at the space at 10. The offsets are counted by hand, so a change to the text above must
    // shift every later entry here and in the paragraph runs.
    const std::pair<uint32_t, CharProps> runs[] = {
        {0, plain},
        {6, {.bold = true}},
        {10, plain},
        {11, {.colorIndex = 6}},
        {14, plain},
        {15, {.italic = true}},
        {21, plain},
        {22, {.underline = true}},
        {27, plain},
        {28, {.strikeout = true}},
        {34, plain},
        {36, heading},
        {51, plain},
    };
    for (const auto& [offset, props] : runs) document.charRun(offset, props);
    // Opcode 5: alignment (1, centred); 15: a tab-stop change list (nothing deleted, two stops
    // added at 4320 and 8640, types centred and right); 18, 20, 22: left indent, first-line
    // indent, space before.
    document.paraRunWithoutRecord(0)
        .paraRun(36, std::string_view("\x05\x01", 2))
        .paraRun(51, std::string_view("\x0F\x08\x00\x02\xE0\x10\xC0\x21\x01\x02", 10))
        .paraRun(58, std::string_view("\x12\xA0\x05\x14\x68\x01\x16\xF0\x00", 9));
    return document;
}

}  // namespace tarn::testing

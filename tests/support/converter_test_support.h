// SPDX-License-Identifier: MIT
// What the tests of tarn text, tarn html and tarn convert share: a scratch directory, running a
// subcommand in the process, files read and written whole, and token streams written by hand
// turned into a document's content.
#ifndef TARN_TESTS_HOST_CONVERTER_TEST_SUPPORT_H
#define TARN_TESTS_HOST_CONVERTER_TEST_SUPPORT_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tool/commands.h"
#include "convert/document_content.h"
#include "testkit/document_builder.h"

namespace tarn::testing {

// A directory of its own under the system's temporary directory, removed with all it holds when
// the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int code = -1;
    std::string out;
    std::string err;
};

using CommandFunction = int (*)(const tool::CommandArgs&, std::ostream&, std::ostream&);
CommandResult runCommand(CommandFunction command, const tool::CommandArgs& args);

// A command line that must fail: its exit code and a part of what it says on standard error,
// with nothing on standard output.
struct FailingCommandLine {
    const char* name;
    tool::CommandArgs args;
    int code;
    std::string errorPart;
};
// Runs each; the lines that fail for an unreadable file (code 1) say exactly one line.
void expectFailures(CommandFunction command, const std::vector<FailingCommandLine>& cases);

std::string readWholeFile(const std::filesystem::path& path);
// Writes the bytes, making the directories above the file.
void writeWholeFile(const std::filesystem::path& path, std::string_view bytes);
void writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Every run of white space as one space, none at either end.
std::string collapseWhiteSpace(std::string_view text);

// A document whose main text (and header and footer, when given) are the token bytes given,
// and whose fonts have these face names.
convert::DocumentContent contentFromTokens(const std::vector<uint8_t>& main, const std::vector<std::string>& faces = {},
                                        const std::vector<uint8_t>* header = nullptr,
                                        const std::vector<uint8_t>* footer = nullptr);

// An FE04 document with formatting of every kind the converters show: bold, red, italic,
// underlined and struck-through words, two fonts and sizes, a centred paragraph, a paragraph
// with a centred and a right stop (3 and 6 inches) and tabs to them, an indented one.
DocumentBuilder formattedDocument();

}  // namespace tarn::testing

#endif

// SPDX-License-Identifier: MIT
// The subcommands of tarn. Each takes the words after its name and returns the exit code:
// 0 success, 1 a document or file that cannot be read (one line on err naming it and the
// problem), 2 bad usage.
#ifndef TARN_TOOL_COMMANDS_H
#define TARN_TOOL_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace tarn::tool {

enum ExitCode { kExitOk = 0, kExitBadInput = 1, kExitUsage = 2 };

using CommandArgs = std::vector<std::string>;

int runDumpCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runObjectCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runCfbCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runTextCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runHtmlCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runRtfCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runMarkdownCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runDocxCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runOdtCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runConvertCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
#ifdef TARN_WITH_PAGES
// tarn pdf and tarn png, in a build with the layout (page_commands.cpp).
int runPdfCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int runPngCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
// tarn thumbnail, the file managers' preview (thumbnail_command.cpp).
int runThumbnailCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
#endif
// Puts the formats the build draws pages in (PDF, PNG) into the table of output formats, where
// the build has them; nothing otherwise. main() calls it before any command runs.
void installDrawnFormats();

}  // namespace tarn::tool

#endif

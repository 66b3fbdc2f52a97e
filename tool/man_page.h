// SPDX-License-Identifier: MIT
// tarn's manual page, made from the very texts that `tarn --help` and `tarn COMMAND --help`
// print, so that the page and the help never disagree and a new subcommand appears in both.
//
// The help texts keep one layout, and the page is made from it:
//   - a first block of "usage: " lines; a line indented under it continues the usage, and
//     " | tarn " separates two ways of calling (each gets its own line on the page);
//   - then blocks separated by blank lines. Inside a block a line indented by exactly two
//     spaces starts an item: its term (up to a tab or two spaces) and its description; a line
//     indented further continues the item. A line ending in ':' right before an item is a
//     heading ("Options:"). Every other line is prose, and consecutive prose lines make one
//     paragraph.
#ifndef TARN_TOOL_MAN_PAGE_H
#define TARN_TOOL_MAN_PAGE_H

#include <string>
#include <vector>

namespace tarn::tool {

// One subcommand as the help presents it.
struct CommandHelp {
    std::string name;  // "dump"
    std::string text;  // what `tarn NAME --help` prints
};

// A recipe for the EXAMPLES section: what it does, in a sentence, and the command lines.
struct ManExample {
    std::string what;                   // "A folder to HTML pages, with a report:"
    std::vector<std::string> commands;  // each shown as typed
};

// The page in roff with the man macros, section 1. `toolHelp` is what `tarn --help` prints: its
// first paragraph gives the NAME line, its "Exit codes:" paragraph the EXIT STATUS section and
// the rest the DESCRIPTION; each command gets a subsection of COMMANDS, in the order given.
// EXAMPLES and SEE ALSO ("find(1)": name and section) follow EXIT STATUS when given.
std::string formatManPage(const std::string& toolHelp, const std::vector<CommandHelp>& commands,
                          const std::string& version, const std::vector<ManExample>& examples = {},
                          const std::vector<std::string>& seeAlso = {});

}  // namespace tarn::tool

#endif

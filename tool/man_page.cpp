// SPDX-License-Identifier: MIT
#include "tool/man_page.h"

#include <cctype>
#include <sstream>

namespace tarn::tool {

namespace {

const char kUsagePrefix[] = "usage: ";
const char kExitCodesPrefix[] = "Exit codes:";
const char kAlternativeSeparator[] = " | tarn ";

enum class BlockKind { kProse, kHeading, kItem };

struct HelpBlock {
    BlockKind kind;
    std::string term;                // an item's term
    std::vector<std::string> lines;  // the prose, the heading, or the item's description
};

struct ParsedHelp {
    // Each way of calling, as its lines: the first without "usage: ", the ones continuing it
    // with their indentation under the first.
    std::vector<std::vector<std::string>> usages;
    std::vector<HelpBlock> blocks;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t indentOf(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "tarn cfb ls FILE | tarn cfb cat FILE PATH" on one line is two ways of calling.
void addUsageLine(ParsedHelp& help, const std::string& line, bool continues) {
    size_t from = 0;
    for (;;) {
        const size_t bar = line.find(kAlternativeSeparator, from);
        const std::string part = line.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (continues && !help.usages.empty()) help.usages.back().push_back(part);
        else help.usages.push_back({part});
        if (bar == std::string::npos) return;
        from = bar + 3;  // keep "tarn ..."
        continues = false;
    }
}

HelpBlock itemBlock(const std::string& line) {
    const std::string body = line.substr(2);
    const size_t tab = body.find('\t');
    const size_t spaces = body.find("  ");
    const size_t end = tab < spaces ? tab : spaces;
    HelpBlock item{BlockKind::kItem, trimmed(body.substr(0, end)), {}};
    if (end != std::string::npos) {
        const std::string description = trimmed(body.substr(end));
        if (!description.empty()) item.lines.push_back(description);
    }
    return item;
}

ParsedHelp parseHelp(const std::string& text) {
    ParsedHelp help;
    const std::vector<std::string> lines = splitLines(text);
    size_t i = 0;
    if (i < lines.size() && startsWith(lines[i], kUsagePrefix)) {
        addUsageLine(help, lines[i++].substr(sizeof kUsagePrefix - 1), false);
        const size_t under = sizeof kUsagePrefix - 1;
        for (; i < lines.size() && !trimmed(lines[i]).empty() && indentOf(lines[i]) > 0; ++i)
            addUsageLine(help, lines[i].substr(indentOf(lines[i]) < under ? indentOf(lines[i]) : under), true);
    }
    bool paragraphOpen = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t indent = indentOf(line);
        const bool nextIsItem = i + 1 < lines.size() && indentOf(lines[i + 1]) == 2;
        if (trimmed(line).empty()) {
            paragraphOpen = false;
        } else if (indent == 2) {
            help.blocks.push_back(itemBlock(line));
            paragraphOpen = false;
        } else if (indent > 2 && !help.blocks.empty() && help.blocks.back().kind == BlockKind::kItem &&
                   !paragraphOpen) {
            help.blocks.back().lines.push_back(trimmed(line));
        } else if (indent == 0 && line.back() == ':' && nextIsItem) {
            help.blocks.push_back({BlockKind::kHeading, {}, {line}});
            paragraphOpen = false;
        } else if (paragraphOpen) {
            help.blocks.back().lines.push_back(trimmed(line));
        } else {
            help.blocks.push_back({BlockKind::kProse, {}, {trimmed(line)}});
            paragraphOpen = true;
        }
    }
    return help;
}

// roff reads a backslash as an escape and a '.' or '\'' at the start of a line as a request.
// The '-' of an option ("--raw", "-j", every one of "--files-from") and a lone '-' are written
// \- so that they print as the minus a reader types, while "word-processor" keeps its hyphen.
std::string escaped(const std::string& text) {
    std::string out;
    bool inOption = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '-') {
            inOption = inOption || i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
            out += inOption ? "\\-" : "-";
            continue;
        }
        if (!std::isalnum(c) && c != '_') inOption = false;
        if (c == '\\') out += "\\e";
        else out += static_cast<char>(c);
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// An item's term: the first word (a command or an option) and every option in bold, the
// values they take in italics: "-j, --jobs N".
std::string formattedTerm(const std::string& term) {
    std::istringstream words(term);
    std::string out;
    bool first = true;
    for (std::string word; words >> word; first = false) {
        std::string suffix;
        if (word.size() > 1 && word.back() == ',') {
            suffix = ",";
            word.pop_back();
        }
        const char* font = first || word[0] == '-' ? "\\fB" : "\\fI";
        out += (first ? "" : " ") + std::string(font) + escaped(word) + "\\fR" + suffix;
    }
    return out;
}

// Where the first `count` words of a line end (npos when it has no more).
size_t endOfWords(const std::string& line, size_t count) {
    size_t end = 0;
    for (size_t w = 0; w < count && end != std::string::npos; ++w) end = line.find(' ', w == 0 ? 0 : end + 1);
    return end;
}

// The ways of calling, unfilled so that continuation lines stay under the first; the program
// and command names in bold.
void writeUsageLines(std::ostream& out, const ParsedHelp& help, size_t boldWords) {
    for (const std::vector<std::string>& usage : help.usages) {
        const std::string& first = usage.front();
        const size_t boldEnd = endOfWords(first, boldWords);
        out << "\\fB" << escaped(first.substr(0, boldEnd)) << "\\fR"
            << (boldEnd == std::string::npos ? "" : escaped(first.substr(boldEnd))) << "\n";
        for (size_t n = 1; n < usage.size(); ++n) out << escaped(usage[n]) << "\n";
    }
}

void writeBlock(std::ostream& out, const HelpBlock& block) {
    switch (block.kind) {
        case BlockKind::kProse: out << ".PP\n"; break;
        case BlockKind::kHeading: out << ".PP\n\\fB" << escaped(block.lines.front()) << "\\fR\n"; return;
        case BlockKind::kItem: out << ".TP\n" << formattedTerm(block.term) << "\n"; break;
    }
    for (const std::string& line : block.lines) out << escaped(line) << "\n";
}

bool isExitCodes(const HelpBlock& block) {
    return block.kind == BlockKind::kProse && startsWith(block.lines.front(), kExitCodesPrefix);
}

// The NAME line wants "tarn \- what it does": the first paragraph, lower-cased at its start and
// without its full stop.
std::string nameLine(const ParsedHelp& tool) {
    std::string what;
    for (const HelpBlock& block : tool.blocks) {
        if (block.kind != BlockKind::kProse) continue;
        for (const std::string& line : block.lines) what += (what.empty() ? "" : " ") + line;
        break;
    }
    if (!what.empty() && what.back() == '.') what.pop_back();
    if (!what.empty()) what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
    return "tarn \\- " + escaped(what);
}

// Each recipe: its sentence, then its command lines indented and unfilled, as they are typed.
void writeExamples(std::ostream& out, const std::vector<ManExample>& examples) {
    if (examples.empty()) return;
    out << ".SH EXAMPLES\n";
    for (const ManExample& example : examples) {
        out << ".PP\n" << escaped(example.what) << "\n.PP\n.RS 4\n.nf\n";
        for (const std::string& command : example.commands) out << escaped(command) << "\n";
        out << ".fi\n.RE\n";
    }
}

// "find(1)" as ".BR find (1)", a comma after each but the last.
void writeSeeAlso(std::ostream& out, const std::vector<std::string>& pages) {
    if (pages.empty()) return;
    out << ".SH \"SEE ALSO\"\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string& page = pages[i];
        const size_t open = page.find('(');
        const std::string separator = i + 1 < pages.size() ? "," : "";
        if (open == std::string::npos) out << ".B " << escaped(page) << separator << "\n";
        else out << ".BR " << escaped(page.substr(0, open)) << " " << escaped(page.substr(open)) << separator << "\n";
    }
}

}  // namespace

std::string formatManPage(const std::string& toolHelp, const std::vector<CommandHelp>& commands,
                          const std::string& version, const std::vector<ManExample>& examples,
                          const std::vector<std::string>& seeAlso) {
    const ParsedHelp tool = parseHelp(toolHelp);
    std::ostringstream out;
    // No date in the header: the page of one version is the same file whenever it is built.
    out << ".\\\" Made by tarn --man from the help texts of tarn " << escaped(version) << ".\n"
        << ".TH TARN 1 \"\" \"tarn " << escaped(version) << "\" \"User Commands\"\n"
        << ".SH NAME\n" << nameLine(tool) << "\n"
        << ".SH SYNOPSIS\n.nf\n";
    writeUsageLines(out, tool, 1);
    std::vector<ParsedHelp> parsed;
    for (const CommandHelp& command : commands) {
        parsed.push_back(parseHelp(command.text));
        writeUsageLines(out, parsed.back(), 2);
    }
    out << ".fi\n";

    out << ".SH DESCRIPTION\n";
    bool namedAlready = false;  // the first paragraph is the NAME line
    for (const HelpBlock& block : tool.blocks) {
        if (!namedAlready && block.kind == BlockKind::kProse) {
            namedAlready = true;
            continue;
        }
        if (!isExitCodes(block)) writeBlock(out, block);
    }

    out << ".SH COMMANDS\n";
    for (size_t i = 0; i < commands.size(); ++i) {
        out << ".SS " << escaped(commands[i].name) << "\n";
        if (!parsed[i].usages.empty()) {
            out << ".PP\n.nf\n";
            writeUsageLines(out, parsed[i], 2);
            out << ".fi\n";
        }
        for (const HelpBlock& block : parsed[i].blocks) writeBlock(out, block);
    }

    for (const HelpBlock& block : tool.blocks) {
        if (!isExitCodes(block)) continue;
        out << ".SH \"EXIT STATUS\"\n";
        writeBlock(out, block);
    }
    writeExamples(out, examples);
    writeSeeAlso(out, seeAlso);
    return out.str();
}

}  // namespace tarn::tool

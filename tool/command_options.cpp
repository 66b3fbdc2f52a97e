// SPDX-License-Identifier: MIT
#include "tool/command_options.h"

#include <charconv>
#include <string_view>

namespace tarn::tool {

namespace {

// Compares whole words only; shortening is left to longNamesStartingWith. The pointer points into
// rules, so it holds only while that vector is unchanged. A null shortName is tested first because
// a std::string must not be compared with a null pointer.
const OptionRule* findRule(const std::vector<OptionRule>& rules, const std::string& word) {
    for (const OptionRule& rule : rules)
        if (word == rule.name || (rule.shortName && word == rule.shortName)) return &rule;
    return nullptr;
}

// The long names that begin with word, as getopt_long takes an unambiguous prefix ("--out" for
// "--output"); "--help" is one of them.
std::vector<std::string> longNamesStartingWith(const std::vector<OptionRule>& rules, const std::string& word) {
    std::vector<std::string> names;
    // substr stops at the end of the name, so a word longer than the name never matches:
    // "--outputs" is compared with the whole of "--output" and differs.
    for (const OptionRule& rule : rules)
        if (std::string_view(rule.name).substr(0, word.size()) == word) names.push_back(rule.name);
    // "--help" is in no rule table, so it is added by hand. With a "--header" rule, "--he" then
    // finds two names and is ambiguous, while "--hel" means help.
    if (std::string_view("--help").substr(0, word.size()) == word) names.push_back("--help");
    return names;
}

}  // namespace

OptionRule flagOption(const char* name, bool* target) {
    // The assignment's own value, true, is also the answer that accepts the flag. The rule keeps
    // the bare pointer, so the target must outlive it.
    return {name, nullptr, false, [target](const std::string&, std::string*) { return *target = true; }};
}

OptionRule valueOption(const char* name, std::string* target, const char* what) {
    return {name, nullptr, true, [=](const std::string& value, std::string* problem) {
                *target = value;
                // The target is already overwritten here, so after a refusal it holds the empty
                // value.
                if (value.empty()) *problem = std::string(name) + " wants " + what;
                return !value.empty();
            }};
}

CommandLine parseCommandLine(const CommandArgs& args, const std::vector<OptionRule>& rules,
                             std::vector<std::string>* operands, std::string* problem) {
    // Words are handled left to right and each rule's take runs at once, so a repeated valueOption
    // keeps its last value, and help counts only if no bad word comes before it. On an early
    // return the operands and targets set so far stay as they are.
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands->push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help" || word == "-h") return CommandLine::kHelp;
        const bool longOption = word.rfind("--", 0) == 0;
        // Without '=' this is npos, and the substr below then takes the whole word as the name.
        const size_t equals = longOption ? word.find('=') : std::string::npos;
        std::string name = word.substr(0, equals);
        const OptionRule* rule = findRule(rules, name);
        // The size test keeps "--=x" out: its name is a bare "--", a prefix of every long name.
        if (!rule && longOption && name.size() > 2) {
            const std::vector<std::string> candidates = longNamesStartingWith(rules, name);
            if (candidates.size() > 1) {
                *problem = "option '" + name + "' is ambiguous: " + joinedWithOr(candidates);
                return CommandLine::kBadUsage;
            }
            // This has to come before the findRule below, which would return null for "--help".
            if (candidates.size() == 1 && candidates.front() == "--help") return CommandLine::kHelp;
            if (candidates.size() == 1) {
                rule = findRule(rules, candidates.front());
                // Later messages then show the full name: "--fo=1" gives "--footer takes no
                // value".
                name = rule->name;
            }
        }
        // A short option holds its value in the same word, as in "-j4" and "-oout.txt".
        std::string attached;
        if (!rule && !longOption && word.size() > 2) {
            const OptionRule* shortRule = findRule(rules, word.substr(0, 2));
            // Only a short option that takes a value may have more characters attached, so short
            // flags cannot be run together: "-v0" is an unknown option.
            if (shortRule && shortRule->takesValue) {
                rule = shortRule;
                name = word.substr(0, 2);
                attached = word.substr(2);
            }
        }
        if (!rule) {
            *problem = "unknown option '" + name + "'";
            return CommandLine::kBadUsage;
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!rule->takesValue) {
                *problem = name + " takes no value";
                return CommandLine::kBadUsage;
            }
            // "--out=" gives an empty value here and does not use up the next word; whether empty
            // is allowed is up to the rule.
            value = word.substr(equals + 1);
        } else if (!attached.empty()) {
            value = attached;
        } else if (rule->takesValue) {
            if (i + 1 == args.size()) {
                *problem = name + " wants a value";
                return CommandLine::kBadUsage;
            }
            // The next word is taken whatever it looks like, even with a leading '-', and ++i
            // keeps the loop from reading it again.
            value = args[++i];
        }
        if (!rule->take(value, problem)) return CommandLine::kBadUsage;
    }
    return CommandLine::kRun;
}

int finishCommandLine(CommandLine outcome, const char* command, const std::string& problem, const char* usage,
                      const char* help, std::ostream& out, std::ostream& err) {
    switch (outcome) {
        case CommandLine::kHelp:
            out << usage << help;
            return finishWriting(out, err, "tarn " + std::string(command), "help");
        case CommandLine::kBadUsage:
            err << "tarn " << command << ": " << problem << "\n" << tryHelpLine(std::string("tarn ") + command) << "\n";
            return kExitUsage;
        case CommandLine::kRun: break;
    }
    return -1;
}

std::string joinedWithOr(const std::vector<std::string>& words) {
    std::string joined;
    // For three words the separators are "", ", " and " or ", which gives "a, b or c"; one word
    // stands alone and no words give "".
    for (size_t i = 0; i < words.size(); ++i)
        joined += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return joined;
}

std::string tryHelpLine(const std::string& command) { return "Try '" + command + " --help' for more information."; }

int parseSingleFileCommand(const CommandArgs& args, const std::vector<OptionRule>& rules, const char* command,
                           const char* usage, const char* help, std::ostream& out, std::ostream& err,
                           std::string* file) {
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    // No FILE reads standard input, as cat and pandoc do.
    if (outcome == CommandLine::kRun && files.empty()) files.push_back("-");
    // files cannot be empty here, so any other size means at least two and files[1] exists. The
    // outcome is tested as well because help or a bad option may leave any number of operands.
    if (outcome == CommandLine::kRun && files.size() != 1) {
        problem = "one FILE only, '" + files[1] + "' is a second";
        outcome = CommandLine::kBadUsage;
    }
    const int code = finishCommandLine(outcome, command, problem, usage, help, out, err);
    // *file is set only when the command is to go on; after help or bad usage it keeps its old
    // value.
    if (code < 0) *file = files.front();
    return code;
}

int writeResult(std::ostream& out, std::ostream& err, const std::string& file, const std::string& bytes,
                const char* what) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return finishWriting(out, err, "tarn: " + file, what);
}

int finishWriting(std::ostream& out, std::ostream& err, const std::string& prefix, const char* what) {
    // Buffered bytes may fail only when they are pushed out, so the stream's state is read after
    // the flush.
    out.flush();
    if (out) return kExitOk;
    err << prefix << ": cannot write the " << what << " to standard output\n";
    return kExitBadInput;
}

bool parseCount(const std::string& word, unsigned most, unsigned* count) {
    unsigned value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, ec] = std::from_chars(word.data(), end, value);
    // from_chars accepts no blank or sign, reports a number too large for unsigned in ec, and
    // stops at the first non-digit, so "4x" fails on stop != end. *count is written only on
    // success, which lets a caller pass a variable that already holds its default.
    if (word.empty() || ec != std::errc() || stop != end || value == 0 || value > most) return false;
    *count = value;
    return true;
}

}  // namespace tarn::tool

// SPDX-License-Identifier: MIT
#include "tool/command_options.h"

#include <charconv>

namespace tarn::tool {

namespace {

const OptionRule* findRule(const std::vector<OptionRule>& rules, const std::string& word) {
    for (const OptionRule& rule : rules)
        if (word == rule.name || (rule.shortName && word == rule.shortName)) return &rule;
    return nullptr;
}

}  // namespace

OptionRule flagOption(const char* name, bool* target) {
    return {name, nullptr, false, [target](const std::string&, std::string*) { return *target = true; }};
}

OptionRule valueOption(const char* name, std::string* target, const char* what) {
    return {name, nullptr, true, [=](const std::string& value, std::string* problem) {
                *target = value;
                if (value.empty()) *problem = std::string(name) + " wants " + what;
                return !value.empty();
            }};
}

CommandLine parseCommandLine(const CommandArgs& args, const std::vector<OptionRule>& rules,
                             std::vector<std::string>* operands, std::string* problem) {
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
        const size_t equals = longOption ? word.find('=') : std::string::npos;
        std::string name = word.substr(0, equals);
        const OptionRule* rule = findRule(rules, name);
        // A short option holds its value in the same word, as in "-j4" and "-oout.txt".
        std::string attached;
        if (!rule && !longOption && word.size() > 2) {
            const OptionRule* shortRule = findRule(rules, word.substr(0, 2));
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
            value = word.substr(equals + 1);
        } else if (!attached.empty()) {
            value = attached;
        } else if (rule->takesValue) {
            if (i + 1 == args.size()) {
                *problem = name + " wants a value";
                return CommandLine::kBadUsage;
            }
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
        case CommandLine::kBadUsage: err << "tarn " << command << ": " << problem << "\n" << usage << "\n"; return kExitUsage;
        case CommandLine::kRun: break;
    }
    return -1;
}

int parseSingleFileCommand(const CommandArgs& args, const std::vector<OptionRule>& rules, const char* command,
                           const char* usage, const char* help, std::ostream& out, std::ostream& err,
                           std::string* file) {
    std::vector<std::string> files;
    std::string problem;
    CommandLine outcome = parseCommandLine(args, rules, &files, &problem);
    if (outcome == CommandLine::kRun && files.size() != 1) {
        problem = files.empty() ? "FILE is missing" : "one FILE only, '" + files[1] + "' is a second";
        outcome = CommandLine::kBadUsage;
    }
    const int code = finishCommandLine(outcome, command, problem, usage, help, out, err);
    if (code < 0) *file = files.front();
    return code;
}

int writeResult(std::ostream& out, std::ostream& err, const std::string& file, const std::string& bytes,
                const char* what) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return finishWriting(out, err, "tarn: " + file, what);
}

int finishWriting(std::ostream& out, std::ostream& err, const std::string& prefix, const char* what) {
    out.flush();
    if (out) return kExitOk;
    err << prefix << ": cannot write the " << what << " to standard output\n";
    return kExitBadInput;
}

bool parseCount(const std::string& word, unsigned most, unsigned* count) {
    unsigned value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, ec] = std::from_chars(word.data(), end, value);
    if (word.empty() || ec != std::errc() || stop != end || value == 0 || value > most) return false;
    *count = value;
    return true;
}

}  // namespace tarn::tool

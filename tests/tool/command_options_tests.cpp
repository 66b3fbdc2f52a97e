// SPDX-License-Identifier: MIT
// The words of a subcommand as coreutils and pandoc read them: the ways of giving a value, "--"
// ending the options, a lone "-" as an operand.
#include <gtest/gtest.h>

#include "tool/command_options.h"

namespace tarn::testing {
namespace {

using tool::CommandLine;

// Parses short argument lists against a small option table and checks what comes out. A helper
// builds the table anew for each call: callbacks store the two options that take values, a flag
// sets a bool, and the parser fills in the operands and, on bad usage, the problem. All of it
// returns in one struct, so a test can check the outcome together with its values.
struct Parsed {
    CommandLine outcome;
    std::string jobs;
    std::string output;
    bool header = false;
    std::vector<std::string> operands;
    std::string problem;
};

Parsed parse(const tool::CommandArgs& args) {
    Parsed parsed{};
    // The rules hold references and a pointer into parsed, so they must not outlive this call. A
    // callback that returns true accepts the value; neither of these refuses one.
    const std::vector<tool::OptionRule> rules = {
        {"--jobs", "-j", true,
         [&](const std::string& value, std::string*) {
             parsed.jobs = value;
             return true;
         }},
        {"--output", "-o", true,
         [&](const std::string& value, std::string*) {
             parsed.output = value;
             return true;
         }},
        tool::flagOption("--header", &parsed.header),
    };
    parsed.outcome = tool::parseCommandLine(args, rules, &parsed.operands, &parsed.problem);
    return parsed;
}

TEST(CommandOptionsTest, AValueComesInItsOwnWordAfterAnEqualsSignOrRightAfterAShortName) {
    // In the last spelling the operand comes first: an option is still recognised after it.
    const tool::CommandArgs spellings[] = {
        {"-j4", "a"}, {"-j", "4", "a"}, {"--jobs=4", "a"}, {"--jobs", "4", "a"}, {"a", "-j4"},
    };
    for (const tool::CommandArgs& args : spellings) {
        SCOPED_TRACE(args.front());
        const Parsed parsed = parse(args);
        EXPECT_EQ(parsed.outcome, CommandLine::kRun) << parsed.problem;
        EXPECT_EQ(parsed.jobs, "4");
        EXPECT_EQ(parsed.operands, std::vector<std::string>{"a"});
    }
    // The attached value is the whole rest of the word, whatever it holds.
    EXPECT_EQ(parse({"-o-", "a"}).output, "-");
    EXPECT_EQ(parse({"-o--x=y", "a"}).output, "--x=y");
    EXPECT_EQ(parse({"-o", "-", "a"}).output, "-");
}

TEST(CommandOptionsTest, DoubleDashEndsTheOptionsAndALoneDashIsAnOperand) {
    // Only the first "--" is dropped. The one at the end comes after it and stays an operand, as
    // do -j4, which sets no jobs, and --help, which asks for nothing.
    const Parsed ended = parse({"--header", "--", "-j4", "--help", "-", "--"});
    EXPECT_EQ(ended.outcome, CommandLine::kRun) << ended.problem;
    EXPECT_TRUE(ended.header);
    EXPECT_EQ(ended.jobs, "");
    EXPECT_EQ(ended.operands, (std::vector<std::string>{"-j4", "--help", "-", "--"}));

    const Parsed dash = parse({"-", "--header", "-"});
    EXPECT_EQ(dash.outcome, CommandLine::kRun);
    EXPECT_EQ(dash.operands, (std::vector<std::string>{"-", "-"}));
}

TEST(CommandOptionsTest, WordsThatAreNoOptionOfTheTableAreBadUsage) {
    struct Case {
        tool::CommandArgs args;
        const char* problem;
    };
    // A long name needs "=" or a word of its own for its value, so --jobs4 is an unknown name, not
    // --jobs with 4. The problem quotes the word as given: -x4, not -x.
    const Case cases[] = {
        {{"-x"}, "unknown option '-x'"},
        {{"-x4"}, "unknown option '-x4'"},
        {{"--jobs4"}, "unknown option '--jobs4'"},
        {{"-j"}, "-j wants a value"},
        {{"--header=yes"}, "--header takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.outcome, CommandLine::kBadUsage);
        EXPECT_EQ(parsed.problem, c.problem);
    }
    // The table has no -h: the parser answers it by itself, even after an operand.
    EXPECT_EQ(parse({"a", "-h"}).outcome, CommandLine::kHelp);
}

}  // namespace
}  // namespace tarn::testing

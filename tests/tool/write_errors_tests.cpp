// SPDX-License-Identifier: MIT
// Output that cannot be written is an error of every command: a full disk or a closed pipe on
// standard output ends each with exit code 1 and one line saying so, never with 0 and a cut
// result. The help of each command counts as output too.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/converter_test_support.h"
#include "tests/tool/refusing_output.h"
#include "testkit/object_table_builder.h"
#include "tool/cfb_command.h"
#include "tool/commands.h"

namespace tarn::testing {
namespace {

struct RefusedRun {
    const char* name;
    CommandFunction command;
    tool::CommandArgs args;
    const char* what;  // what the line says could not be written
};

TEST(WriteErrorsTest, EveryCommandFailsWhenStandardOutputRefusesItsBytes) {
    ObjectTableBuilder objects;
    objects.inStream(1, 0, 0, "object bytes");
    DocumentBuilder builder(Variant::FE04);
    builder.text("see \x07.\r\n");
    objects.placeInto(builder, 16384);
    const TemporaryFile file = builder.writeCompoundFile();
    const std::string path = file.path();
    const RefusedRun runs[] = {
        {"dump", &tool::runDumpCommand, {path}, "token stream"},
        {"dump --raw", &tool::runDumpCommand, {"--raw", path}, "token stream"},
        {"object", &tool::runObjectCommand, {path, "0"}, "object"},
        {"cfb ls", &tool::runCfbCommand, {"ls", path}, "listing"},
        {"cfb cat", &tool::runCfbCommand, {"cat", path, "MN0"}, "stream"},
        {"text", &tool::runTextCommand, {path}, "text"},
        {"text, two documents", &tool::runTextCommand, {path, path}, "text"},
        {"text -o -", &tool::runTextCommand, {"-o", "-", path}, "text"},
        {"html", &tool::runHtmlCommand, {path}, "page"},
        {"dump --help", &tool::runDumpCommand, {"--help"}, "help"},
        {"object --help", &tool::runObjectCommand, {"--help"}, "help"},
        {"cfb --help", &tool::runCfbCommand, {"--help"}, "help"},
        {"text --help", &tool::runTextCommand, {"--help"}, "help"},
        {"html --help", &tool::runHtmlCommand, {"--help"}, "help"},
        {"convert --help", &tool::runConvertCommand, {"--help"}, "help"},
    };
    for (const RefusedRun& run : runs) {
        // Refused from the first byte and from part way through.
        for (const std::streamsize accepted : {std::streamsize{0}, std::streamsize{4}}) {
            SCOPED_TRACE(std::string(run.name) + ", " + std::to_string(accepted) + " bytes taken");
            RefusingOutput out(accepted);
            std::ostringstream err;
            EXPECT_EQ(run.command(run.args, out, err), tool::kExitBadInput);
            const std::string said = err.str();
            EXPECT_NE(said.find(std::string("cannot write the ") + run.what + " to standard output"), std::string::npos)
                << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

}  // namespace
}  // namespace tarn::testing

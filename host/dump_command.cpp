// tarn dump: the token stream of a document as a person reads it.
#include <iomanip>

#include "host/commands.h"
#include "host/document_session.h"

namespace tarn::host {

namespace {
const char* const kDumpUsage = "usage: tarn dump FILE";
}

// Nothing is printed until the whole conversion has succeeded, so a document that fails part way
// shows only the one-line problem on err and none of its fills.
int runDumpCommand(const CommandArgs& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kDumpUsage << "\n\nConverts FILE and prints every fill of the token stream.\n";
        return kExitOk;
    }
    // A leading dash is taken for an option, so a file named "-x" has to be given as "./-x".
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        err << kDumpUsage << "\n";
        return kExitUsage;
    }
    const std::string& path = args[0];
    DocumentSession session;
    std::string problem;
    if (!session.convert(path, &problem)) {
        err << "tarn: " << path << ": " << problem << "\n";
        return kExitBadInput;
    }
    // A reference into the session, which therefore has to outlive the loop below.
    const Conversion& conversion = session.conversion();
    for (size_t i = 0; i < conversion.fills.size(); ++i) {
        const FillRecord& fill = conversion.fills[i];
        out << "fill " << i << ": result " << fill.result << ", " << fill.byteCount << " bytes, " << fill.percent
            << "%\n";
    }
    return kExitOk;
}

}  // namespace tarn::host

// SPDX-License-Identifier: MIT
#include "tool/single_document_output.h"

#include "host/document_probe.h"
#include "tool/command_options.h"
#include "tool/commands.h"
#include "tool/output_option.h"
#include "tool/standard_input_file.h"

namespace tarn::tool {

using convert::DocumentRendered;
using convert::RenderSettings;
using host::failureText;
using host::warningLine;

namespace {

// Converts the document and writes it to out. False when it cannot be read or written (said
// on err).
bool writeDocument(std::ostream& out, const DocumentOperand& document, const RenderSettings& settings,
                   std::ostream& err) {
    // Messages use the operand as the user gave it, so for "-" they say "-" and not the path of
    // the temporary copy that is rendered.
    const std::string& name = document.name();
    const DocumentRendered rendered = renderDocumentTo(out, document.path(), settings);
    if (rendered.failure) {
        // What was rendered before the failure is pushed out first, so the error line comes after
        // it where both streams share a terminal.
        out.flush();
        err << "tarn: " << name << ": " << failureText(*rendered.failure) << "\n";
        return false;
    }
    for (const std::string& note : rendered.notes) err << "tarn: " << name << ": " << note << "\n";
    for (const std::string& warning : rendered.warnings) err << warningLine(name, warning);
    return true;
}

}  // namespace

int writeSingleDocument(const std::string& file, const std::string& output, bool binary,
                        const RenderSettings& settings, const char* what, std::ostream& out, std::ostream& err) {
    // Must live until the rendering is over: its destructor removes the copy of standard input and
    // ends the labelling of this thread's trace lines.
    DocumentOperand document(file);
    std::string problem;
    // Has to come before path() is used: for "-" the copy is made here, while an ordinary path
    // passes straight through.
    if (!document.prepare(&problem)) {
        err << "tarn: " << document.name() << ": " << problem << "\n";
        return kExitBadInput;
    }
    if (isStandardOutput(output)) {
        if (!writeDocument(out, document, settings, err)) return kExitBadInput;
        // The document has already gone to out, so the text handed over is empty.
        return writeResult(out, err, document.name(), {}, what);
    }
    // Only this branch uses binary; the callback returns false once writeDocument has reported a
    // failure on err.
    const bool written = writeOutputFile(
        output, {file}, binary, [&](std::ostream& stream) { return writeDocument(stream, document, settings, err); }, err);
    return written ? kExitOk : kExitBadInput;
}

}  // namespace tarn::tool

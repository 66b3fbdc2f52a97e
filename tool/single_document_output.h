// SPDX-License-Identifier: MIT
// What the commands that write one document in one format share once their command line is
// read (tarn rtf, md, docx, odt, pdf, png): the document rendered to standard output or, with
// -o, into a file that is there whole or not at all, and its notes and warnings on err.
#ifndef TARN_TOOL_SINGLE_DOCUMENT_OUTPUT_H
#define TARN_TOOL_SINGLE_DOCUMENT_OUTPUT_H

#include <ostream>
#include <string>

#include "convert/document_rendering.h"

namespace tarn::tool {

// Converts FILE (an operand, '-' for standard input) and writes it to output ('' or '-':
// standard output); binary: the output is bytes, not text (a package, a PDF). what names the
// output in an error line ("RTF", "PDF file"). The exit code.
int writeSingleDocument(const std::string& file, const std::string& output, bool binary,
                        const convert::RenderSettings& settings, const char* what, std::ostream& out,
                        std::ostream& err);

}  // namespace tarn::tool

#endif

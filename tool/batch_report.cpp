// SPDX-License-Identifier: MIT
#include "tool/batch_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tool/output_files.h"
#include "host/failure_reasons.h"
#include "host/text_decoding.h"

namespace tarn::tool {

using host::appendUtf8;
using host::decodeUtf8Lossy;
using host::failureCode;
using host::failureText;
using host::toUtf8;

namespace {


// The format must take exactly one double; a result longer than 47 characters is cut to fit the
// buffer.
std::string formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Whether bytes are well-formed UTF-8: the lossy decoding gives them back unchanged.
bool isUtf8(std::string_view bytes) { return toUtf8(decodeUtf8Lossy(bytes)) == bytes; }

// Packs three bytes at a time into a 24-bit group and writes it as four 6-bit digits. A short last
// group is filled up with zero bits: n bytes give n + 1 digits, then '='. The single byte 0xFF
// makes the group 0xFF0000, digits 63 and 48, so "/w==".
std::string base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) text += k <= n ? kDigits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// ,"name_bytes":"their base64" when the bytes are not UTF-8.
void appendExactBytes(std::string& line, const char* name, std::string_view bytes) {
    // The string written by appendJsonString has been through the lossy decoding, so the original
    // bytes of such a name can only be got back from this extra field.
    if (isUtf8(bytes)) return;
    line += ",\"";
    line += name;
    line += "_bytes\":\"" + base64(bytes) + '"';
}

}  // namespace

// Decodes first and encodes each character again, so that the string is well-formed UTF-8 even
// when the input is not.
void appendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char32_t c : decodeUtf8Lossy(utf8)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    appendUtf8(out, c);
                }
        }
    }
    out += '"';
}

// Builds one JSON object on a line of its own. An outcome without a job gets an empty path, and an
// empty output path is written as null.
std::string jsonReportLine(const DocumentOutcome& outcome) {
    const std::string path = outcome.job ? outcome.job->input : "";
    const std::string output = pathToUtf8(outcome.output);
    std::string line = "{\"path\":";
    appendJsonString(line, path);
    line += ",\"output\":";
    if (outcome.output.empty()) line += "null";
    else appendJsonString(line, output);
    appendExactBytes(line, "path", path);
    if (!outcome.output.empty()) appendExactBytes(line, "output", output);
    const bool walkProblem = outcome.job && outcome.job->walkProblem;
    // The order decides: converted wins over skipped, and both win over a walk problem. The
    // failure is read only when neither of the first two is set.
    line += outcome.converted ? ",\"status\":\"ok\",\"error\":"
            : outcome.skipped ? ",\"status\":\"skipped\",\"error\":"
            : walkProblem     ? ",\"status\":\"error\",\"error\":"
                              : ",\"status\":\"failed\",\"error\":";
    if (outcome.converted || outcome.skipped) line += "null";
    else appendJsonString(line, failureText(outcome.failure));
    line += ",\"error_code\":";
    if (outcome.converted || outcome.skipped) line += "null";
    else appendJsonString(line, failureCode(outcome.failure));
    line += ",\"bytes_in\":" + std::to_string(outcome.bytesIn) + ",\"bytes_out\":" + std::to_string(outcome.bytesOut) +
            ",\"seconds\":" + formatted("%.6f", outcome.seconds) + ",\"warnings\":[";
    for (size_t i = 0; i < outcome.warnings.size(); ++i) {
        if (i) line += ',';
        appendJsonString(line, outcome.warnings[i]);
    }
    // This is the only raw line feed in the record, as those inside strings are escaped, so a
    // reader can split the report at line ends.
    line += "]}\n";
    return line;
}

std::string summaryLine(const BatchTally& tally) {
    std::string line = "tarn convert: ";
    if (tally.interruptedBy) {
        line += "interrupted (";
        line += tally.interruptedBy == 2 ? "SIGINT" : tally.interruptedBy == 15 ? "SIGTERM"
                                                   : "signal " + std::to_string(tally.interruptedBy);
        line += "): ";
    }
    // done counts the failed and skipped documents too, so the converted ones are what remains: 10
    // done, 2 failed and 1 skipped give 7 converted.
    line += std::to_string(tally.done) + (tally.done == 1 ? " document, " : " documents, ") +
            std::to_string(tally.done - tally.failed - tally.skipped) + " converted, " + std::to_string(tally.failed) +
            " failed";
    if (tally.skipped) line += ", " + std::to_string(tally.skipped) + " skipped";
    // Not part of done, so it is not taken off the converted count above.
    if (tally.notRead) line += ", " + std::to_string(tally.notRead) + " not read";
    line += ", in " + formatted("%.2f", tally.seconds) + " s";
    // Without a document or a measured time there is no rate to give, and the division by zero is
    // avoided. Failed and skipped documents count in it: 12 done in 4 s give 3 documents/s.
    if (tally.done > 0 && tally.seconds > 0)
        line += " (" + formatted("%.0f", static_cast<double>(tally.done) / tally.seconds) + " documents/s)";
    return line;
}

}  // namespace tarn::tool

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

constexpr size_t kBarWidth = 24;

std::string formatted(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Whether bytes are well-formed UTF-8: the lossy decoding gives them back unchanged.
bool isUtf8(std::string_view bytes) { return toUtf8(decodeUtf8Lossy(bytes)) == bytes; }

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
    if (isUtf8(bytes)) return;
    line += ",\"";
    line += name;
    line += "_bytes\":\"" + base64(bytes) + '"';
}

}  // namespace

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
    line += "]}\n";
    return line;
}

namespace {

// The rate is told once a second has gone and a few documents are done: before that, one slow
// first document or a fast start gives figures that mean nothing.
bool rateKnown(const BatchTally& tally) { return tally.seconds >= 1.0 && tally.done >= 2; }

// "<1s", "5s", "2m05s", "1h05m".
std::string duration(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[48];
    if (whole == 0) return "<1s";
    if (whole < 60) std::snprintf(text, sizeof text, "%llus", whole);
    else if (whole < 3600) std::snprintf(text, sizeof text, "%llum%02llus", whole / 60, whole % 60);
    else std::snprintf(text, sizeof text, "%lluh%02llum", whole / 3600, whole / 60 % 60);
    return text;
}

std::string bar(const BatchTally& tally, size_t width) {
    const size_t filled = tally.total ? std::min(tally.done, tally.total) * width / tally.total : width;
    return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
}

}  // namespace

std::string progressLine(const BatchTally& tally, size_t width) {
    const size_t room = width > 1 ? width - 1 : 0;
    // The parts in the order they are shown, and the order they go in when there is no room.
    std::string counts = std::to_string(tally.done);
    if (tally.totalKnown) counts += "/" + std::to_string(tally.total);
    counts += " done";
    std::string failed = std::to_string(tally.failed) + " failed";
    if (tally.notRead) failed += ", " + std::to_string(tally.notRead) + " not read";
    std::string perSecond, left;
    if (rateKnown(tally)) {
        const double rate = static_cast<double>(tally.done) / tally.seconds;
        perSecond = formatted("%.0f", rate) + " documents/s";
        if (tally.totalKnown && tally.total > tally.done && rate > 0)
            left = duration(static_cast<double>(tally.total - tally.done) / rate) + " left";
    }
    std::vector<std::string*> parts = {&counts, &failed, &perSecond, &left};
    const auto joined = [&] {
        std::string line;
        for (const std::string* part : parts) {
            if (part->empty()) continue;
            if (!line.empty()) line += ", ";
            line += *part;
        }
        return line;
    };
    for (std::string* dropped : {&perSecond, &left, &failed}) {
        const std::string text = joined();
        // The bar, from its full width down to a few columns, when there is a total to show.
        if (tally.totalKnown) {
            for (size_t barWidth = kBarWidth; barWidth >= 8; barWidth -= 4)
                if (barWidth + 3 + text.size() <= room) return bar(tally, barWidth) + " " + text;
        }
        if (text.size() <= room) return text;
        dropped->clear();
    }
    return counts.substr(0, room);
}

std::string summaryLine(const BatchTally& tally) {
    std::string line = "tarn convert: ";
    if (tally.interruptedBy) {
        line += "interrupted (";
        line += tally.interruptedBy == 2 ? "SIGINT" : tally.interruptedBy == 15 ? "SIGTERM"
                                                   : "signal " + std::to_string(tally.interruptedBy);
        line += "): ";
    }
    line += std::to_string(tally.done) + (tally.done == 1 ? " document, " : " documents, ") +
            std::to_string(tally.done - tally.failed - tally.skipped) + " converted, " + std::to_string(tally.failed) +
            " failed";
    if (tally.skipped) line += ", " + std::to_string(tally.skipped) + " skipped";
    if (tally.notRead) line += ", " + std::to_string(tally.notRead) + " not read";
    line += ", in " + formatted("%.2f", tally.seconds) + " s";
    if (tally.done > 0 && tally.seconds > 0)
        line += " (" + formatted("%.0f", static_cast<double>(tally.done) / tally.seconds) + " documents/s)";
    return line;
}

}  // namespace tarn::tool

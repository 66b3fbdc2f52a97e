// SPDX-License-Identifier: MIT
#include "tool/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tarn::tool {

namespace {

// A bar narrower than this says nothing: the line goes without it.
constexpr size_t kNarrowestBar = 8;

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
    std::string elapsed, perSecond, left;
    if (rateKnown(tally)) {
        const double rate = static_cast<double>(tally.done) / tally.seconds;
        elapsed = duration(tally.seconds) + " elapsed";
        char text[48];
        std::snprintf(text, sizeof text, "%.0f documents/s", rate);
        perSecond = text;
        if (tally.totalKnown && tally.total > tally.done && rate > 0)
            left = duration(static_cast<double>(tally.total - tally.done) / rate) + " left";
    }
    std::vector<std::string*> parts = {&counts, &failed, &elapsed, &perSecond, &left};
    const auto joined = [&] {
        std::string line;
        for (const std::string* part : parts) {
            if (part->empty()) continue;
            if (!line.empty()) line += ", ";
            line += *part;
        }
        return line;
    };
    for (std::string* dropped : {&elapsed, &perSecond, &left, &failed}) {
        const std::string text = joined();
        // "[" bar "] " before the words: the bar gets every column they leave.
        if (tally.totalKnown && text.size() + 3 + kNarrowestBar <= room) return bar(tally, room - 3 - text.size()) + " " + text;
        if (text.size() <= room) return text;
        dropped->clear();
    }
    return counts.substr(0, room);
}

}  // namespace tarn::tool

// SPDX-License-Identifier: MIT
#include "tests/reliability/fault_outcome.h"

#include <optional>
#include <tuple>
#include <vector>

#include "tarnwks/entry_points.h"

namespace tarn::testing {

namespace {

// Compares fills one by one: each must equal the fault-free one until a fill fails with 6,
// which ends the sequence. nullopt: equal throughout; true: failed cleanly; false: diverged.
std::optional<bool> compareFills(const std::vector<host::FillRecord>& faulty, const std::vector<host::FillRecord>& baseline,
                                 const std::string& what, std::string* detail) {
    // A clean failure counts only in the last position. With three fills, a 6 at index 2 returns
    // true, while a 6 at index 1 has a fill after it and diverges, as does any other non-OK code
    // at any index.
    for (size_t i = 0; i < faulty.size(); ++i) {
        const host::FillRecord& f = faulty[i];
        if (f.result != kTarnOk) {
            if (f.result == kTarnFailed && i + 1 == faulty.size()) return true;
            *detail = what + " fill " + std::to_string(i) + " returned " + std::to_string(f.result);
            return false;
        }
        // The index test must come first: it stops a faulty run with more successful fills than
        // the baseline from reading past the end of baseline.
        if (i >= baseline.size() || f.bytes != baseline[i].bytes || f.percent != baseline[i].percent) {
            *detail = what + " fill " + std::to_string(i) + " succeeded with other bytes or another percentage";
            return false;
        }
    }
    // Here every faulty fill succeeded and matched, so the sizes can differ only by the faulty run
    // being shorter. Two good fills against three is a run that stopped without reporting a
    // failure.
    if (faulty.size() != baseline.size()) {
        *detail = what + ": " + std::to_string(faulty.size()) + " fills instead of " + std::to_string(baseline.size());
        return false;
    }
    return std::nullopt;
}

}  // namespace

const char* describe(FaultOutcome outcome) {
    switch (outcome) {
        case FaultOutcome::ContextRefused: return "context refused";
        case FaultOutcome::InitFailed: return "init failed";
        case FaultOutcome::FillFailed: return "a fill failed";
        case FaultOutcome::SubStreamFailed: return "a header or footer failed";
        case FaultOutcome::ObjectFailed: return "an object failed";
        case FaultOutcome::Unchanged: return "unchanged";
        case FaultOutcome::Diverged: return "diverged";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new outcome lacks a text.
    return "?";
}

namespace {

// Checks the steps in order. A failed context, init or main fill ends the judgement, while object
// and sub-stream failures are only flagged, so that a divergence found later still wins. Diverged
// is the only outcome that writes *detail.
FaultOutcome judgeSteps(const host::Conversion& faulty, const host::Conversion& baseline, std::string* detail) {
    if (!faulty.allocated) return FaultOutcome::ContextRefused;
    // Tested before init, so a bad result from free diverges even when init failed cleanly.
    if (faulty.freeResult != 0) {
        *detail = "free returned " + std::to_string(faulty.freeResult);
        return FaultOutcome::Diverged;
    }
    if (faulty.initResult != kTarnOk) {
        if (faulty.initResult == kTarnFailed) return FaultOutcome::InitFailed;
        *detail = "init returned " + std::to_string(faulty.initResult);
        return FaultOutcome::Diverged;
    }
    // An empty optional means the main text matched and the checks go on; otherwise its value
    // separates a clean failure from a divergence.
    if (const std::optional<bool> main = compareFills(faulty.fills, baseline.fills, "main", detail))
        return *main ? FaultOutcome::FillFailed : FaultOutcome::Diverged;

    bool objectFailed = false;
    // An object that failed must still have its entry, which also makes index i valid in both
    // lists below.
    if (faulty.objects.size() != baseline.objects.size()) {
        *detail = "another number of objects read";
        return FaultOutcome::Diverged;
    }
    for (size_t i = 0; i < faulty.objects.size(); ++i) {
        const host::ObjectRead& o = faulty.objects[i];
        const host::ObjectRead& b = baseline.objects[i];
        // An in-stream object's read gives 0, the end, when its seek fails: the callback has no
        // other way to say it, so an object that ends early has failed too.
        const bool failedHere = (b.opened && !o.opened) || (o.readFailed && !b.readFailed && o.size <= b.size) ||
                                (o.opened && o.size < b.size);
        // The bytes of a failed object are not compared. Against a baseline of 100 bytes, an
        // opened object with 40 counts as failed, but one with a new read failure and 120 bytes
        // falls to the next branch and diverges.
        if (failedHere) {
            objectFailed = true;
        } else if (o.opened != b.opened || o.readFailed != b.readFailed || o.size != b.size || o.bytes != b.bytes ||
                   o.closed != b.closed) {
            *detail = "object " + o.name + " read otherwise without a failure";
            return FaultOutcome::Diverged;
        }
    }

    bool subStreamFailed = false;
    for (const auto& [part, faultyPart, basePart] :
         {std::tuple{"header", &faulty.header, &baseline.header}, std::tuple{"footer", &faulty.footer, &baseline.footer}}) {
        // Once presence agrees, testing the faulty side alone is enough to skip a part that
        // neither conversion read.
        if (faultyPart->has_value() != basePart->has_value()) {
            *detail = std::string(part) + " read in one conversion only";
            return FaultOutcome::Diverged;
        }
        if (!faultyPart->has_value()) continue;
        const host::SubStreamRead& f = **faultyPart;
        const host::SubStreamRead& b = **basePart;
        // Equal open results, even two failures, go on to the fills and the close. If they differ,
        // only a 6 is accepted, and the rest of that part is skipped.
        if (f.openResult != b.openResult) {
            if (f.openResult != kTarnFailed) {
                *detail = std::string(part) + " open returned " + std::to_string(f.openResult);
                return FaultOutcome::Diverged;
            }
            subStreamFailed = true;
            continue;
        }
        // A clean fill failure does not skip the close, whose result must still match the baseline
        // or be 6.
        if (const std::optional<bool> fills = compareFills(f.fills, b.fills, part, detail)) {
            if (!*fills) return FaultOutcome::Diverged;
            subStreamFailed = true;
        }
        if (f.closeResult != b.closeResult) {
            if (f.closeResult != kTarnFailed) {
                *detail = std::string(part) + " close returned " + std::to_string(f.closeResult);
                return FaultOutcome::Diverged;
            }
            subStreamFailed = true;
        }
    }
    // When both kinds of failure occurred, the sub-stream one is reported, which keeps the
    // caller's check for a failure reason in force.
    if (subStreamFailed) return FaultOutcome::SubStreamFailed;
    if (objectFailed) return FaultOutcome::ObjectFailed;
    return FaultOutcome::Unchanged;
}

}  // namespace

FaultOutcome judgeFaultyConversion(const host::Conversion& faulty, const host::Conversion& baseline, std::string* detail) {
    const FaultOutcome outcome = judgeSteps(faulty, baseline, detail);
    // A call of the reader that failed always says why: no way of failing leaves the reason none.
    const bool readerFailed = outcome == FaultOutcome::InitFailed || outcome == FaultOutcome::FillFailed ||
                              outcome == FaultOutcome::SubStreamFailed;
    // ContextRefused and ObjectFailed are exempt from needing a reason.
    if (readerFailed && faulty.failureReason == kTarnFailureNone) {
        *detail = std::string(describe(outcome)) + " and tarnLastFailure gave no reason";
        return FaultOutcome::Diverged;
    }
    return outcome;
}

}  // namespace tarn::testing

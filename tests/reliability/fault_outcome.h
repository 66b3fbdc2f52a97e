// SPDX-License-Identifier: MIT
// How a conversion with an injected fault (a refused allocation, a failing or short storage
// read, a failing seek) ended, judged against the same conversion without the fault. A fault may
// stop the conversion only with a documented failure, at the step that met it, with everything
// before that step exactly as without the fault; it may never change what a successful step
// produced.
#ifndef TARN_TESTS_RELIABILITY_FAULT_OUTCOME_H
#define TARN_TESTS_RELIABILITY_FAULT_OUTCOME_H

#include <string>

#include "host/reader_driver.h"

namespace tarn::testing {

enum class FaultOutcome {
    ContextRefused,   // tarnAllocateContext gave null
    InitFailed,       // tarnInitDoc returned 6
    FillFailed,       // a fill of the main text returned 6, the fills before it unchanged
    SubStreamFailed,  // the main text unchanged; a header or footer open, fill or close gave 6
    ObjectFailed,     // the rest unchanged; an object's open or a read through its callbacks failed,
                      // or its data ended early
    Unchanged,        // everything exactly as without the fault
    Diverged,         // a wrong result code, or a successful step that produced something else
};

const char* describe(FaultOutcome outcome);

// The outcome, and in *detail what diverged when it did. A failed call of the reader whose
// tarnLastFailure is none is a divergence too.
FaultOutcome judgeFaultyConversion(const host::Conversion& faulty, const host::Conversion& baseline, std::string* detail);

}  // namespace tarn::testing

#endif

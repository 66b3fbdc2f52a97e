// SPDX-License-Identifier: MIT
// What every fuzz target checks besides the sanitizers: an invariant that breaks stops the run
// with a message, and the stop is the finding.
#ifndef TARN_FUZZ_FUZZ_CHECKS_H
#define TARN_FUZZ_FUZZ_CHECKS_H

#include <cstdint>
#include <span>
#include <string>

#include "host/host_environment.h"

namespace tarn::fuzz {

[[noreturn]] void fuzzFailure(const char* condition, const std::string& detail);

#define FUZZ_CHECK(condition, detail)                                       \
    do {                                                                    \
        if (!(condition)) ::tarn::fuzz::fuzzFailure(#condition, (detail));  \
    } while (0)

// The reader's one trace line (the object seek callback writes it to stderr) would flood the
// fuzzer's log and slow it down: the C stream stderr is pointed at /dev/null, while the
// sanitizers' reports and these checks' messages still reach file descriptor 2.
void quietReaderTrace();

// Everything the reader and the storage library took from the host has been given back, and
// nothing was given back twice or that the host never gave.
void checkHostHoldsNothing(host::HostEnvironment& host, const char* when);

// One fill's bytes are whole tokens of the documented layouts.
void checkWholeTokens(std::span<const uint8_t> fill, const char* where);

// A deterministic stream of choices taken from the fuzz input; zero once it is used up, so an
// input without choices drives the plain calling order of a host.
class Choices {
public:
    explicit Choices(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    uint16_t next16() { return static_cast<uint16_t>(next() | next() << 8); }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace tarn::fuzz

#endif

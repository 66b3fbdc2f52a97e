// SPDX-License-Identifier: MIT
#include "fuzz/fuzz_checks.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/token_stream.h"

namespace tarn::fuzz {

void fuzzFailure(const char* condition, const std::string& detail) {
    const std::string message = std::string("FUZZ CHECK FAILED: ") + condition + "\n  " + detail + "\n";
    // Written straight to the descriptor because quietReaderTrace may have pointed the C stream
    // elsewhere, and unbuffered, so the abort below cannot lose the message.
    const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    (void)written;
    std::abort();
}

void quietReaderTrace() {
    // The old stream is replaced, not closed: closing it would also close descriptor 2, which
    // fuzzFailure writes to. If the open fails, stderr stays as it was.
    if (std::FILE* null = std::fopen("/dev/null", "w")) stderr = null;
}

void checkHostHoldsNothing(host::HostEnvironment& host, const char* when) {
    const std::string where = std::string(" (") + when + ")";
    FUZZ_CHECK(host.allocator().liveBlocks() == 0,
               std::to_string(host.allocator().liveBlocks()) + " host blocks still live" + where);
    // Counted apart from the live blocks, since a bad free need not leave any block live.
    FUZZ_CHECK(host.allocator().invalidFrees() == 0, "a block freed that the host never gave" + where);
    FUZZ_CHECK(host.liveLibraryHandles() == 0, "a library handle left unreleased" + where);
    FUZZ_CHECK(host.invalidLibraryReleases() == 0, "a release of a handle never given" + where);
}

void checkWholeTokens(std::span<const uint8_t> fill, const char* where) {
    std::string error;
    // The decoded tokens are dropped; only the error text matters here.
    host::decodeTokens(fill, &error);
    FUZZ_CHECK(error.empty(), std::string(where) + ": " + error);
}

}  // namespace tarn::fuzz

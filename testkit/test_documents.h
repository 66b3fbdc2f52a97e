// SPDX-License-Identifier: MIT
// The documents that the reliability sweeps, the thread test and the fuzzers' seeds are made
// of: builder documents that between them reach every part of the reader (fonts, character and
// paragraph formatting, header and footer in both forms, in-stream and storage objects, both
// text widths, several fills), and the real files of the fixture folders.
//
// Each document comes both as a compound file (for the real storage library) and as the
// in-memory double's document with the same streams (for failing seeks and reads on demand).
#ifndef TARN_TESTS_RELIABILITY_TEST_DOCUMENTS_H
#define TARN_TESTS_RELIABILITY_TEST_DOCUMENTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/memory_storage.h"

namespace tarn::testing {

struct TestDocument {
    std::string name;
    std::vector<uint8_t> compoundFile;
    MemoryDocument memory;
    // False for compound files of other programs: the reader rightly refuses them at init.
    bool isWorksDocument = true;
};

// The builder's documents; every one converts to the end.
std::vector<TestDocument> builtDocuments();

// Every compound file of the fixture folders (Works documents and those of other programs)
// and the bundled sample; empty when the folders are absent.
std::vector<TestDocument> fixtureDocuments();

// The fixture folder, for skip messages.
std::string fixtureDirectory();

// The streams of a compound file, read through the storage library linked into the program,
// keyed by their '/'-joined UTF-8 paths; nullopt when the library cannot read the file.
std::optional<MemoryDocument> memoryDocumentOf(const std::vector<uint8_t>& compoundFile);

}  // namespace tarn::testing

#endif

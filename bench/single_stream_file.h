// SPDX-License-Identifier: MIT
// Writes the compound files the storage benchmarks read: one large stream "MN0" in a version 3
// file (512-byte sectors), with as many FAT and DIFAT sectors as its size needs. Benchmarks need
// only this one shape, so this writer stays small; the tests' writer covers the rest.
#ifndef TARN_BENCH_SINGLE_STREAM_FILE_H
#define TARN_BENCH_SINGLE_STREAM_FILE_H

#include <cstdint>
#include <string>

namespace tarn::bench {

enum class ChainLayout {
    Contiguous,  // the stream's sectors in file order, as a writer that writes it in one go lays it out
    Scattered,   // every sector a jump from the one before (pairs swapped): no two read in one call
};

// The byte at `position` of the stream, so that a benchmark can check what it read.
uint8_t streamByte(uint64_t position);

// Writes the file at `path`; throws std::runtime_error when it cannot.
void writeSingleStreamFile(const std::string& path, uint64_t streamSize, ChainLayout layout);

}  // namespace tarn::bench

#endif

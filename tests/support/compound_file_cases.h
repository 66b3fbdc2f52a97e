// SPDX-License-Identifier: MIT
// The shapes of compound file that the writer's structural tests and the storage library's round
// trips both go through: the two versions with chains contiguous or dealt out, and the files that
// need a DIFAT, and the file every fault case starts from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testkit/compound_file_writer.h"
#include "tests/support/storage_test_support.h"

namespace tarn::testing {

// The same bytes the library's other tests use: different at every position and per seed.
inline std::vector<uint8_t> patterned(size_t count, uint32_t seed) { return patternedBytes(count, seed); }

// Streams on both sides of the mini-stream cutoff and of the sector sizes, with chains contiguous
// or dealt out.
struct PlacementCase {
    int version;
    bool interleave;
};

inline void PrintTo(const PlacementCase& c, std::ostream* os) { *os << "version " << c.version << (c.interleave ? ", interleaved" : ""); }

inline constexpr PlacementCase kPlacementCases[] = {{3, false}, {3, true}, {4, false}, {4, true}};

inline std::string placementCaseName(const ::testing::TestParamInfo<PlacementCase>& info) {
    return "V" + std::to_string(info.param.version) + (info.param.interleave ? "Interleaved" : "Contiguous");
}

struct DifatCase {
    std::string name;
    CompoundFileOptions options;
    size_t streamSize;
};

inline void PrintTo(const DifatCase& c, std::ostream* os) { *os << c.name; }

// A large version-3 file needs more than 109 FAT sectors by itself; padding the FAT takes a small
// file of either version there (two DIFAT sectors in the version-4 case).
inline std::vector<DifatCase> difatCases() {
    return {{"V3LargeFile", {.majorVersion = 3}, 7'300'000},
            {"V3PaddedFat", {.majorVersion = 3, .minimumFatSectors = 300}, 10'000},
            {"V4PaddedFatTwoDifatSectors", {.majorVersion = 4, .minimumFatSectors = 1200}, 10'000}};
}

// The file every fault case starts from: a mini stream and a large stream at the root, a
// storage, and enough mini streams for two mini FAT sectors and a directory of two sectors
// (version 3). "Big" is the last large stream and "Small2" the last mini stream laid out.
inline const std::vector<std::pair<std::string, std::vector<uint8_t>>>& faultBaseStreams() {
    static const std::vector<std::pair<std::string, std::vector<uint8_t>>> streams = {
        {"Small", patterned(3000, 1)},
        {"Storage/Inner", patterned(4000, 2)},
        {"Small2", patterned(4000, 3)},
        {"Big", patterned(8192, 4)},
    };
    return streams;
}

inline CompoundFileWriter faultBaseFile(CompoundFileOptions options = {}) {
    CompoundFileWriter writer(options);
    for (const auto& [path, bytes] : faultBaseStreams()) writer.addStream(path, bytes);
    return writer;
}

inline const std::vector<uint8_t>& faultBaseBytesOf(const std::string& path) {
    for (const auto& [name, bytes] : faultBaseStreams())
        if (name == path) return bytes;
    static const std::vector<uint8_t> none;
    return none;
}

}  // namespace tarn::testing

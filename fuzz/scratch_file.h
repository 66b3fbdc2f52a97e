// SPDX-License-Identifier: MIT
// The storage library opens documents by path, so the targets that fuzz it write each input to
// a file of their own process: in /dev/shm when it is there (memory, no disk traffic), else in
// $TMPDIR or /tmp. Parallel fuzzing jobs each have their own name (the process id); the file
// is removed when the process ends normally.
#ifndef TARN_FUZZ_SCRATCH_FILE_H
#define TARN_FUZZ_SCRATCH_FILE_H

#include <cstdint>
#include <span>
#include <string>

namespace tarn::fuzz {

// The path of this process's scratch file, now holding exactly these bytes.
const std::string& writeScratchFile(std::span<const uint8_t> bytes);

}  // namespace tarn::fuzz

#endif

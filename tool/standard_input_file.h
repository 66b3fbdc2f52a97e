// SPDX-License-Identifier: MIT
// "-" as a FILE operand: the document comes on standard input. The reader and the storage
// library open a document by its path and read it where they like, so standard input is first
// copied whole into a temporary file, which lives as long as this object. Its first block is
// looked at first: input that does not begin as a compound file is not copied on.
//
// On Linux the file has no name at all (O_TMPFILE, or a name removed at once) and is reached
// through /proc/self/fd, so that nothing stays behind even when the process is killed. Elsewhere
// it is a file of its own in the system's temporary directory, removed when this object goes,
// whether the document converted or not.
#ifndef TARN_TOOL_STANDARD_INPUT_FILE_H
#define TARN_TOOL_STANDARD_INPUT_FILE_H

#include <string>
#include <utility>

#include "tool/platform.h"
#include "tool/reader_trace.h"

namespace tarn::tool {

// The operand that names standard input.
inline constexpr const char* kStandardInputOperand = "-";

class StandardInputFile {
public:
    StandardInputFile() = default;
    ~StandardInputFile();
    StandardInputFile(const StandardInputFile&) = delete;
    StandardInputFile& operator=(const StandardInputFile&) = delete;

    // Copies what is left of standard input into the file (only its first 64 KiB when they do
    // not begin with the compound file's signature: the reader then says what it is). False and a reason in *problem when
    // it cannot be read or the temporary file cannot be written; nothing is left behind then.
    bool copyStandardInput(std::string* problem);

    // The path, in UTF-8, that the reader is to open.
    const std::string& path() const { return copy_.path; }

private:
    void remove();

    platform::ReadableCopy copy_;
};

// A FILE operand ready for the reader: the path itself, or standard input's copy for "-".
// Messages keep naming the operand as the user gave it.
class DocumentOperand {
public:
    explicit DocumentOperand(std::string operand) : operand_(std::move(operand)) {}
    // False and a reason in *problem when standard input cannot be copied.
    bool prepare(std::string* problem);
    const std::string& name() const { return operand_; }
    const std::string& path() const { return isStandardInput() ? copy_.path() : operand_; }
    bool isStandardInput() const { return operand_ == kStandardInputOperand; }

private:
    std::string operand_;
    StandardInputFile copy_;
    ReaderTraceDocument trace_{operand_};  // the reader's trace lines while it is read are its
};

}  // namespace tarn::tool

#endif

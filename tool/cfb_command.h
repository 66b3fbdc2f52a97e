// SPDX-License-Identifier: MIT
// `tarn cfb`: looks into a compound file through the storage library, the way the reader sees
// it. `tarn cfb ls FILE` lists its streams, `tarn cfb cat FILE PATH` writes one stream's bytes.
#ifndef TARN_TOOL_CFB_COMMAND_H
#define TARN_TOOL_CFB_COMMAND_H

#include <ostream>
#include <string>
#include <vector>

namespace tarn::tool {

// `args` are the words after "cfb". Returns the exit code: 0 done, 1 a file that cannot be
// read as asked (one line "tarn: FILE: what is wrong" on err), 2 bad usage.
int runCfbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A stream's path as `ls` prints it and `cat` takes it: components joined by '/', each code
// unit below 0x20 written as \xNN (two lowercase hex digits), a backslash as \\, everything
// else as UTF-8. A surrogate without its partner has no UTF-8 form and is written as \uNNNN
// (four lowercase hex digits), so that every name still has a path of its own.
std::string escapeStreamPath(const std::vector<std::u16string>& components);

}  // namespace tarn::tool

#endif

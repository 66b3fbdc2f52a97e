// SPDX-License-Identifier: MIT
// The "\x01CompObj" stream that OLE keeps at the top of a compound file it saved for a program:
// which program wrote the file, in that program's own words. The strings are read to be
// compared with names the host knows, never shown, so a file's bytes never reach a message.
//
// Its layout, every field little-endian:
//   0   2  the stream's version (1)
//   2   2  the byte-order mark, FFFE
//   4   4  the version of the system that wrote it
//   8   4  FFFFFFFF
//   12 16  the class id (CLSID) of the program's document class
//   28     the user type: a length-prefixed ANSI string ("Microsoft Word Document")
//          the clipboard format: a 4-byte marker, either 0 (none), FFFFFFFF or FFFFFFFE
//          followed by a 4-byte number of a standard clipboard format, or else the length of
//          an ANSI string that follows ("MSWordDoc")
//          the ProgID: a length-prefixed ANSI string ("Word.Document.8")
//          and in newer files a marker, 71B239F4, and the three strings again in UTF-16.
// A length-prefixed string is a 4-byte count of its bytes, its terminating NUL included, and
// those bytes; a count of 0 is a string that is not there.
#ifndef TARN_HOST_COMPOBJ_STREAM_H
#define TARN_HOST_COMPOBJ_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn::host {

// The stream's name at the top of the file, its first character U+0001.
inline constexpr char16_t kCompObjStreamName[] = u"\x01" u"CompObj";
// A CompObj stream is read no further than this: the three strings fit many times over.
inline constexpr uint32_t kCompObjBytesRead = 4096;

// The ANSI strings of a CompObj stream, each up to its first NUL; empty when it is not there.
struct CompObjNames {
    std::string userType;
    std::string clipboardFormat;
    std::string progId;
};

// The names in the size bytes at bytes. Bytes that do not begin as a CompObj stream give no
// names; a length that reaches past the bytes, or is longer than any such name, ends the
// reading there: the names read before it are kept, the rest stay empty.
CompObjNames parseCompObj(const uint8_t* bytes, size_t size);

}  // namespace tarn::host

#endif

// SPDX-License-Identifier: MIT
// Compound files of Works' neighbours, laid out as their programs lay them out as far as the
// host's signs go (host/neighbour_files.h): a Works spreadsheet, a Works database and
// Publisher files, whole and with only some of their signs, and CompObj streams that are cut
// short or lie about their lengths; each with what tarn says of it. The host's tests, the CLI
// test and the web page's test (through tarn_make_test_documents --neighbours) read them.
#ifndef TARN_TESTKIT_NEIGHBOUR_FILES_H
#define TARN_TESTKIT_NEIGHBOUR_FILES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::testing {

// A CompObj stream as OLE writes it: the header with a class id, the user type, the clipboard
// format (a string, or none when empty) and the ProgID (none when empty), and the marker that
// begins the UTF-16 strings, without them.
std::vector<uint8_t> compObjStream(std::string_view userType, std::string_view clipboardFormat = {},
                                   std::string_view progId = {});

struct NeighbourFile {
    std::string name;  // a file name: "works-spreadsheet.xlr"
    std::vector<uint8_t> bytes;
    std::string reason;  // what tarn says after "tarn: FILE: "
    std::string code;    // and its code in the report
};

std::vector<NeighbourFile> neighbourFiles();

}  // namespace tarn::testing

#endif

// SPDX-License-Identifier: MIT
#include "reader/document/font_table.h"

#include <string.h>

#include "common/little_endian.h"
#include "reader/core/document_stream.h"
#include "reader/core/host_memory.h"

namespace tarn {

namespace {

constexpr size_t kEntryHeaderSize = 3;  // font index, a byte not used, name length
constexpr size_t kLongestFaceName = kFontDescriptorNameCapacity - 1;

// The descriptor of one face name: the name up to its first NUL, cut to 31 characters, the
// rest of the 60 bytes zero. A name whose length runs past the end of the table is cut at the
// table's end: nothing outside the table is read.
FontDescriptor describeFont(ByteView table, size_t nameAt, size_t nameLength) {
    FontDescriptor descriptor;
    memset(&descriptor, 0, sizeof descriptor);
    const size_t available = nameAt < table.size ? table.size - nameAt : 0;
    size_t length = nameLength < available ? nameLength : available;
    if (length > kLongestFaceName) length = kLongestFaceName;
    const ByteView name = table.sub(nameAt, length);
    for (size_t i = 0; i < name.size; ++i) {
        const uint8_t byte = name.data[i];
        if (byte == 0) break;
        descriptor.faceName[i] = static_cast<char>(byte);
    }
    return descriptor;
}

uint32_t registerFont(ReaderContext& context, FontDescriptor& descriptor) {
    if (!context.hostCallback) return 0;
    return context.hostCallback(context.hostCookie, kHostRequestRegisterFont, &descriptor);
}

void registerEntries(ReaderContext& context, ByteView table) {
    // The walk goes on while a whole entry header remains; a name reaching past the table ends it.
    size_t at = 0;
    while (table.has(at, kEntryHeaderSize)) {
        const uint8_t fontIndex = table.u8Or0(at);
        const size_t nameLength = table.u8Or0(at + 2);
        FontDescriptor descriptor = describeFont(table, at + kEntryHeaderSize, nameLength);
        const uint32_t id = registerFont(context, descriptor);
        if (fontIndex < kFontSlots) context.fontIds[fontIndex] = id;
        at += kEntryHeaderSize + nameLength;
    }
}

}  // namespace

bool readFontTable(ReaderContext& context, uint32_t position, uint32_t size) {
    if (size == 0) return true;
    uint8_t* table = static_cast<uint8_t*>(hostAlloc(context, size));
    if (!table) return false;
    memset(table, 0, size);
    const bool read = readDocumentAt(context, position, table, size);
    if (read) registerEntries(context, ByteView{table, size});
    hostRelease(context, table);
    return read;
}

uint32_t hostFontId(const ReaderContext& context, uint32_t fontIndex) {
    return fontIndex < kFontSlots ? context.fontIds[fontIndex] : 0;
}

}  // namespace tarn

// SPDX-License-Identifier: MIT
#include "host/compobj_stream.h"

#include "common/little_endian.h"

namespace tarn::host {

namespace {

constexpr size_t kVersionAt = 0, kByteOrderAt = 2, kUserTypeAt = 28;
constexpr uint16_t kVersion = 1, kByteOrderMark = 0xFFFE;
// The clipboard format's markers that stand for a number in place of a string.
constexpr uint32_t kNoClipboardFormat = 0, kStandardFormat = 0xFFFFFFFFu, kStandardFormatToo = 0xFFFFFFFEu;
// The programs' names are short (a user type of some forty characters, a ProgID of at most
// 39); a longer count is taken for the lie it is.
constexpr uint32_t kLongestName = 256;

class Reader {
public:
    Reader(ByteView bytes, size_t at) : bytes_(bytes), at_(at) {}

    // The 4-byte field at the position, moving past it.
    bool word(uint32_t* value) {
        if (!bytes_.u32(at_, value)) return false;
        at_ += 4;
        return true;
    }
    // length bytes as a string up to its first NUL, moving past them.
    bool string(uint32_t length, std::string* text) {
        if (length > kLongestName || !bytes_.has(at_, length)) return false;
        const char* begin = reinterpret_cast<const char*>(bytes_.data + at_);
        size_t used = 0;
        while (used < length && begin[used] != '\0') ++used;
        text->assign(begin, used);
        at_ += length;
        return true;
    }
    bool lengthPrefixed(std::string* text) {
        uint32_t length = 0;
        return word(&length) && string(length, text);
    }

private:
    ByteView bytes_;
    size_t at_;
};

}  // namespace

CompObjNames parseCompObj(const uint8_t* bytes, size_t size) {
    CompObjNames names;
    const ByteView view{bytes, size};
    if (view.u16Or0(kVersionAt) != kVersion || view.u16Or0(kByteOrderAt) != kByteOrderMark) return names;
    Reader reader(view, kUserTypeAt);
    if (!reader.lengthPrefixed(&names.userType)) return names;
    uint32_t marker = 0, standardFormat = 0;
    if (!reader.word(&marker)) return names;
    if (marker == kStandardFormat || marker == kStandardFormatToo) {
        if (!reader.word(&standardFormat)) return names;
    } else if (marker != kNoClipboardFormat && !reader.string(marker, &names.clipboardFormat)) {
        return names;
    }
    reader.lengthPrefixed(&names.progId);
    return names;
}

}  // namespace tarn::host

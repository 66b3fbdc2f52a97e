// SPDX-License-Identifier: MIT
// Bounds-checked little-endian field readers. Document bytes are never reinterpreted through
// casts: every multi-byte field is assembled lowest byte first, and a read that would reach past
// the end of its buffer reports failure instead of touching memory it does not own.
//
// On a little-endian machine (every target we build for) assembling a field lowest byte first
// is copying its bytes, so that is what the helpers do there: the compiler turns the copy into
// one load or store, where it assembled byte-by-byte fields into long shift chains. Elsewhere
// they go byte by byte.
#ifndef TARN_COMMON_LITTLE_ENDIAN_H
#define TARN_COMMON_LITTLE_ENDIAN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

namespace tarn {

constexpr bool kLittleEndianMachine = std::endian::native == std::endian::little;

// A view of bytes with a known size; the only way the reader looks into file data.
struct ByteView {
    const uint8_t* data;
    size_t size;

    bool has(size_t offset, size_t width) const { return offset <= size && width <= size - offset; }

    // The width bytes from offset, or an empty view (size 0) when they do not all lie inside
    // this one: a field read from it then fails like one past the end.
    ByteView sub(size_t offset, size_t width) const {
        if (!has(offset, width)) return ByteView{data, 0};
        return ByteView{data + offset, width};
    }

    // Each reader leaves *value alone and returns false when the field does not fit.
    bool u8(size_t offset, uint8_t* value) const {
        if (!has(offset, 1)) return false;
        *value = data[offset];
        return true;
    }
    bool u16(size_t offset, uint16_t* value) const {
        if (!has(offset, 2)) return false;
        if constexpr (kLittleEndianMachine) memcpy(value, data + offset, sizeof *value);
        else *value = static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
        return true;
    }
    bool u32(size_t offset, uint32_t* value) const {
        if (!has(offset, 4)) return false;
        if constexpr (kLittleEndianMachine) memcpy(value, data + offset, sizeof *value);
        else *value = static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
                      (static_cast<uint32_t>(data[offset + 2]) << 16) | (static_cast<uint32_t>(data[offset + 3]) << 24);
        return true;
    }
    // Reads where the caller has already proven the field fits (a fixed-size record): a field
    // outside the view reads as zero rather than out of bounds.
    uint8_t u8Or0(size_t offset) const { uint8_t v = 0; u8(offset, &v); return v; }
    uint16_t u16Or0(size_t offset) const { uint16_t v = 0; u16(offset, &v); return v; }
    uint32_t u32Or0(size_t offset) const { uint32_t v = 0; u32(offset, &v); return v; }
};

template <size_t N>
inline ByteView viewOf(const uint8_t (&bytes)[N]) { return ByteView{bytes, N}; }

// Writers for the token stream and other little-endian output, with the same bounds discipline.
inline void storeU16(uint8_t* at, uint16_t value) {
    if constexpr (kLittleEndianMachine) {
        memcpy(at, &value, sizeof value);
    } else {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
    }
}
inline void storeU32(uint8_t* at, uint32_t value) {
    if constexpr (kLittleEndianMachine) {
        memcpy(at, &value, sizeof value);
    } else {
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        at[2] = static_cast<uint8_t>(value >> 16);
        at[3] = static_cast<uint8_t>(value >> 24);
    }
}

}  // namespace tarn

#endif

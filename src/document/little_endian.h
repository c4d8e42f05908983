#pragma once
// The one little-endian codec of the core: scalars loaded from and stored into bytes in
// memory, a byte at a time (compilers make single loads and stores of these), so that no
// reader or writer casts pointers to wider types or depends on the machine's byte order.
// Every pointer must have the full width behind it; the checked readers of values
// (ReadU16, ReadI32, ... in codecs.h) are built on these.

#include <cstddef>
#include <cstdint>

namespace brenvik {

// The first count (at most 4) bytes at p as a little-endian number.
[[nodiscard]] inline std::uint32_t LoadLittle(const char* p, std::size_t count) noexcept {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return value;
}

// The count (at most 4) low bytes of value at p, lowest first.
inline void StoreLittle(char* p, std::uint32_t value, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        p[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The fixed widths spelled out: compilers make one load of this form, not of the loop's.
[[nodiscard]] inline std::uint16_t LoadU16(const char* p) noexcept {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                      static_cast<unsigned char>(p[1]) << 8);
}
[[nodiscard]] inline std::uint32_t LoadU32(const char* p) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}
[[nodiscard]] inline std::int32_t LoadI32(const char* p) noexcept {
    return static_cast<std::int32_t>(LoadU32(p));
}

inline void StoreU16(char* p, std::uint16_t value) noexcept {
    p[0] = static_cast<char>(value & 0xFFu);
    p[1] = static_cast<char>(value >> 8);
}
inline void StoreU32(char* p, std::uint32_t value) noexcept {
    p[0] = static_cast<char>(value & 0xFFu);
    p[1] = static_cast<char>((value >> 8) & 0xFFu);
    p[2] = static_cast<char>((value >> 16) & 0xFFu);
    p[3] = static_cast<char>(value >> 24);
}
inline void StoreI32(char* p, std::int32_t value) noexcept {
    StoreU32(p, static_cast<std::uint32_t>(value));
}

} // namespace brenvik

#pragma once
// Little-endian scalar readers, the byte form of scalars, the hex codec and the GuidRef
// codec. Pure functions: none keeps state, shows anything or fails.

#include "bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// Readers take the first W bytes of a value. A shorter value reads the bytes it has and
// takes the missing high bytes as zero.
[[nodiscard]] bool ReadBool(ByteView value);
[[nodiscard]] std::uint16_t ReadU16(ByteView value);
[[nodiscard]] std::int32_t ReadI32(ByteView value);
[[nodiscard]] std::uint32_t ReadU32(ByteView value);
[[nodiscard]] float ReadFloat(ByteView value);

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
[[nodiscard]] Vec3 ReadVec3(ByteView value);

// The width-byte little-endian form of value; width is 1, 2 or 4.
[[nodiscard]] Bytes BytesOf(std::uint32_t value, int width);
// The 4-byte IEEE 754 single form.
[[nodiscard]] Bytes BytesOf(float value);

// Hexadecimal text.
[[nodiscard]] int HexDigitValue(char c); // 16 for a character that is no hex digit
[[nodiscard]] char HexDigitChar(int value);
[[nodiscard]] std::uint32_t HexToInt(std::string_view text);
[[nodiscard]] std::string IntToHexText(std::uint32_t value);
[[nodiscard]] std::string HexEncode(ByteView bytes);
[[nodiscard]] Bytes HexDecode(std::string_view text);

// GuidRef: a 16-byte GUID in Windows structure layout and a u32, shown as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N". Missing input counts as zero.
inline constexpr std::size_t GuidRefSize = 20;
inline constexpr std::size_t MinGuidRefTextLength = 37;
[[nodiscard]] std::string GuidRefToText(ByteView bytes);
[[nodiscard]] Bytes TextToGuidRef(std::string_view text);

} // namespace brenvik

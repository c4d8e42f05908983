#pragma once
// Little-endian scalar readers, the byte form of scalars, the hex codec and the GuidRef
// codec. Pure functions: none keeps state or shows anything, and only the strict parsers of
// typed text fail.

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
// Lenient, for texts read from files: pairs of characters, a non-digit counting as nothing.
[[nodiscard]] Bytes HexDecode(std::string_view text);
// Strict, for typed text: hex digits in either case, two per byte, with spaces, tabs and line
// ends anywhere between them. Anything else, or an odd number of digits, throws a
// ConversionError that names the character and its position (counted from 1).
[[nodiscard]] Bytes ParseHexText(std::string_view text);

// GuidRef: a 16-byte GUID in Windows structure layout and a u32, shown as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N". Missing input counts as zero.
inline constexpr std::size_t GuidRefSize = 20;
inline constexpr std::size_t MinGuidRefTextLength = 37;
[[nodiscard]] std::string GuidRefToText(ByteView bytes);
// Lenient, for texts read from files: digits taken from their fixed positions, anything
// missing or no hex digit counting as zero.
[[nodiscard]] Bytes TextToGuidRef(std::string_view text);
// Strict, for typed text: the bytes TextToGuidRef gives, once every digit position holds a
// hex digit (either case) and the number after the colon has at most 8 of them (none means
// 0); the braces, hyphens and colon are not examined. Throws a ConversionError whose
// message begins with field ("GUID1: ...").
[[nodiscard]] Bytes ParseGuidRefText(std::string_view text, std::string_view field);

} // namespace brenvik

/*
 * Converts between raw value bytes and numbers, hex text and the text form of GUID references.
 * There are two kinds of conversion from bytes or text. The lenient ones accept short or odd
 * input, filling with zeros and passing over characters that are not digits. The strict ones,
 * ParseHexText and ParseGuidRefText, throw a ConversionError that says what is wrong.
 * ParseGuidRefText only checks, then leaves the conversion to the lenient TextToGuidRef.
 */
#include "codecs.h"

#include "errors.h"
#include "little_endian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace brenvik {

namespace {

// Little-endian unsigned of the first width (2 or 4) bytes; missing high bytes are zero.
std::uint32_t ReadLittle(ByteView value, std::size_t width) {
    if (value.size() >= width) return width == 2 ? LoadU16(value.data()) : LoadU32(value.data());
    return LoadLittle(value.data(), value.size());
}

// The byte from a pair of characters by the pair rule: non-digits add nothing.
unsigned char PairByte(std::string_view text, std::size_t first) {
    // Both "5G" and "G5" give 05, and so does a lone "5" at the end of the text: a single digit
    // always lands in the low half.
    std::uint32_t result = 0;
    for (std::size_t i = first; i < first + 2; ++i) {
        if (i >= text.size()) break;
        const int digit = HexDigitValue(text[i]);
        if (digit < 16) result = result * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<unsigned char>(result & 0xFF);
}

void AppendHexByte(std::string& out, char byte) {
    const auto value = static_cast<unsigned char>(byte);
    out += HexDigitChar(value >> 4);
    out += HexDigitChar(value & 0x0F);
}

// Spaces, tabs and line ends that typed hex may hold between its digits.
bool IsHexSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "'G' at position 11 is not a hex digit". A control character is named by its code: quoted
// as it is, it would not show (and a NUL would end the message).
std::string NotHexDigit(char c, std::size_t position) {
    const auto code = static_cast<unsigned char>(c);
    std::string text;
    if (code < 0x20 || code == 0x7F) {
        text.append("character 0x");
        text += HexDigitChar(code >> 4);
        text += HexDigitChar(code & 0x0F);
    } else {
        text += '\'';
        text += c;
        text += '\'';
    }
    text += " at position ";
    text += std::to_string(position);
    text += " is not a hex digit";
    return text;
}

} // namespace

bool ReadBool(ByteView value) {
    // Only the first byte counts, and any value but zero is true. An empty value reads as false.
    return !value.empty() && value[0] != '\0';
}

std::uint16_t ReadU16(ByteView value) {
    return static_cast<std::uint16_t>(ReadLittle(value, 2));
}

std::int32_t ReadI32(ByteView value) {
    return static_cast<std::int32_t>(ReadLittle(value, 4));
}

std::uint32_t ReadU32(ByteView value) {
    return ReadLittle(value, 4);
}

float ReadFloat(ByteView value) {
    return std::bit_cast<float>(ReadLittle(value, 4));
}

Vec3 ReadVec3(ByteView value) {
    // The guard is needed because substr throws when the start lies past the end. A part cut short
    // is read from the bytes that remain, with zeros above them.
    auto part = [&](std::size_t from) {
        return from < value.size() ? ReadFloat(value.substr(from)) : 0.0f;
    };
    return Vec3{part(0), part(4), part(8)};
}

Bytes BytesOf(std::uint32_t value, int width) {
    Bytes out(static_cast<std::size_t>(width), '\0');
    StoreLittle(out.data(), value, out.size());
    return out;
}

Bytes BytesOf(float value) {
    return BytesOf(std::bit_cast<std::uint32_t>(value), 4);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // 16 lies outside the digit range, so callers recognise a non-digit by testing for less than
    // 16 or more than 15.
    return 16;
}

char HexDigitChar(int value) {
    return "0123456789ABCDEF"[value & 0x0F];
}

std::uint32_t HexToInt(std::string_view text) {
    std::uint32_t result = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // Digits beyond eight push the earliest ones out at the top: "123456789" gives 0x23456789.
        if (digit < 16) result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    return result;
}

std::string IntToHexText(std::uint32_t value) {
    // The loop below would produce no digit at all for zero.
    if (value == 0) return "0";
    char digits[8];
    int count = 0;
    while (value != 0) {
        // Digits come out lowest first and are reversed afterwards: 0x1A0 is collected as 0, A, 1
        // and returned as "1A0". Eight places hold any 32-bit value.
        digits[count++] = HexDigitChar(static_cast<int>(value & 0x0F));
        value >>= 4;
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(count));
    while (count > 0)
        out += digits[--count];
    return out;
}

std::string HexEncode(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        AppendHexByte(out, b);
    return out;
}

Bytes HexDecode(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 2 + 1);
    // Pairs go strictly by position, so a space uses up a place: "A B" gives 0A 0B, where
    // ParseHexText gives AB. An odd last digit makes a byte of its own: "ABC" gives AB 0C.
    for (std::size_t i = 0; i < text.size(); i += 2)
        out += static_cast<char>(PairByte(text, i));
    return out;
}

Bytes ParseHexText(std::string_view text) {
    Bytes out;
    out.reserve(text.size() / 2);
    int high = -1; // the first digit of a pair, while the second is awaited
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Space is skipped even between the two digits of a pair, and text with nothing else gives
        // no bytes.
        if (IsHexSpace(c)) continue;
        const int digit = HexDigitValue(c);
        // Positions in messages count from one and include the skipped spaces.
        if (digit > 15) throw ConversionError(NotHexDigit(c, i + 1));
        ++digits;
        if (high < 0) {
            high = digit;
        } else {
            out += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    // A digit still waiting for its partner means that the number of digits was odd.
    if (high >= 0)
        throw ConversionError(digits == 1
                                  ? std::string("1 hex digit: a byte needs two")
                                  : std::to_string(digits) + " hex digits: every byte needs two");
    return out;
}

std::string GuidRefToText(ByteView bytes) {
    // Short input is filled up with zeros and bytes beyond GuidRefSize are ignored, so the code
    // below can read each place without checks.
    char b[GuidRefSize] = {};
    if (!bytes.empty())
        std::memcpy(b, bytes.data(), bytes.size() < GuidRefSize ? bytes.size() : GuidRefSize);
    std::string out;
    // 39 characters up to and including the colon, plus at most eight digits of the number.
    out.reserve(47);
    out += '{';
    // The first three groups are stored low byte first and therefore printed backwards, while the
    // last two keep byte order. Bytes 01 to 08 begin the text as "{04030201-0605-0807-".
    for (int i : {3, 2, 1, 0})
        AppendHexByte(out, b[i]);
    out += '-';
    for (int i : {5, 4})
        AppendHexByte(out, b[i]);
    out += '-';
    for (int i : {7, 6})
        AppendHexByte(out, b[i]);
    out += '-';
    for (int i : {8, 9})
        AppendHexByte(out, b[i]);
    out += '-';
    for (int i = 10; i < 16; ++i)
        AppendHexByte(out, b[i]);
    out += "}:";
    out += IntToHexText(LoadU32(b + 16));
    return out;
}

Bytes TextToGuidRef(std::string_view text) {
    // Zero-based starts of the digit pairs of b0..b15 in the text form.
    static constexpr std::size_t PairStarts[16] = {7,  5,  3,  1,  12, 10, 17, 15,
                                                   20, 22, 25, 27, 29, 31, 33, 35};
    Bytes out(GuidRefSize, '\0');
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = static_cast<char>(PairByte(text, PairStarts[i]));

    // At most eight characters after the colon are taken, so the padding length below cannot go
    // under zero.
    std::string number = text.size() > 39 ? std::string(text.substr(39, 8)) : std::string();
    number.insert(0, 8 - number.size(), '0');
    // Reads the padded number from its right end to store the low byte first: "1F" becomes
    // "0000001F" and then 1F 00 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        out[16 + i] = static_cast<char>(PairByte(number, 6 - 2 * i));
    return out;
}

Bytes ParseGuidRefText(std::string_view text, std::string_view field) {
    // Zero-based places of the text form that are not digits: "{", four "-", "}" and ":".
    static constexpr std::size_t Punctuation[] = {0, 9, 14, 19, 24, 37, 38};
    constexpr std::size_t NumberAt = 39;
    constexpr std::size_t MaxNumberDigits = 8;
    auto refuse = [&](const std::string& why) {
        throw ConversionError(std::string(field) + ": " + why);
    };
    if (text.size() < MinGuidRefTextLength)
        refuse("the text is too short for a GUID reference "
               "({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)");
    // Characters are checked before the length of the number, so a stray letter after the colon is
    // named as such rather than counted as a digit.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i < NumberAt &&
            std::find(std::begin(Punctuation), std::end(Punctuation), i) != std::end(Punctuation))
            continue;
        if (HexDigitValue(text[i]) > 15) refuse(NotHexDigit(text[i], i + 1));
    }
    // TextToGuidRef reads only eight digits after the colon, so without this check the rest would
    // be dropped silently.
    if (text.size() > NumberAt + MaxNumberDigits)
        refuse("the number after the colon has " + std::to_string(text.size() - NumberAt) +
               " digits, and a GUID reference holds at most " + std::to_string(MaxNumberDigits));
    return TextToGuidRef(text);
}

} // namespace brenvik

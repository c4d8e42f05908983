/*
 * Turns the bytes of a property value into display text. FormatValue finds the kind from the type
 * name and passes it to AppendValueText, which picks the reader for that kind and appends to the
 * caller's string. Every float, alone or within a vector or range, ends in WriteFloatText, which
 * fills a buffer of FloatTextRoom bytes. Nothing is kept between calls here; string entries and
 * enum names come from the context.
 */
#include "values/value_display.h"

#include "document/codecs.h"
#include "values/lookup_files.h"
#include "values/type_names.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace brenvik {

namespace {

template <typename Integer> std::string DecimalText(Integer value) {
    // Room for any 64-bit integer with its sign; to_chars writes no terminator, so the returned
    // end sets the length.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

template <typename Integer> void AppendDecimal(std::string& out, Integer value) {
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// A missing table or an index past its end gives the empty text, which reads the same as an entry
// that is itself empty.
std::string StringTableEntry(const ValueContext& context, std::uint16_t index) {
    if (context.StringTable == nullptr || index >= context.StringTable->size()) return {};
    return (*context.StringTable)[index];
}

// Byte 2 is tested before the full length, so a value with a zero there shows as empty even when
// it is shorter than 23 bytes.
std::string EntityRefText(ByteView data) {
    if (data.size() < 3) return HexForm(data);
    if (data[2] == '\0') return {};
    if (data.size() < 23) return HexForm(data);
    return GuidRefToText(data.substr(3, GuidRefSize));
}

// A zero first word shows byte 2 itself as one raw character. Otherwise byte 2 is a flag: zero
// gives the empty text, and nonzero leads to the table index behind it, so 01 00 01 00 00 shows
// entry 0. Unlike StringTableEntry, an index that can't be resolved shows as hex.
std::string ScriptProxyText(ByteView data, const ValueContext& context) {
    if (data.size() < 3) return HexForm(data);
    if (ReadU16(data) == 0) return std::string(1, data[2]);
    if (data[2] == '\0') return {};
    const auto index = StringIndexIn(ValueKind::ScriptProxy, data);
    if (!index || context.StringTable == nullptr || *index >= context.StringTable->size())
        return HexForm(data);
    return (*context.StringTable)[*index];
}

void AppendVectorText(std::string& out, ByteView data, char separator) {
    const Vec3 v = ReadVec3(data);
    out += '(';
    AppendFloatText(out, v.x, separator);
    out += "; ";
    AppendFloatText(out, v.y, separator);
    out += "; ";
    AppendFloatText(out, v.z, separator);
    out += ')';
}

// The two groups overlap in a value shorter than 8 bytes; one shorter than 4 bytes is
// read whole, its missing high bytes taken as zero.
void AppendRangeText(std::string& out, ByteView data, char separator) {
    // The size test also keeps size() - 4 from wrapping around in a shorter value.
    const ByteView last = data.size() > 4 ? data.substr(data.size() - 4) : data;
    out += '(';
    AppendFloatText(out, ReadFloat(data), separator);
    out += '-';
    AppendFloatText(out, ReadFloat(last), separator);
    out += ')';
}

// The number is taken from the last four bytes, which skips the two-byte word EncodeValueText puts
// in front. Without a cache in the context the list is read anew on each call; a number with no
// matching line is shown in decimal.
std::string EnumText(std::string_view typeName, ByteView data, const ValueContext& context) {
    const ByteView last = data.size() > 4 ? data.substr(data.size() - 4) : data;
    const std::int32_t number = ReadI32(last);
    if (context.EnumLists != nullptr) {
        if (const auto& lines = context.EnumLists->Lines(typeName))
            if (auto line = FindEnumLine(*lines, number)) return std::move(*line);
    } else if (const auto lines = ReadEnumList(context.DataFolders, typeName)) {
        if (auto line = FindEnumLine(*lines, number)) return std::move(*line);
    }
    return DecimalText(number);
}

// Shows the count stored after the first byte, without walking the elements. Four bytes or fewer
// can't hold that byte and a 32-bit count, so they are shown in hex.
std::string ObjectArrayText(ByteView data) {
    if (data.size() <= 4) {
        std::string text = "Array<";
        text += HexEncode(data);
        text += '>';
        return text;
    }
    std::string text = "Array[";
    text += DecimalText(ReadU32(data.substr(1)));
    text += ']';
    return text;
}

} // namespace

std::string FormatValue(std::string_view typeName, ByteView data, const ValueContext& context) {
    std::string text;
    AppendValueText(text, KindOfType(typeName), typeName, data, context);
    return text;
}

void AppendValueText(std::string& out, ValueKind kind, std::string_view typeName, ByteView data,
                     const ValueContext& context) {
    switch (kind) {
    case ValueKind::Int:
        return AppendDecimal(out, ReadI32(data));
    case ValueKind::Float:
        return AppendFloatText(out, ReadFloat(data), context.DecimalSeparator);
    // Unsigned, so four FF bytes show as 4294967295 here but as -1 for Int.
    case ValueKind::Long:
        return AppendDecimal(out, ReadU32(data));
    case ValueKind::Bool:
        out += ReadBool(data) ? "true" : "false";
        return;
    case ValueKind::StringRef:
    case ValueKind::UncheckedStringRef:
        // The second kind has no length test of its own; with fewer than 2 bytes there is
        // no index to read, so both show the empty text then.
        if (const auto index = StringIndexIn(ValueKind::StringRef, data))
            out += StringTableEntry(context, *index);
        return;
    case ValueKind::EntityRef:
        out += EntityRefText(data);
        return;
    case ValueKind::ScriptProxy:
        out += ScriptProxyText(data, context);
        return;
    case ValueKind::Vector:
        return AppendVectorText(out, data, context.DecimalSeparator);
    case ValueKind::Range:
        return AppendRangeText(out, data, context.DecimalSeparator);
    case ValueKind::Enum:
        out += EnumText(typeName, data, context);
        return;
    case ValueKind::ObjectArray:
        out += ObjectArrayText(data);
        return;
    case ValueKind::Other:
        break;
    }
    AppendHexForm(out, data);
}

std::string HexForm(ByteView data) {
    std::string text;
    AppendHexForm(text, data);
    return text;
}

void AppendHexForm(std::string& out, ByteView data) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const std::size_t at = out.size();
    // Grows once for two brackets and two digits a byte; the write pointer is taken afterwards,
    // since resizing may move the buffer.
    out.resize(at + 2 * data.size() + 2);
    char* to = out.data() + at;
    *to++ = '<';
    for (const char c : data) {
        // A plain char may be negative from 0x80 up, and would then index outside Digits.
        const auto byte = static_cast<unsigned char>(c);
        *to++ = Digits[byte >> 4];
        *to++ = Digits[byte & 0xF];
    }
    *to = '>';
}

std::string FormatFloat(float value, char decimalSeparator) {
    char text[FloatTextRoom];
    const char* end = WriteFloatText(text, value, decimalSeparator);
    return std::string(text, static_cast<std::size_t>(end - text));
}

void AppendFloatText(std::string& out, float value, char decimalSeparator) {
    char text[FloatTextRoom];
    const char* end = WriteFloatText(text, value, decimalSeparator);
    out.append(text, static_cast<std::size_t>(end - text));
}

// Gives up to 15 significant digits and no terminator. The longest texts take 21 characters, such
// as a sign, "0", the separator, three zeros and 15 digits. Both zeros give "0".
char* WriteFloatText(char* to, float value, char decimalSeparator) {
    auto put = [&to](std::string_view text) {
        std::memcpy(to, text.data(), text.size());
        to += text.size();
    };
    if (value == 0.0f) {
        *to++ = '0';
        return to;
    }
    if (std::isinf(value)) {
        put(std::signbit(value) ? "-INF" : "INF");
        return to;
    }
    if (std::isnan(value)) {
        put("NAN");
        return to;
    }

    // 18 significant digits of the exactly widened value, correctly rounded:
    // "d.ddddddddddddddddde+XX".
    char scientific[40];
    // Without a sign, the digits and the "e" stand at fixed places in the text; the sign is put
    // back below.
    const double magnitude = std::fabs(static_cast<double>(value));
    const auto end = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                   std::chars_format::scientific, 17)
                         .ptr;
    char digits[18];
    digits[0] = scientific[0];
    for (int i = 1; i < 18; ++i)
        digits[i] = scientific[i + 1];
    int exponent10 = 0;
    const char* exponentText = scientific + 20; // after "e"
    // from_chars takes a minus but refuses a plus.
    if (*exponentText == '+') ++exponentText;
    std::from_chars(exponentText, end, exponent10);
    int exponent = exponent10 + 1; // as 0.d1d2... x 10^exponent

    // Round the 18 digits half-up to 15.
    if (digits[15] >= '5') {
        // A carry runs left through the nines. If all 15 are nines, the digits become 1 and zeros,
        // and the exponent rises by one.
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exponent;
        }
    }
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;

    auto putDigits = [&to](const char* from, int n) {
        std::memcpy(to, from, static_cast<std::size_t>(n));
        to += n;
    };
    auto putZeros = [&to](int n) {
        std::memset(to, '0', static_cast<std::size_t>(n));
        to += n;
    };
    if (std::signbit(value)) *to++ = '-';
    // Plain notation covers 0.0001 up to below 10^15. The single nearest 0.0001 lies just under
    // that and shows as 9.99999974737875E-5; 2^60 shows as 1.15292150460685E18.
    if (exponent >= -3 && exponent <= 15) {
        if (exponent > 0) {
            // A whole number: 1500 has digits 15 and exponent 4, so two zeros follow.
            if (count <= exponent) {
                putDigits(digits, count);
                putZeros(exponent - count);
            } else {
                putDigits(digits, exponent);
                *to++ = decimalSeparator;
                putDigits(digits + exponent, count - exponent);
            }
        } else {
            *to++ = '0';
            *to++ = decimalSeparator;
            // For 0.015625 the exponent is -1, which puts one zero before 15625.
            putZeros(-exponent);
            putDigits(digits, count);
        }
    } else {
        *to++ = digits[0];
        if (count > 1) {
            *to++ = decimalSeparator;
            putDigits(digits + 1, count - 1);
        }
        *to++ = 'E';
        // One less, because the separator now follows the first digit; to_chars adds no plus sign.
        to = std::to_chars(to, to + 8, exponent - 1).ptr;
    }
    return to;
}

} // namespace brenvik

#include "values/value_display.h"

#include "document/codecs.h"
#include "values/lookup_files.h"
#include "values/type_names.h"

#include <charconv>
#include <cmath>

namespace brenvik {

namespace {

template <typename Integer> std::string DecimalText(Integer value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string StringTableEntry(const ValueContext& context, std::uint16_t index) {
    if (context.StringTable == nullptr || index >= context.StringTable->size()) return {};
    return (*context.StringTable)[index];
}

std::string EntityRefText(ByteView data) {
    if (data.size() < 3) return HexForm(data);
    if (data[2] == '\0') return {};
    if (data.size() < 23) return HexForm(data);
    return GuidRefToText(data.substr(3, GuidRefSize));
}

std::string ScriptProxyText(ByteView data, const ValueContext& context) {
    if (data.size() < 3) return HexForm(data);
    if (ReadU16(data) == 0) return std::string(1, data[2]);
    if (data[2] == '\0') return {};
    const auto index = StringIndexIn(ValueKind::ScriptProxy, data);
    if (!index || context.StringTable == nullptr || *index >= context.StringTable->size())
        return HexForm(data);
    return (*context.StringTable)[*index];
}

std::string VectorText(ByteView data, char separator) {
    const Vec3 v = ReadVec3(data);
    std::string text = "(";
    text += FormatFloat(v.x, separator);
    text += "; ";
    text += FormatFloat(v.y, separator);
    text += "; ";
    text += FormatFloat(v.z, separator);
    text += ')';
    return text;
}

// The two groups overlap in a value shorter than 8 bytes; one shorter than 4 bytes is
// read whole, its missing high bytes taken as zero.
std::string RangeText(ByteView data, char separator) {
    const ByteView last = data.size() > 4 ? data.substr(data.size() - 4) : data;
    std::string text = "(";
    text += FormatFloat(ReadFloat(data), separator);
    text += '-';
    text += FormatFloat(ReadFloat(last), separator);
    text += ')';
    return text;
}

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
    switch (KindOfType(typeName)) {
    case ValueKind::Int:
        return DecimalText(ReadI32(data));
    case ValueKind::Float:
        return FormatFloat(ReadFloat(data), context.DecimalSeparator);
    case ValueKind::Long:
        return DecimalText(ReadU32(data));
    case ValueKind::Bool:
        return ReadBool(data) ? "true" : "false";
    case ValueKind::StringRef:
    case ValueKind::UncheckedStringRef:
        // The second kind has no length test of its own; with fewer than 2 bytes there is
        // no index to read, so both show the empty text then.
        if (const auto index = StringIndexIn(ValueKind::StringRef, data))
            return StringTableEntry(context, *index);
        return {};
    case ValueKind::EntityRef:
        return EntityRefText(data);
    case ValueKind::ScriptProxy:
        return ScriptProxyText(data, context);
    case ValueKind::Vector:
        return VectorText(data, context.DecimalSeparator);
    case ValueKind::Range:
        return RangeText(data, context.DecimalSeparator);
    case ValueKind::Enum:
        return EnumText(typeName, data, context);
    case ValueKind::ObjectArray:
        return ObjectArrayText(data);
    case ValueKind::Other:
        break;
    }
    return HexForm(data);
}

std::string HexForm(ByteView data) {
    std::string text;
    text.reserve(data.size() * 2 + 2);
    text += '<';
    text += HexEncode(data);
    text += '>';
    return text;
}

std::string FormatFloat(float value, char decimalSeparator) {
    if (value == 0.0f) return "0";
    if (std::isinf(value)) return std::signbit(value) ? "-INF" : "INF";
    if (std::isnan(value)) return "NAN";

    // 18 significant digits of the exactly widened value, correctly rounded:
    // "d.ddddddddddddddddde+XX".
    char scientific[40];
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
    if (*exponentText == '+') ++exponentText;
    std::from_chars(exponentText, end, exponent10);
    int exponent = exponent10 + 1; // as 0.d1d2... x 10^exponent

    // Round the 18 digits half-up to 15.
    if (digits[15] >= '5') {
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

    std::string text;
    text.reserve(32);
    if (std::signbit(value)) text += '-';
    if (exponent >= -3 && exponent <= 15) {
        if (exponent > 0) {
            if (count <= exponent) {
                text.append(digits, static_cast<std::size_t>(count));
                text.append(static_cast<std::size_t>(exponent - count), '0');
            } else {
                text.append(digits, static_cast<std::size_t>(exponent));
                text += decimalSeparator;
                text.append(digits + exponent, static_cast<std::size_t>(count - exponent));
            }
        } else {
            text += '0';
            text += decimalSeparator;
            text.append(static_cast<std::size_t>(-exponent), '0');
            text.append(digits, static_cast<std::size_t>(count));
        }
    } else {
        text += digits[0];
        if (count > 1) {
            text += decimalSeparator;
            text.append(digits + 1, static_cast<std::size_t>(count - 1));
        }
        text += 'E';
        text += DecimalText(exponent - 1);
    }
    return text;
}

} // namespace brenvik

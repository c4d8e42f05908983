#include "values/value_entry.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "values/type_names.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace brenvik {

namespace {

[[noreturn]] void RefuseInteger(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid integer value";
    throw ConversionError(message);
}

[[noreturn]] void RefuseFloat(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid floating point value";
    throw ConversionError(message);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The 32-bit pattern of an integer text, or nothing when the text is refused. Decimal
// values must lie from -2147483648 to 2147483647, or up to 4294967295 when
// allowUnsigned; hexadecimal ones may be any 32-bit pattern, which a "-" negates.
std::optional<std::uint32_t> ScanInteger(std::string_view text, bool allowUnsigned) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) return std::nullopt;

    std::uint64_t value = 0;
    const bool hex = text[i] == '$' || text[i] == 'x' || text[i] == 'X' ||
                     (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'));
    if (hex) {
        i += text[i] == '0' ? 2 : 1;
        if (i == n) return std::nullopt;
        for (; i < n; ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit > 15) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
    } else {
        for (; i < n; ++i) {
            if (!IsDigit(text[i])) return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        const std::uint64_t limit = negative        ? 0x80000000u
                                    : allowUnsigned ? 0xFFFFFFFFu
                                                    : 0x7FFFFFFFu;
        if (value > limit) return std::nullopt;
    }
    const auto pattern = static_cast<std::uint32_t>(value);
    return negative ? 0u - pattern : pattern;
}

// strtold of a text with a full stop, whatever locale the process has set: strtold takes
// the locale's decimal point, so the full stop becomes that.
long double ToLongDouble(const std::string& normalised) {
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions != nullptr ? conventions->decimal_point : nullptr;
    if (point == nullptr || std::string_view(point) == ".")
        return std::strtold(normalised.c_str(), nullptr);
    std::string local;
    for (const char c : normalised) {
        if (c == '.')
            local += point;
        else
            local += c;
    }
    return std::strtold(local.c_str(), nullptr);
}

// Beyond this magnitude a value rounds to infinity as a single: halfway between the largest
// finite single, 2^128 - 2^104, and 2^128 (a tie rounds to the even 2^128).
constexpr long double SingleOverflowLimit = 0x1p128L - 0x1p103L;

} // namespace

std::int32_t ParseIntegerText(std::string_view text) {
    const auto pattern = ScanInteger(text, false);
    if (!pattern) RefuseInteger(text);
    return static_cast<std::int32_t>(*pattern);
}

std::uint32_t ParseLongText(std::string_view text) {
    const auto pattern = ScanInteger(text, true);
    if (!pattern) RefuseInteger(text);
    return *pattern;
}

float ParseFloatText(std::string_view text, char decimalSeparator) {
    // Checked here against the exact grammar, then handed to the C library in its own form
    // ("." as separator) so that the process locale plays no part.
    std::string normalised;
    normalised.reserve(text.size() + 1);
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) normalised += text[i++];
    bool digitSeen = false;
    bool separatorSeen = false;
    for (; i < n; ++i) {
        if (IsDigit(text[i])) {
            normalised += text[i];
            digitSeen = true;
        } else if (text[i] == decimalSeparator && !separatorSeen) {
            normalised += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (!digitSeen) RefuseFloat(text);
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        normalised += 'e';
        ++i;
        if (i < n && (text[i] == '-' || text[i] == '+')) normalised += text[i++];
        const std::size_t exponentStart = i;
        for (; i < n && IsDigit(text[i]); ++i)
            normalised += text[i];
        if (i == exponentStart) RefuseFloat(text);
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n) RefuseFloat(text);

    const long double wide = ToLongDouble(normalised);
    if (std::fabs(wide) >= SingleOverflowLimit) throw ConversionError("Floating point overflow");
    // One rounding from the 64-bit mantissa to the single; tiny values become subnormal or
    // zero without a word.
    return static_cast<float>(wide);
}

std::optional<Bytes> EncodeValueText(std::string_view typeName, std::string_view text,
                                     char decimalSeparator) {
    switch (KindOfType(typeName)) {
    case ValueKind::Int:
        return BytesOf(static_cast<std::uint32_t>(ParseIntegerText(text)), 4);
    case ValueKind::Long:
        return BytesOf(ParseLongText(text), 4);
    case ValueKind::Float:
        return BytesOf(ParseFloatText(text, decimalSeparator));
    case ValueKind::Bool:
        return BytesOf(text == "false" ? 0u : 1u, 1);
    case ValueKind::Enum: {
        std::int32_t number = 0;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            if (!text.empty()) number = ParseIntegerText(text);
        } else if (equals > 0) {
            number = ParseIntegerText(text.substr(0, equals));
        }
        Bytes value = BytesOf(201u, 2);
        value += BytesOf(static_cast<std::uint32_t>(number), 4);
        return value;
    }
    default:
        return std::nullopt;
    }
}

std::optional<Bytes> EncodeTypedText(std::string_view typeName, std::string_view text,
                                     char decimalSeparator) {
    if (KindOfType(typeName) == ValueKind::Bool && text != "true" && text != "false")
        throw ConversionError("'" + std::string(text) +
                              "' is not a valid bool value: write true or false");
    return EncodeValueText(typeName, text, decimalSeparator);
}

void ParseValue(TemplateDocument& doc, std::string_view text, TProperty& property, int classIndex,
                char decimalSeparator) {
    if (auto value = EncodeValueText(doc.TypeNameIn(classIndex, property), text, decimalSeparator))
        doc.ReplaceValue(classIndex, property, std::move(*value));
}

} // namespace brenvik

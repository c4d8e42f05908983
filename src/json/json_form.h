#pragma once
// What the export and the import of the JSON form agree on.

#include "document/template_file.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace brenvik::json_form {

// 2: object array values that decode are written as their elements. Version 1 wrote every
// value as hex; its exports still import.
inline constexpr int ExportVersion = 2;
inline constexpr int OldestExportVersion = 1;
// Object arrays inside elements are written as elements to this depth (a class's property is
// depth 1), and hex deeper down, so that reading one back never runs out of stack.
inline constexpr int MaxArrayDepth = 64;
// The lengths the reader takes for the header runs (by run index).
inline constexpr std::int64_t HeaderRunLengths[] = {layout::Run0Size, layout::Run1Size,
                                                    layout::Run2Size};

// The fields of a property, a class's or an element's, in the order an export writes them:
// "hex", "text" and "sum", or "activeFlag", "elements" and "afterElements" for an object array
// written as its elements.
enum PropertyKey {
    PropertyName,
    PropertyType,
    PropertyNameIndex,
    PropertyTypeIndex,
    PropertyWord,
    PropertyHex,
    PropertyText,
    PropertySum,
    PropertyActiveFlag,
    PropertyElements,
    PropertyAfterElements,
    PropertyKeyCount
};
inline constexpr std::string_view PropertyKeys[] = {
    "name", "type", "nameIndex",  "typeIndex", "word",         "hex",
    "text", "sum",  "activeFlag", "elements",  "afterElements"};
inline constexpr const char* PropertyKeyNames[] = {
    "name", "type", "nameIndex",  "typeIndex", "word",         "hex",
    "text", "sum",  "activeFlag", "elements",  "afterElements"};
// As a message lists them.
inline constexpr const char* PropertyFieldList =
    "name, type, nameIndex, typeIndex, word, and hex, text, sum or, for an object array, "
    "activeFlag, elements, afterElements";

// The fingerprint "sum" is made of: one for the hex written, one for the text.
inline std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// The value of a hex digit, 16 for any other byte.
inline constexpr std::array<std::uint8_t, 256> HexDigits = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] =
            c >= '0' && c <= '9'   ? static_cast<std::uint8_t>(c - '0')
            : c >= 'a' && c <= 'f' ? static_cast<std::uint8_t>(c - 'a' + 10)
            : c >= 'A' && c <= 'F' ? static_cast<std::uint8_t>(c - 'A' + 10)
                                   : 16;
    return table;
}();
inline int HexValue(char c) {
    return HexDigits[static_cast<unsigned char>(c)];
}

// Sum: the fingerprint halves, or nullopt for a sum that is not 16 hex digits.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> ParseSum(std::string_view sum) {
    if (sum.size() != 16) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : sum) {
        const int digit = HexValue(c);
        if (digit > 15) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return std::make_pair(static_cast<std::uint32_t>(value >> 32),
                          static_cast<std::uint32_t>(value));
}

} // namespace brenvik::json_form

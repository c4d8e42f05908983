#pragma once
// Turning the text of a grid row back into value bytes.

#include "document/bytes.h"
#include "document/document.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace brenvik {

// The new bytes for text when typeName is one of the grid-editable kinds ("int", "float",
// "long", "bool", enum types); nullopt for every other type. Throws ConversionError with
// the exact message for a text it refuses.
[[nodiscard]] std::optional<Bytes> EncodeValueText(std::string_view typeName,
                                                   std::string_view text,
                                                   char decimalSeparator);

// Re-encodes property from text and stores the bytes through doc.ReplaceValue with
// classIndex (-1 inside an object array). Other types are left untouched.
void ParseValue(TemplateDocument& doc, std::string_view text, TProperty& property,
                int classIndex, char decimalSeparator);

// The number conversions of value entry.
[[nodiscard]] std::int32_t ParseIntegerText(std::string_view text); // also unsigned to 4294967295
[[nodiscard]] float ParseFloatText(std::string_view text, char decimalSeparator);

} // namespace brenvik

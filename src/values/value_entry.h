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
[[nodiscard]] std::optional<Bytes> EncodeValueText(std::string_view typeName, std::string_view text,
                                                   char decimalSeparator);

// The same for text given to tple (set, edits files, imported JSON), which is taken exactly or
// refused: a bool takes only "true" or "false", the two texts the grid's bool cell offers,
// where the grid's commit takes any text. Every other kind takes what EncodeValueText takes.
[[nodiscard]] std::optional<Bytes> EncodeTypedText(std::string_view typeName, std::string_view text,
                                                   char decimalSeparator);

// Re-encodes property from text and stores the bytes through doc.ReplaceValue with
// classIndex (-1 inside an object array). Other types are left untouched.
void ParseValue(TemplateDocument& doc, std::string_view text, TProperty& property, int classIndex,
                char decimalSeparator);

// The number conversions of value entry.
// A signed 32-bit integer text: leading spaces, an optional sign, then decimal digits within
// -2147483648..2147483647 or a hexadecimal 32-bit pattern after "$", "x", "X", "0x" or "0X".
[[nodiscard]] std::int32_t ParseIntegerText(std::string_view text);
// The same, also taking unsigned decimal up to 4294967295, so that every "long" value the
// display shows (it shows them unsigned) commits back unchanged.
[[nodiscard]] std::uint32_t ParseLongText(std::string_view text);
[[nodiscard]] float ParseFloatText(std::string_view text, char decimalSeparator);

} // namespace brenvik

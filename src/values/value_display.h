#pragma once
// The text shown for a property value, chosen by its type name.

#include "document/bytes.h"
#include "value_context.h"
#include "values/type_names.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// Reads the value (and, for enum types, the enum's list file; an unreadable list file
// raises IoError). Changes nothing.
[[nodiscard]] std::string FormatValue(std::string_view typeName, ByteView data,
                                      const ValueContext& context);

// FormatValue's text appended to out, for a type whose kind is known already (kind is
// KindOfType(typeName)): a listing of millions of values makes no text of its own for each.
void AppendValueText(std::string& out, ValueKind kind, std::string_view typeName, ByteView data,
                     const ValueContext& context);

// "<0A1B>": the form of a value that has no text of its own, or whose text hides a difference.
[[nodiscard]] std::string HexForm(ByteView data);
void AppendHexForm(std::string& out, ByteView data);

// Number texts, exposed for the editors and tests.
[[nodiscard]] std::string FormatFloat(float value, char decimalSeparator);
// The same text appended to out, or written at to (which has room for FloatTextRoom bytes;
// the end is returned).
void AppendFloatText(std::string& out, float value, char decimalSeparator);
inline constexpr std::size_t FloatTextRoom = 32;
char* WriteFloatText(char* to, float value, char decimalSeparator);

} // namespace brenvik

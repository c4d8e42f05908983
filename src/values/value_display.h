#pragma once
// The text shown for a property value, chosen by its type name.

#include "document/bytes.h"
#include "value_context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// Reads the value (and, for enum types, the enum's list file; an unreadable list file
// raises IoError). Changes nothing.
[[nodiscard]] std::string FormatValue(std::string_view typeName, ByteView data,
                                      const ValueContext& context);

// "<0A1B>": the form of a value that has no text of its own, or whose text hides a difference.
[[nodiscard]] std::string HexForm(ByteView data);

// Number texts, exposed for the editors and tests.
[[nodiscard]] std::string FormatFloat(float value, char decimalSeparator);

} // namespace brenvik

#pragma once
// How a change of one value reads: the change list of the editor and tple diff show a value
// before and after by the same rule.

#include "document/bytes.h"
#include "values/value_context.h"

#include <string>
#include <string_view>

namespace brenvik {

struct ValueChangeText {
    std::string Old, New; // single-byte text, as FormatValue gives it
    bool AsHex = false;   // both in the hex form, since their display texts were alike
};

// The display texts of a value before and after a change. When the two display texts are
// equal but the bytes differ (bool 01 -> 02, two different NaNs, a string reference to
// another entry of the same text, ...), both are given in the hex form "<...>" instead, so
// that a change never reads as none.
[[nodiscard]] ValueChangeText DescribeValueChange(std::string_view typeName, ByteView oldValue,
                                                  ByteView newValue, const ValueContext& context);
// The same for a value whose two sides belong to two documents (their own type names and
// string tables), as when two files are compared.
[[nodiscard]] ValueChangeText DescribeValueChange(std::string_view oldType, ByteView oldValue,
                                                  const ValueContext& oldContext,
                                                  std::string_view newType, ByteView newValue,
                                                  const ValueContext& newContext);

} // namespace brenvik

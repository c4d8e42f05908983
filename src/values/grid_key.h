#pragma once
// The key of a grid row: the property's name, its type name and where its value began.

#include <cstdint>
#include <string>
#include <string_view>

namespace brenvik {

// keyPrefix + ": " + typeName + "[0x" + offset in upper-case hex without leading zeros
// + "]", e.g. "Speed: float[0x12C]". A negative offset shows its 32-bit pattern.
[[nodiscard]] std::string GridKey(std::string_view keyPrefix, std::string_view typeName,
                                  std::int32_t offset);

} // namespace brenvik

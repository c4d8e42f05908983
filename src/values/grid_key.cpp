/*
 * Builds the text key of a grid row in one string, reserved at its full length.
 */
#include "values/grid_key.h"

#include "document/codecs.h"

namespace brenvik {

std::string GridKey(std::string_view keyPrefix, std::string_view typeName, std::int32_t offset) {
    const std::string hex = IntToHexText(static_cast<std::uint32_t>(offset));
    std::string key;
    // The 6 covers ": ", "[0x" and "]".
    key.reserve(keyPrefix.size() + typeName.size() + hex.size() + 6);
    key.append(keyPrefix).append(": ").append(typeName).append("[0x").append(hex).append("]");
    return key;
}

} // namespace brenvik

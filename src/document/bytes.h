#pragma once
// Values and texts are byte strings: std::string holds the bytes and is never re-encoded
// in the core.

#include <string>
#include <string_view>

namespace brenvik {

using Bytes = std::string;
using ByteView = std::string_view;

} // namespace brenvik

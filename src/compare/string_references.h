#pragma once
// Where a value names entries of the string table: a string reference or script proxy by the
// index in its bytes, an object array also by the name and type index of every element
// property, to any depth. Finding them is what lets a value be carried into another table.

#include "compare/array_diff.h"
#include "document/bytes.h"
#include "document/object_array_codec.h"
#include "document/document.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace brenvik {

struct StringReference {
    enum class Role { Value, ElementName, ElementType };
    std::size_t At = 0; // where the 16-bit index lies in the value
    std::uint16_t Index = 0;
    Role What = Role::Value;
    // The element properties down to it (see ArrayLevel): empty for the value's own reference;
    // valid during the visit only.
    const std::vector<ArrayLevel>* Where = nullptr;
};

// Calls visit for every reference in a value of type, in order; the types of element
// properties are looked up in names (the table the value's indices point into). An array that
// does not decode, or lies deeper than MaxNestedArrays inside others, is passed over as
// opaque: the result is then false.
bool ForEachStringReference(std::string_view type, ByteView value, const StringList& names,
                            const std::function<void(const StringReference&)>& visit);

// value with each reference's index replaced by what map gives for it; false in *complete
// when some array inside could not be looked into (its indices stay as they were).
[[nodiscard]] Bytes RemapStringReferences(std::string_view type, ByteView value,
                                          const StringList& names,
                                          const std::function<std::uint16_t(std::uint16_t)>& map,
                                          bool* complete = nullptr);

} // namespace brenvik

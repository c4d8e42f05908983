#pragma once
// What differs between two values of an object array. Elements are paired by position; in a
// pair of elements that hold the same properties (the same names and types by text, each side
// in its own string table, in the same order) the properties are paired by position, and an
// array inside such a property is compared the same way, MaxNestedArrays levels deep (a
// deeper one differs as a value).

#include "compare/element_path.h"
#include "document/bytes.h"
#include "document/document.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace brenvik {

// One level down: property Property of element Element.
struct ArrayLevel {
    std::size_t Element = 0;
    std::size_t Property = 0;
    friend bool operator==(const ArrayLevel&, const ArrayLevel&) = default;
};

struct ArrayChange {
    enum class Kind {
        Value,           // the property at Where holds another value
        ElementAdded,    // element Element of the array at Where is only on the new side
        ElementRemoved,  // ... only on the old side
        ElementReplaced, // the two elements hold other properties: they differ as a whole
    };
    Kind What = Kind::Value;
    // Value: the levels down to the property. The element kinds: down to the property that
    // holds the array (none for the array compared itself).
    std::vector<ArrayLevel> Where;
    std::size_t Element = 0; // the element kinds
    friend bool operator==(const ArrayChange&, const ArrayChange&) = default;
};

struct ArraySide {
    ByteView Value;
    const StringList* Names = nullptr; // the string table its indices point into
};

// The differences in file order; nullopt when either value does not decode as an object
// array, or their active flags or the bytes after their elements differ: the two then differ
// only as a whole.
[[nodiscard]] std::optional<std::vector<ArrayChange>> DiffObjectArrays(const ArraySide& oldSide,
                                                                       const ArraySide& newSide);

// The path to the property that levels lead to inside an object array value whose indices point
// into names, beginning with base; nullopt when the value does not hold those levels.
[[nodiscard]] std::optional<ElementPath> PathAlongLevels(std::string base, ByteView value,
                                                         const std::vector<ArrayLevel>& levels,
                                                         const StringList& names);
// "Stock[2]": the path of element element of the array that path (or base, for the array
// compared itself) names.
[[nodiscard]] std::string ElementText(const ElementPath& path, std::size_t element);

// Whether two values of one type mean the same: the same bytes, and for a string reference
// the same text in each side's table.
[[nodiscard]] bool SameValue(std::string_view type, ByteView oldValue, const StringList& oldNames,
                             ByteView newValue, const StringList& newNames);

} // namespace brenvik

#pragma once
// Which parts of a template refer to each string of its table.

#include "document/document.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brenvik {

struct StringUsage {
    std::uint64_t ClassNames = 0;
    std::uint64_t PropertyNames = 0; // also of the properties inside object array elements
    std::uint64_t TypeNames = 0;
    std::uint64_t Values = 0; // string and script references, by the layouts values are shown by

    [[nodiscard]] std::uint64_t Total() const {
        return ClassNames + PropertyNames + TypeNames + Values;
    }
    friend bool operator==(const StringUsage&, const StringUsage&) = default;
};

struct UsageCount {
    std::vector<StringUsage> PerString; // one per string table entry
    std::uint64_t DamagedArrays = 0;    // object array values that could not be looked into
};

// Every entry's uses, in the document as it stands (its values and string table as edited).
[[nodiscard]] UsageCount CountStringUsage(const TemplateDocument& doc);

// The uses of entry index alone, by the same rules (an object array value that cannot be
// looked into counts for nothing): what to warn about before the entry is deleted. Walks the
// rows still in the file without decoding them. Throws ListIndexError when there is no such
// entry.
[[nodiscard]] StringUsage CountUsesOfString(const TemplateDocument& doc, std::size_t index);

// The uses of entry index inside one value of the type at typeIndex (a property's own name and
// type not counted), by the same rules.
[[nodiscard]] StringUsage CountUsesInValue(const TemplateDocument& doc, std::uint16_t typeIndex,
                                           ByteView value, std::size_t index);

} // namespace brenvik

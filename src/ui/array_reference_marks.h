#pragma once
// The array editor beside the reference: its element rows marked as the main grid's rows
// are, from the array diff of the reference's value of that array and the value the editor
// opened, and followed as the rows' own editors change them.

#include "document/document.h"
#include "document/object_array_codec.h"
#include "ui/reference_marks.h"
#include "values/value_context.h"

#include <cstddef>
#include <optional>
#include <set>
#include <utility>

namespace brenvik::ui {

class KeyValueGrid;

// The reference's value of an array and the strings its indices point into; both outlive
// the editor that shows it.
struct ArrayReference {
    ByteView Value;
    const StringList* Names = nullptr;
};

class ArrayReferenceMarks {
public:
    // value: the array as the editor opens it, its indices pointing into names.
    ArrayReferenceMarks(ArrayReference reference, ByteView value, const StringList& names);

    // Marks every row of grid, the editor holding elements.
    void MarkAll(KeyValueGrid& grid, const TList2D& elements);
    // Marks row again once its property has new bytes.
    void MarkRow(KeyValueGrid& grid, const TList2D& elements, int row);
    // The reference's array inside property of element, where the two elements pair.
    [[nodiscard]] std::optional<ArrayReference> Inner(int element, int property) const;

private:
    [[nodiscard]] bool Pairs(std::size_t element) const;
    void Mark(KeyValueGrid& grid, int row, int element, int property);

    ArrayReference reference_;
    const StringList& names_;
    ValueContext referenceContext_;
    std::optional<ObjectArrayView> view_; // the reference's, when it decodes
    bool whole_ = false;                  // the two differ only as a whole
    std::set<std::pair<std::size_t, std::size_t>> differing_;
    std::set<std::size_t> replaced_;
};

} // namespace brenvik::ui

/*
 * Decides how each row of the array editor compares with a reference array. The constructor diffs
 * the two values once and keeps the outcome as a whole-array flag, a set of differing properties
 * and a set of replaced elements. Mark turns these into a row's mark and hint, MarkAll does so for
 * the whole grid, and MarkRow first brings one property's entry up to date after an edit. Elements
 * pair by position, and Inner passes on the nested reference value of such a pair.
 */
#include "ui/array_reference_marks.h"

#include "compare/array_diff.h"
#include "ui/editor_context.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "values/lookup_files.h"
#include "values/object_array.h"
#include "values/value_display.h"

namespace brenvik::ui {

ArrayReferenceMarks::ArrayReferenceMarks(ArrayReference reference, ByteView value,
                                         const StringList& names)
    : reference_(reference), names_(names), referenceContext_(MakeValueContext(*reference.Names)),
      view_(TryDecodeObjectArrayView(reference.Value)) {
    const auto changes = DiffObjectArrays({reference.Value, reference.Names}, {value, &names});
    // Either failure leaves nothing to pair, so every row gets the same mark. A false whole_
    // therefore guarantees that view_ holds a value, which Pairs and Mark rely on.
    whole_ = !changes || !view_;
    if (!changes) return;
    for (const ArrayChange& change : *changes) {
        // What differs below an element property marks that property's row.
        if (!change.Where.empty()) {
            // Only the outermost step counts: a change at element 2, property 1, then element 0,
            // property 3 inside it, records {2, 1}.
            differing_.insert({change.Where.front().Element, change.Where.front().Property});
            continue;
        }
        if (change.What == ArrayChange::Kind::ElementReplaced) replaced_.insert(change.Element);
    }
}

bool ArrayReferenceMarks::Pairs(std::size_t element) const {
    return !whole_ && element < view_->Elements.size() && !replaced_.contains(element);
}

void ArrayReferenceMarks::Mark(KeyValueGrid& grid, int row, int element, int property) {
    const auto e = static_cast<std::size_t>(element);
    const auto j = static_cast<std::size_t>(property);
    if (whole_) {
        grid.SetRowReference(row, ReferenceMark::Differs,
                             QStringLiteral("the array differs as a whole"));
        return;
    }
    // With three reference elements, the rows of element 3 and up are Added. This comes before the
    // Pairs test, which would also fail for them and give Differs.
    if (e >= view_->Elements.size()) {
        grid.SetRowReference(row, ReferenceMark::Added, {});
        return;
    }
    if (!Pairs(e) || j >= view_->Elements[e].Properties.size()) {
        grid.SetRowReference(row, ReferenceMark::Differs,
                             QStringLiteral("element %1 holds other properties").arg(element));
        return;
    }
    if (!differing_.contains({e, j})) {
        grid.SetRowReference(row, ReferenceMark::Same, {});
        return;
    }
    const ArrayPropertyView& theirs = view_->Elements[e].Properties[j];
    const StringList& referenceNames = *reference_.Names;
    // An index past the reference's names gives an empty type name instead of reading out of
    // range.
    const std::string_view type = theirs.TypeIndex() < referenceNames.size()
                                      ? std::string_view(referenceNames[theirs.TypeIndex()])
                                      : std::string_view();
    grid.SetRowReference(row, ReferenceMark::Differs,
                         FromBytes(FormatValue(type, theirs.Value(), referenceContext_)));
}

void ArrayReferenceMarks::MarkAll(KeyValueGrid& grid, const TList2D& elements) {
    EnumListCache enumLists(referenceContext_.DataFolders);
    // The cache lives only for this call, shared by all rows, so the pointer to it is cleared
    // again before returning.
    referenceContext_.EnumLists = &enumLists;
    const std::vector<ElementPropertyRef> rows = ElementPropertyRows(elements);
    for (std::size_t r = 0; r < rows.size(); ++r)
        Mark(grid, static_cast<int>(r), rows[r].Element, rows[r].Property);
    referenceContext_.EnumLists = nullptr;
}

void ArrayReferenceMarks::MarkRow(KeyValueGrid& grid, const TList2D& elements, int row) {
    const std::optional<ElementPropertyRef> at = ElementPropertyAtRow(elements, row);
    if (!at) return;
    const auto e = static_cast<std::size_t>(at->Element);
    const auto j = static_cast<std::size_t>(at->Property);
    if (Pairs(e) && j < view_->Elements[e].Properties.size()) {
        const ArrayPropertyView& theirs = view_->Elements[e].Properties[j];
        const TProperty& mine = elements.Item(at->Element, at->Property);
        const StringList& referenceNames = *reference_.Names;
        const std::string_view type = theirs.TypeIndex() < referenceNames.size()
                                          ? std::string_view(referenceNames[theirs.TypeIndex()])
                                          : std::string_view();
        // Each side is read with its own names, since the same string may have a different index
        // in each. Only differing_ follows an edit; whole_ and replaced_ stay as the constructor
        // found them.
        if (SameValue(type, theirs.Value(), referenceNames, mine.Data(), names_))
            differing_.erase({e, j});
        else
            differing_.insert({e, j});
    }
    Mark(grid, row, at->Element, at->Property);
}

std::optional<ArrayReference> ArrayReferenceMarks::Inner(int element, int property) const {
    const auto e = static_cast<std::size_t>(element);
    const auto j = static_cast<std::size_t>(property);
    // No pair means no nested reference.
    if (!Pairs(e) || j >= view_->Elements[e].Properties.size()) return std::nullopt;
    return ArrayReference{view_->Elements[e].Properties[j].Value(), reference_.Names};
}

} // namespace brenvik::ui

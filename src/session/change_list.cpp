/*
 * Builds the list of differences by comparing the session's document with the original values,
 * strings and header references the session hands out. A changed object array is split by
 * DiffObjectArrays into element changes, and two walks, one per side, find the path and texts of
 * each. When an array cannot be split, it falls back to one line for the whole value, like any
 * other property. Names inside an array are looked up in the string list of their own side, while
 * value texts on both sides are formatted with the one context given.
 */
#include "session/change_list.h"

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "document/object_array_codec.h"
#include "values/lookup_files.h"
#include "values/type_names.h"
#include "values/value_change.h"
#include "values/value_display.h"

#include <algorithm>
#include <optional>

namespace brenvik {

namespace {


// One side of a changed array value, walked down the levels an array change names.
class ArraySideWalk {
public:
    // names is kept by reference and must outlive the walk. When value does not decode, levels_
    // stays empty, which makes Follow return false and Element return an empty text.
    ArraySideWalk(ByteView value, const StringList& names, std::string base)
        : names_(names), path_(std::move(base)) {
        if (auto view = TryDecodeObjectArrayView(value)) levels_.push_back(std::move(*view));
    }

    // Follows where down to its last property; false when a level is not there (the other
    // side's element only) or does not decode.
    bool Follow(const std::vector<ArrayLevel>& where, bool toTheArrayIn) {
        // Each step adds to path_ and levels_, so a walk is good for one Follow. From base
        // "Stock", element 1 and its property Price lead to "Stock[1].Price".
        for (std::size_t k = 0; k < where.size(); ++k) {
            if (levels_.empty() || where[k].Element >= levels_.back().Elements.size()) return false;
            const ArrayElementView& element = levels_.back().Elements[where[k].Element];
            if (where[k].Property >= element.Properties.size()) return false;
            const std::vector<std::string> parts = ElementPropertyNames(element, names_);
            // Extended before the inner array is decoded, so after a failure Path() still names
            // the place reached.
            path_ += '[' + std::to_string(where[k].Element) + "]." + parts[where[k].Property];
            property_ = element.Properties[where[k].Property];
            // A value change ends on the property itself, which need not be an array. For an
            // element change the last property holds the array concerned, so it is entered too and
            // Element can read from it.
            if (k + 1 == where.size() && !toTheArrayIn) break;
            auto inner = TryDecodeObjectArrayView(property_->Value());
            if (!inner) return false;
            levels_.push_back(std::move(*inner));
        }
        // With an empty where the loop does not run, and this alone reports a value that did not
        // decode.
        return !levels_.empty();
    }

    [[nodiscard]] const std::string& Path() const { return path_; }
    // Empty until Follow has reached a property, so test Follow's result before dereferencing it.
    [[nodiscard]] const std::optional<ArrayPropertyView>& Property() const { return property_; }
    // "Count: 5, Label: Chest" for element e of the array reached; empty when it has none.
    [[nodiscard]] std::string Element(std::size_t e, const ValueContext& context) const {
        std::string text;
        // An index past the end gives an empty text, as when the other side's array is longer.
        if (levels_.empty() || e >= levels_.back().Elements.size()) return text;
        const ArrayElementView& element = levels_.back().Elements[e];
        for (const ArrayPropertyView& property : element.Properties) {
            if (!text.empty()) text += ", ";
            text += NameIn(names_, property.NameIndex());
            text += ": ";
            text += FormatValue(NameIn(names_, property.TypeIndex()), property.Value(), context);
        }
        return text;
    }

private:
    const StringList& names_;
    std::string path_;
    std::vector<ObjectArrayView> levels_; // the array value, then each array inside it
    std::optional<ArrayPropertyView> property_;
};

// The lines of a changed object array, element by element; false when its two values do not
// compare so (either does not decode, or their flags or trailing bytes differ).
bool AddArrayLines(const ChangeLine& whole, ByteView oldValue, const StringList& oldNames,
                   ByteView newValue, const StringList& newNames, const ValueContext& context,
                   std::vector<ChangeLine>& lines) {
    // Each value goes with its own string list, because an edited string table can make the same
    // index mean another name.
    const auto changes = DiffObjectArrays({oldValue, &oldNames}, {newValue, &newNames});
    // No differences found also counts as failure, so a value whose bytes changed still gets a
    // line. Nothing has been added to lines yet, so the caller can write its own.
    if (!changes || changes->empty()) return false;
    for (const ArrayChange& change : *changes) {
        // The copy brings along the place and class name, which all lines of one array share.
        ChangeLine line = whole;
        const bool value = change.What == ArrayChange::Kind::Value;
        ArraySideWalk before(oldValue, oldNames, PathName(whole.Item));
        ArraySideWalk after(newValue, newNames, PathName(whole.Item));
        // A value change stops at the property; the other kinds go on into the array whose element
        // was added, removed or replaced.
        const bool oldThere = before.Follow(change.Where, !value);
        const bool newThere = after.Follow(change.Where, !value);
        // The new side's path is preferred. The old one serves when the new side could not be
        // followed to the end.
        line.Item = (newThere ? after : before).Path();
        // If either side was not reached, the line is still added with its path but with empty
        // texts.
        if (value && oldThere && newThere) {
            // Paired properties have the same type; both texts read in the current strings,
            // as the other values of the list do.
            const ValueChangeText texts =
                DescribeValueChange(NameIn(newNames, after.Property()->TypeIndex()),
                                    before.Property()->Value(), after.Property()->Value(), context);
            line.Original = texts.Old;
            line.Current = texts.New;
            line.AsHex = texts.AsHex;
        } else if (!value) {
            // The walk ends at the array, so the element's own index is added here: "Stock"
            // becomes "Stock[2] (added)".
            line.Item += '[' + std::to_string(change.Element) + ']';
            line.Item += change.What == ArrayChange::Kind::ElementAdded     ? " (added)"
                         : change.What == ArrayChange::Kind::ElementRemoved ? " (removed)"
                                                                            : " (replaced)";
            // An added element has no text before and a removed one none after; a replaced element
            // shows both, read at the same index on each side.
            if (change.What != ArrayChange::Kind::ElementAdded)
                line.Original = before.Element(change.Element, context);
            if (change.What != ArrayChange::Kind::ElementRemoved)
                line.Current = after.Element(change.Element, context);
        }
        lines.push_back(std::move(line));
    }
    return true;
}

void AddGuidLines(const EditingSession& session, std::vector<ChangeLine>& lines) {
    const TemplateDocument& doc = session.Document();
    for (int which : {1, 2}) {
        // An unchanged reference gives no line, so this adds two lines at most.
        if (!session.IsGuidChanged(which)) continue;
        ChangeLine line;
        line.What = ChangeLine::Kind::HeaderGuid;
        line.Item = "GUID" + std::to_string(which);
        line.Original = session.OriginalGuid(which);
        line.Current = which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2;
        lines.push_back(std::move(line));
    }
}

void AddValueLines(const EditingSession& session, const ValueContext& context,
                   std::vector<ChangeLine>& lines) {
    const TemplateDocument& doc = session.Document();
    std::optional<StringList> originalNames; // copied once, for the first array that changed
    // Only rows the session marks as changed are visited, so the work grows with the edits and not
    // with the size of the document.
    for (const auto& [classIndex, row] : session.ChangedValues()) {
        const TProperty& property = doc.ClassProperties.Item(classIndex, row);
        const std::string_view typeName = doc.TypeNameOf(property);
        const ByteView original = session.OriginalValue(classIndex, row);
        ChangeLine line;
        line.Place = {classIndex, row};
        line.Class =
            doc.ReadName(doc.ClassHeaders.at(static_cast<std::size_t>(classIndex)).NameIndex);
        line.Item = doc.NameOf(property);
        if (IsObjectArrayType(typeName)) {
            // The session hands out string views while the array diff needs a StringList, hence
            // the conversion, which is skipped when no array has changed.
            if (!originalNames) {
                const std::vector<std::string_view> names = session.OriginalStrings();
                originalNames.emplace(names.begin(), names.end());
            }
            // On success the element lines stand in for the whole-value line, and falling through
            // as well would list the change twice.
            if (AddArrayLines(line, original, *originalNames, property.Data(), doc.StringTable,
                              context, lines))
                continue;
        }
        const ValueChangeText texts =
            DescribeValueChange(typeName, original, property.Data(), context);
        line.Original = texts.Old;
        line.Current = texts.New;
        line.AsHex = texts.AsHex;
        lines.push_back(std::move(line));
    }
}

void AddStringLines(const EditingSession& session, std::vector<ChangeLine>& lines) {
    const StringList& current = session.Document().StringTable;
    const std::vector<std::string_view> original = session.OriginalStrings();
    // Strings are compared by index up to the longer table, not matched by content. Putting "x"
    // before "a", "b" therefore gives three lines: string 0 from "a" to "x", string 1 from "b" to
    // "a", and string 2 added as "b".
    for (std::size_t k = 0; k < std::max(current.size(), original.size()); ++k) {
        const bool wasThere = k < original.size();
        const bool isThere = k < current.size();
        if (wasThere && isThere && original[k] == current[k]) continue;
        ChangeLine line;
        line.What = ChangeLine::Kind::String;
        line.StringIndex = k;
        line.Item = "string " + std::to_string(k);
        if (!wasThere) line.Item += " (added)";
        if (!isThere) line.Item += " (removed)";
        if (wasThere) line.Original = std::string(original[k]);
        if (isThere) line.Current = current[k];
        lines.push_back(std::move(line));
    }
}

} // namespace

std::vector<ChangeLine> ListChanges(const EditingSession& session, const ValueContext& context) {
    std::vector<ChangeLine> lines;
    // Room for one line per value and the two header references; split arrays and strings may make
    // the list grow beyond it.
    lines.reserve(session.ChangedValues().size() + 2);
    // Each enum list is read once for the whole list.
    ValueContext shared = context;
    EnumListCache enumLists(shared.DataFolders);
    // A cache the caller already supplied is kept. The local one is set only in the copy, so the
    // caller's context is not left pointing at an object that ends with this call.
    if (!shared.EnumLists) shared.EnumLists = &enumLists;
    AddGuidLines(session, lines);
    AddValueLines(session, shared, lines);
    AddStringLines(session, lines);
    return lines;
}

} // namespace brenvik

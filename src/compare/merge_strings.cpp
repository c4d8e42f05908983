/*
 * Merges the string tables of several sides that share a base and carries references over to the
 * merged numbering. The constructor settles each base entry, then numbers the strings the sides
 * appended, which leaves an index map for each side. IndexIn and ValueInTable translate a side's
 * indices and values by these maps, and WriteInto puts the finished table into the result, closing
 * the gap left by entries removed at the end. The remaining functions find where removed strings
 * are still used, put such places into words, and compare the layout of array elements.
 */
#include "compare/merge_strings.h"

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "compare/string_references.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "values/listing_text.h"

#include <tuple>
#include <unordered_map>

namespace brenvik {

std::string QuotedText(std::string_view text) {
    return '"' + EscapeText(text) + '"';
}

// Asks settle only about entries on which the sides conflict; where no side is chosen, the base's
// text stays.
MergedStrings::MergedStrings(const StringList& base, const std::vector<const StringList*>& sides,
                             std::vector<std::string> names, const SettleEntry& settle)
    : names_(std::move(names)) {
    entries_.resize(base.size());
    std::vector<std::optional<std::string>> texts(sides.size());
    for (std::size_t k = 0; k < base.size(); ++k) {
        // A side whose table is shorter than the base's counts as having removed the entries it
        // lacks: with 5 base strings and 4 in the side, entry 4 has no text there.
        for (std::size_t s = 0; s < sides.size(); ++s)
            texts[s] =
                k < sides[s]->size() ? std::optional<std::string>((*sides[s])[k]) : std::nullopt;
        const std::optional<std::string> original = base[k];
        const SidesPick pick = PickAmongSides(original, texts);
        std::optional<std::size_t> chosen;
        if (pick.What == SidesPick::Kind::Side) chosen = pick.Side;
        if (pick.What == SidesPick::Kind::Conflict) chosen = settle(k, texts);
        Entry& entry = entries_[k];
        // The chosen side may itself have no text, which means removal won. The entry then keeps
        // the base's text, because it can still end up in the table below a kept one.
        const std::optional<std::string>& text = chosen ? texts[*chosen] : original;
        entry.Text = text.value_or(base[k]);
        entry.Removed = !text;
        entry.RemovedBy.resize(sides.size());
        // Records what each side did, whatever the outcome for the entry.
        for (std::size_t s = 0; s < sides.size(); ++s)
            entry.RemovedBy[s] = !texts[s];
    }
    // The first side's indices stay what they are; each later side's appended strings go after
    // those before them, one entry for a text an earlier side appended.
    std::unordered_map<std::string, std::size_t> appendedBefore;
    sideIndex_.resize(sides.size());
    sideMoved_.resize(sides.size());
    for (std::size_t s = 0; s < sides.size(); ++s) {
        const StringList& side = *sides[s];
        std::vector<std::size_t>& index = sideIndex_[s];
        index.resize(side.size());
        // Marks where this side's new strings begin. They join appendedBefore only after the side
        // is done, so a text the side appended twice keeps two entries.
        const std::size_t firstNew = appended_.size();
        for (std::size_t k = 0; k < side.size(); ++k) {
            // Indices within the base keep their number even if the text there came from another
            // side.
            if (k < base.size()) {
                index[k] = k;
                continue;
            }
            // With 10 base strings, a first side that appended "A" and "B" gets 10 and 11. A
            // second side with "B" and "C" has its 10 mapped to 11 and its 11 to 12.
            const auto same = s == 0 ? appendedBefore.end() : appendedBefore.find(side[k]);
            if (same != appendedBefore.end()) {
                index[k] = same->second;
            } else {
                index[k] = base.size() + appended_.size();
                appended_.push_back(side[k]);
            }
            // One moved index is enough; a side without any lets ValueInTable skip the rewriting.
            sideMoved_[s] = sideMoved_[s] || index[k] != k;
        }
        for (std::size_t a = firstNew; a < appended_.size(); ++a)
            appendedBefore.try_emplace(appended_[a], base.size() + a);
    }
    // Contains the removed entries too, so its numbering is the one before WriteInto closes the
    // gap.
    table_.reserve(entries_.size() + appended_.size());
    for (const Entry& entry : entries_)
        table_.push_back(entry.Text);
    table_.insert(table_.end(), appended_.begin(), appended_.end());
}

// An index past the table gives an empty view. Otherwise the view points into this object's table
// and lasts no longer than it.
std::string_view MergedStrings::TypeText(std::uint16_t index) const {
    return index < table_.size() ? std::string_view(table_[index]) : std::string_view();
}

std::uint16_t MergedStrings::IndexIn(std::size_t side, std::uint16_t index) const {
    const std::vector<std::size_t>& map = sideIndex_[side];
    if (index >= map.size()) return index; // past its table: kept as it is
    // References are 16 bits wide, so the check must come before the cast, which would wrap 65536
    // to 0. It runs only for indices that are looked up.
    const std::size_t moved = map[index];
    if (moved > 0xFFFF)
        throw Refusal("Cannot merge: " + names_[side] + "'s string " + std::to_string(index) +
                      " would be string " + std::to_string(moved) +
                      " of the merged table, past the last one a reference can name");
    return static_cast<std::uint16_t>(moved);
}

// For a side with no moved index the result is the value passed in and storage stays untouched;
// otherwise it is a view of storage, which must then outlive it.
ByteView MergedStrings::ValueInTable(std::size_t side, std::string_view type, ByteView value,
                                     const StringList& names, Bytes& storage,
                                     bool& complete) const {
    complete = true;
    if (!sideMoved_[side]) return value;
    storage = RemapStringReferences(
        type, value, names, [&](std::uint16_t index) { return IndexIn(side, index); }, &complete);
    return storage;
}

void MergedStrings::WriteInto(TemplateDocument& result) const {
    // Only removed entries at the very end can go, since dropping one further down would renumber
    // those above it. With 5 entries of which 1 and 4 are removed, kept is 4 and entry 1 stays.
    std::size_t kept = entries_.size();
    while (kept > 0 && entries_[kept - 1].Removed)
        --kept;
    // Runs before the table is rewritten, because it looks up property types in the result's table
    // as it still stands.
    if (kept < entries_.size() && !appended_.empty()) CloseUp(result, kept);
    StringList merged;
    merged.reserve(kept + appended_.size());
    for (std::size_t k = 0; k < kept; ++k)
        merged.push_back(entries_[k].Text); // an entry removed below one kept stays
    merged.insert(merged.end(), appended_.begin(), appended_.end());
    const StringList& before = StringsOf(result);
    // Entries that already have the right text are not written again.
    for (std::size_t k = 0; k < merged.size(); ++k)
        if (k >= before.size() || merged[k] != before[k]) SetStringEntry(result, k, merged[k]);
    if (merged.size() < StringsOf(result).size()) ResizeStrings(result, merged.size());
}

// Entries at the end of the base's table were removed while strings were appended: the
// appended ones move down behind the entries kept, and so do the references to them.
void MergedStrings::CloseUp(TemplateDocument& result, std::size_t kept) const {
    // With 10 base entries of which 8 are kept and 3 appended strings, first is 10, end is 13 and
    // shift is 2, so a reference to 11 becomes 9. Indices outside first to end are left alone.
    const std::size_t first = entries_.size(), end = first + appended_.size();
    const std::size_t shift = first - kept;
    // Collected first and applied after the walk, so that no value is replaced while its class is
    // being iterated.
    std::vector<std::tuple<int, int, Bytes>> changes;
    for (int i = 0; i < ClassCount(result); ++i) {
        int j = 0;
        ForEachPropertyOf(result, i, [&](const TProperty& property) {
            const std::string_view type = TypeOf(result, property);
            bool moves = false;
            // A look through the references first, so that new bytes are built only for values
            // that need them.
            ForEachStringReference(type, ValueOf(property), table_,
                                   [&](const StringReference& ref) {
                                       moves = moves || (ref.Index >= first && ref.Index < end);
                                   });
            if (moves)
                changes.emplace_back(i, j,
                                     RemapStringReferences(
                                         type, ValueOf(property), table_, [&](std::uint16_t index) {
                                             return index >= first && index < end
                                                        ? static_cast<std::uint16_t>(index - shift)
                                                        : index;
                                         }));
            ++j;
        });
    }
    for (const auto& [i, j, bytes] : changes)
        ReplaceValueOf(result, i, j, bytes);
}

std::string MergeClassText(const TemplateDocument& doc, int classIndex) {
    return "class " + std::to_string(classIndex) + ' ' + QuotedText(ClassNameOf(doc, classIndex));
}

// With a null elementPath the place is named by row number and property name; otherwise the path
// stands in for both.
std::string MergePlaceText(const TemplateDocument& doc, int classIndex, int row,
                           const std::string* elementPath) {
    std::string text = MergeClassText(doc, classIndex) + ", ";
    if (elementPath) return text + *elementPath;
    return text + "property " + std::to_string(row) + ' ' +
           QuotedText(NameOf(doc, PropertyOf(doc, classIndex, row)));
}

namespace {

// Builds the place text only for the first use of a string, so later uses cost just a count. Class
// names and the names and types of properties pass no row and add nothing to ValueRows.
void Note(std::vector<StringUses>& uses, std::size_t index,
          const std::function<std::string()>& where, int i = -1, int j = -1) {
    StringUses& use = uses[index];
    if (use.Count++ == 0) use.First = where();
    // Comparing with the last row is enough because the walk goes row by row: a value that refers
    // twice to one string is counted twice but listed once.
    if (j >= 0 && (use.ValueRows.empty() || use.ValueRows.back() != std::pair{i, j}))
        use.ValueRows.emplace_back(i, j);
}

} // namespace

// The result has one entry for each element of removed, under the same string index; strings that
// are not removed or not used keep a count of zero.
std::vector<StringUses> FindStringUses(const TemplateDocument& doc,
                                       const std::vector<bool>& removed, const StringList& table) {
    std::vector<StringUses> uses(removed.size());
    // The range test also protects the access in Note, which indexes uses unchecked.
    const auto isRemoved = [&](std::size_t index) {
        return index < removed.size() && removed[index];
    };
    for (int i = 0; i < ClassCount(doc); ++i) {
        if (isRemoved(ClassNameIndex(doc, i)))
            Note(uses, ClassNameIndex(doc, i),
                 [&] { return "the name of " + MergeClassText(doc, i); });
        int j = 0;
        ForEachPropertyOf(doc, i, [&](const TProperty& property) {
            if (isRemoved(NameIndexOf(property)))
                Note(uses, NameIndexOf(property),
                     [&] { return "the name of " + MergePlaceText(doc, i, j); });
            if (isRemoved(TypeIndexOf(property)))
                Note(uses, TypeIndexOf(property),
                     [&] { return "the type of " + MergePlaceText(doc, i, j); });
            const ByteView value = ValueOf(property);
            ForEachStringReference(
                TypeOf(doc, property), value, table, [&](const StringReference& ref) {
                    if (!isRemoved(ref.Index)) return;
                    Note(
                        uses, ref.Index,
                        [&] {
                            std::string where =
                                ref.What == StringReference::Role::ElementName   ? "the name of "
                                : ref.What == StringReference::Role::ElementType ? "the type of "
                                                                                 : "";
                            // An empty Where means the reference is not inside an array element,
                            // so the property itself is the place.
                            if (ref.Where->empty()) return where + MergePlaceText(doc, i, j);
                            // If the levels cannot be turned into a path, the text falls back to
                            // the property that holds the array.
                            const auto path = PathAlongLevels(PropertyPathName(doc, i, j), value,
                                                              *ref.Where, table);
                            return where + MergeClassText(doc, i) + ", " +
                                   (path ? ElementPathText(*path) : PropertyPathName(doc, i, j));
                        },
                        i, j);
                });
            ++j;
        });
    }
    return uses;
}

// Compares names and types by string index, not by text, so both elements must be numbered by the
// same table. The values play no part.
bool SameElementLayout(const ArrayElementView& a, const ArrayElementView& b) {
    if (a.Header != b.Header || a.Trailer != b.Trailer ||
        a.Properties.size() != b.Properties.size())
        return false;
    // Properties are paired by position, so the same ones in another order count as a different
    // layout; the size test above keeps the index within b.
    for (std::size_t p = 0; p < a.Properties.size(); ++p) {
        const ArrayPropertyView& x = a.Properties[p];
        const ArrayPropertyView& y = b.Properties[p];
        if (x.NameIndex() != y.NameIndex() || x.TypeIndex() != y.TypeIndex() ||
            x.Word() != y.Word())
            return false;
    }
    return true;
}

} // namespace brenvik

#pragma once
// What every merge of templates against one base shares: the merged string table (the base's
// entries by index, the strings the sides appended by their text), each side's values carried
// into it, the places that still use an entry a side removed, the texts that name a place, and
// writing the merged table into the result.

#include "document/bytes.h"
#include "document/document.h"
#include "document/object_array_codec.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik {

// How the sides changed one thing of the base: none did, those that did agree (Side is the
// first of them), or they changed it two ways or more. Changers lists them in order.
struct SidesPick {
    enum class Kind { Base, Side, Conflict };
    Kind What = Kind::Base;
    std::size_t Side = 0;
    std::vector<std::size_t> Changers;
};
template <typename T, typename Same>
[[nodiscard]] SidesPick PickAmongSides(const T& base, const std::vector<T>& sides, Same same) {
    SidesPick pick;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        if (same(sides[s], base)) continue;
        if (pick.Changers.empty()) {
            pick.What = SidesPick::Kind::Side;
            pick.Side = s;
        } else if (pick.What == SidesPick::Kind::Side && !same(sides[s], sides[pick.Side])) {
            pick.What = SidesPick::Kind::Conflict;
        }
        pick.Changers.push_back(s);
    }
    return pick;
}
template <typename T>
[[nodiscard]] SidesPick PickAmongSides(const T& base, const std::vector<T>& sides) {
    return PickAmongSides(base, sides, [](const T& a, const T& b) { return a == b; });
}

// The string table of a merge.
class MergedStrings {
public:
    struct Entry {
        std::string Text; // the merged text; the base's for an entry removed
        bool Removed = false;
        std::vector<bool> RemovedBy; // per side
    };
    // For an entry of the base that sides changed two ways: the side whose text it takes, or
    // nothing (the base's stays). texts holds each side's text (none: the side removed it).
    using SettleEntry = std::function<std::optional<std::size_t>(
        std::size_t index, const std::vector<std::optional<std::string>>& texts)>;
    // names: what the messages call each side ("theirs", a mod's file).
    MergedStrings(const StringList& base, const std::vector<const StringList*>& sides,
                  std::vector<std::string> names, const SettleEntry& settle);

    // The base's entries, merged, then the strings appended, in the merged order: the first
    // side's appended strings where that side has them, then each other side's in turn, one
    // entry for a text an earlier side appended.
    [[nodiscard]] std::vector<Entry>& Entries() { return entries_; }
    // Which entries some side removed; empty when none was.
    [[nodiscard]] std::vector<bool> RemovedEntries() const {
        std::vector<bool> removed(entries_.size());
        bool any = false;
        for (std::size_t k = 0; k < entries_.size(); ++k)
            any = (removed[k] = entries_[k].Removed) || any;
        return any ? removed : std::vector<bool>();
    }
    [[nodiscard]] const StringList& Appended() const { return appended_; }
    // The merged table before any entry is taken out.
    [[nodiscard]] const StringList& Table() const { return table_; }
    // The type a type index of the merged table names (empty past it).
    [[nodiscard]] std::string_view TypeText(std::uint16_t index) const;

    // Where one of side's indices lies in the merged table. Throws a Refusal past the last
    // index a reference can hold.
    [[nodiscard]] std::uint16_t IndexIn(std::size_t side, std::uint16_t index) const;
    // side's value (read in its own table, names) with its references moved into the merged
    // table (into storage when any moved); complete is false when an array in it cannot be
    // looked into.
    [[nodiscard]] ByteView ValueInTable(std::size_t side, std::string_view type, ByteView value,
                                        const StringList& names, Bytes& storage,
                                        bool& complete) const;

    // Writes the merged table into result, leaving out the entries removed at its end (an
    // entry removed below one kept stays); the appended strings close up behind the entries
    // kept, and so do the references to them in result's values.
    void WriteInto(TemplateDocument& result) const;

private:
    void CloseUp(TemplateDocument& result, std::size_t kept) const;

    std::vector<Entry> entries_;
    StringList appended_;
    std::vector<std::string> names_;
    std::vector<std::vector<std::size_t>> sideIndex_; // where each side's entries lie
    std::vector<bool> sideMoved_;                     // some of them lie elsewhere
    StringList table_;
};

// A single-byte text as the merges' reports quote it: "\"Copper Kettle\"", escaped as listings are.
[[nodiscard]] std::string QuotedText(std::string_view text);
// "class 3 \"Hero\""
[[nodiscard]] std::string MergeClassText(const TemplateDocument& doc, int classIndex);
// "class 3 \"Hero\", property 1 \"Speed\"", or with the element path where one is given.
[[nodiscard]] std::string MergePlaceText(const TemplateDocument& doc, int classIndex, int row,
                                         const std::string* elementPath = nullptr);

// Where a merge's result names entries that were removed: the first place, how many, and the
// rows whose values do.
struct StringUses {
    std::string First;
    std::size_t Count = 0;
    std::vector<std::pair<int, int>> ValueRows;
};
// The uses of the entries removed marks, in doc (its references read in table).
[[nodiscard]] std::vector<StringUses> FindStringUses(const TemplateDocument& doc,
                                                     const std::vector<bool>& removed,
                                                     const StringList& table);

// The same header, trailer and property records (names, types, words, all in one table): the
// properties of two elements pair one for one.
[[nodiscard]] bool SameElementLayout(const ArrayElementView& a, const ArrayElementView& b);

} // namespace brenvik

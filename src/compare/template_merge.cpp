#include "compare/template_merge.h"

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "compare/merge_strings.h"
#include "compare/string_references.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/text.h"
#include "values/listing_text.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace brenvik {

namespace {

// Base means nothing has to be written; Conflict must go through Settle before anything is.
enum class Pick { Base, Ours, Theirs, Conflict };

// With base 1, sides 1 and 3 give Theirs, 2 and 2 give Ours, and 2 and 3 give Conflict. Agreement
// is tested first, so the same change on both sides is not taken for a conflict.
template <typename T> Pick ThreeWay(const T& base, const T& ours, const T& theirs) {
    if (ours == theirs) return ours == base ? Pick::Base : Pick::Ours;
    if (ours == base) return Pick::Theirs;
    if (theirs == base) return Pick::Ours;
    return Pick::Conflict;
}

// The unquoted (none) keeps a missing entry apart from an empty string, which shows as a pair of
// quotes.
std::string Quoted(const std::optional<std::string>& text) {
    return text ? '"' + EscapeText(*text) + '"' : std::string("(none)");
}


// A value, or a part of one, on the three sides. Theirs is given twice: with its string
// indices moved into the merged table (for comparing and taking it), and as its file has it
// (for showing it); both have the same layout.
struct Sides {
    ByteView Base, Ours, Theirs, TheirsAsRead;
};

// Where a value lies: a class property, or a property inside an object array it holds.
struct Place {
    int Class = 0;
    int Row = 0;
    std::optional<ElementPath> Path;
};

// Merges in three steps. First the string table: the base's entries by index (changed on
// either side, or removed from its end), then the strings each side appended, ours's first,
// one entry for a text both appended. Our indices stay what they are in that table; theirs's
// appended strings are moved after ours's. Second, the values, compared and taken in that
// table's indices, so that a reference means its text whichever side it comes from; object
// arrays whose elements both sides changed are merged element by element. Last, entries a side
// removed are taken out where the merge no longer uses them (a use is a conflict), and the
// appended strings close up behind the entries that are left.
class Merger {
public:
    Merger(TemplateDocument& base, const TemplateDocument& ours, const TemplateDocument& theirs,
           MergePreference preference, const ValueSettings& settings)
        : base_(base), ours_(ours), theirs_(theirs), preference_(preference),
          baseContext_(ContextFor(settings, base)), oursContext_(ContextFor(settings, ours)),
          theirsContext_(ContextFor(settings, theirs)) {}

    MergeReport Run() {
        for (const auto& [side, name] :
             {std::pair{&ours_, "ours"}, std::pair{&theirs_, "theirs"}}) {
            const std::string difference = StructureDifference(base_, *side);
            if (!difference.empty())
                throw Refusal(std::string("Cannot merge: ") + name +
                              " differs from the base in structure (" + difference +
                              "); merge takes header references, strings and values only");
        }
        PlanStrings();
        MergeGuids();
        MergeValues();
        MergeBlockSizes();
        // The entries' conflicts come after the values': their texts show each file's own
        // strings.
        report_.Conflicts.insert(report_.Conflicts.end(), stringConflicts_.begin(),
                                 stringConflicts_.end());
        CheckRemovedStrings();
        strings_->WriteInto(base_);
        report_.Resolved = preference_ != MergePreference::None && !report_.Conflicts.empty();
        return std::move(report_);
    }

private:
    // The side a conflict goes to, or nothing (listed, unresolved).
    std::optional<Pick> Settle(std::vector<std::string>& list, std::string description) {
        list.push_back(std::move(description));
        if (preference_ == MergePreference::Ours) return Pick::Ours;
        if (preference_ == MergePreference::Theirs) return Pick::Theirs;
        return std::nullopt;
    }
    std::optional<Pick> Settle(std::string description) {
        return Settle(report_.Conflicts, std::move(description));
    }

    // --- The string table ---

    void PlanStrings() {
        strings_.emplace(StringsOf(base_),
                         std::vector<const StringList*>{&StringsOf(ours_), &StringsOf(theirs_)},
                         std::vector<std::string>{"ours", "theirs"},
                         [this](std::size_t k, const std::vector<std::optional<std::string>>& texts)
                             -> std::optional<std::size_t> {
                             const auto settled =
                                 Settle(stringConflicts_,
                                        "string " + std::to_string(k) + ": base " +
                                            Quoted(StringsOf(base_)[k]) + ", ours " +
                                            Quoted(texts[0]) + ", theirs " + Quoted(texts[1]));
                             if (!settled) return std::nullopt;
                             return *settled == Pick::Ours ? 0 : 1;
                         });
    }

    // Theirs's value with its references moved into the merged table (into storage when any
    // moved); complete is false when an array in it cannot be looked into.
    ByteView TheirsInTable(std::string_view type, ByteView value, Bytes& storage, bool& complete) {
        return strings_->ValueInTable(1, type, value, StringsOf(theirs_), storage, complete);
    }

    // The type a type index of the merged table names.
    std::string_view TypeText(std::uint16_t index) const { return strings_->TypeText(index); }

    // --- Header references ---

    void MergeGuids() {
        for (int which : {1, 2}) {
            const std::string& b = HeaderGuidOf(base_, which);
            const std::string& o = HeaderGuidOf(ours_, which);
            const std::string& t = HeaderGuidOf(theirs_, which);
            Pick pick = ThreeWay(b, o, t);
            if (pick == Pick::Conflict) {
                const auto settled =
                    Settle("GUID" + std::to_string(which) + ": base " + EscapeText(b) + ", ours " +
                           EscapeText(o) + ", theirs " + EscapeText(t));
                if (!settled) continue;
                pick = *settled;
            }
            // A pick of Base falls through both tests and writes nothing.
            if (pick == Pick::Ours) SetHeaderGuid(base_, which, o);
            if (pick == Pick::Theirs) SetHeaderGuid(base_, which, t);
        }
    }

    // --- Block sizes a class's content does not fill ---

    // A block size stated short of the content is kept by the file as it is; its distance from
    // the content is merged (values changing size move block size and content alike).
    void MergeBlockSizes() {
        for (int i = 0; i < ClassCount(base_); ++i) {
            const std::int64_t b = ClassBlockSlack(base_, i), o = ClassBlockSlack(ours_, i),
                               t = ClassBlockSlack(theirs_, i);
            Pick pick = ThreeWay(b, o, t);
            if (pick == Pick::Conflict) {
                const auto slack = [](std::int64_t n) {
                    return (n < 0 ? std::to_string(-n) + " bytes short of"
                                  : std::to_string(n) + " bytes beyond") +
                           std::string(" its content");
                };
                const auto settled =
                    Settle(ClassText(i) + ": the block size it states: base " + slack(b) +
                           ", ours " + slack(o) + ", theirs " + slack(t));
                if (!settled) continue;
                pick = *settled;
            }
            if (pick == Pick::Ours) SetClassBlockSlack(base_, i, o);
            if (pick == Pick::Theirs) SetClassBlockSlack(base_, i, t);
        }
    }

    // --- Values ---

    void MergeValues() {
        for (int i = 0; i < ClassCount(base_); ++i) {
            // A class whose records are the same bytes in all three has nothing to merge.
            if (SameRecordsAsRead(base_, i, ours_, i) && SameRecordsAsRead(base_, i, theirs_, i))
                continue;
            for (int j = 0; j < PropertyCount(base_, i); ++j)
                MergeProperty(i, j);
        }
    }

    void MergeProperty(int i, int j) {
        const TProperty& property = PropertyOf(base_, i, j);
        const std::string type(TypeOf(base_, property));
        const ByteView theirsAsRead = ValueOf(PropertyOf(theirs_, i, j));
        Bytes moved;
        bool complete = true;
        const Sides value{ValueOf(property), ValueOf(PropertyOf(ours_, i, j)),
                          TheirsInTable(type, theirsAsRead, moved, complete), theirsAsRead};
        const Place place{i, j, std::nullopt};
        Pick pick = ThreeWay(value.Base, value.Ours, value.Theirs);
        if (pick == Pick::Base) return;
        Bytes merged;
        if (!complete && pick != Pick::Ours) {
            merged = SettleValue(place, type, value,
                                 "; theirs holds an object array that does not decode, so the "
                                 "strings it names cannot be carried into the merged table");
        } else if (pick == Pick::Conflict) {
            merged = IsObjectArrayType(type) ? MergeArray(place, type, value, 0)
                                             : SettleValue(place, type, value, "");
        } else {
            merged = pick == Pick::Ours ? value.Ours : value.Theirs;
        }
        if (merged != value.Base) ReplaceValueOf(base_, i, j, merged);
    }

    std::string ClassText(int i) const { return MergeClassText(base_, i); }

    std::string Describe(const Place& place) const {
        if (place.Path) {
            const std::string path = ElementPathText(*place.Path);
            return MergePlaceText(base_, place.Class, place.Row, &path);
        }
        return MergePlaceText(base_, place.Class, place.Row);
    }

    ElementPath PathOf(const Place& place) const {
        return place.Path ? *place.Path
                          : ElementPath{PropertyPathName(base_, place.Class, place.Row), {}};
    }

    Place Child(const Place& place, std::size_t element, std::string name) const {
        Place child = place;
        child.Path = PathOf(place);
        child.Path->Steps.push_back({element, std::move(name)});
        return child;
    }

    // The three display texts of a value; all three in the hex form where two of them read
    // alike although their bytes differ, so that no side reads as another (an object array's
    // conflict says why it is one instead).
    std::string Texts(std::string_view type, const Sides& value) const {
        std::string b = FormatValue(type, value.Base, baseContext_);
        std::string o = FormatValue(type, value.Ours, oursContext_);
        std::string t = FormatValue(type, value.TheirsAsRead, theirsContext_);
        const bool alike = (b == o && value.Base != value.Ours) ||
                           (b == t && value.Base != value.Theirs) ||
                           (o == t && value.Ours != value.Theirs);
        if (alike && !IsObjectArrayType(type)) {
            b = HexForm(value.Base);
            o = HexForm(value.Ours);
            t = HexForm(value.TheirsAsRead);
        }
        return "base " + EscapeText(b) + ", ours " + EscapeText(o) + ", theirs " + EscapeText(t);
    }

    // A value changed two ways: listed, and taken from the side it is settled toward.
    Bytes SettleValue(const Place& place, std::string_view type, const Sides& value,
                      std::string_view why) {
        const auto settled = Settle(Describe(place) + " (" + EscapeText(type) +
                                    "): " + Texts(type, value) + std::string(why));
        if (!settled) return Bytes(value.Base);
        return Bytes(*settled == Pick::Ours ? value.Ours : value.Theirs);
    }

    static std::string CountText(std::size_t base, std::size_t side) {
        return std::to_string(base) + " to " + std::to_string(side);
    }

    // Why the elements of three arrays cannot be paired, when their counts differ.
    static std::string CountReason(std::size_t b, std::size_t o, std::size_t t) {
        if (o != b && t != b)
            return o == t ? "both sides changed the number of elements (" + CountText(b, o) + ")"
                          : "both sides changed the number of elements (" + CountText(b, o) +
                                " and " + CountText(b, t) + ")";
        const bool ours = o != b;
        return std::string(ours ? "ours" : "theirs") + " changed the number of elements (" +
               CountText(b, ours ? o : t) + ") and " + (ours ? "theirs" : "ours") +
               " changed elements, which then cannot be paired";
    }

    // Two object arrays changed on both sides: element by element where both still pair
    // their elements with the base's, else as a whole.
    Bytes MergeArray(const Place& place, std::string_view type, const Sides& value, int depth) {
        std::string why;
        const auto b = TryDecodeObjectArrayView(value.Base, &why);
        const char* broken = !b ? "the base" : nullptr;
        const auto o = broken ? std::nullopt : TryDecodeObjectArrayView(value.Ours, &why);
        if (!broken && !o) broken = "ours";
        const auto t = broken ? std::nullopt : TryDecodeObjectArrayView(value.Theirs, &why);
        if (!broken && !t) broken = "theirs";
        if (broken)
            return SettleValue(place, type, value,
                               "; " + std::string(broken) +
                                   " does not decode as an object array, so it is merged as a "
                                   "whole (" +
                                   why + ")");
        if (depth >= MaxNestedArrays)
            return SettleValue(place, type, value,
                               "; it lies too deep inside other arrays to be merged element by "
                               "element");
        const Pick flag = ThreeWay(b->ActiveFlag, o->ActiveFlag, t->ActiveFlag);
        if (flag == Pick::Conflict)
            return SettleValue(place, type, value, "; both sides changed its active flag");
        const Pick after = ThreeWay(b->AfterElements(), o->AfterElements(), t->AfterElements());
        if (after == Pick::Conflict)
            return SettleValue(place, type, value,
                               "; both sides changed the bytes after its last element");
        const std::size_t count = b->Elements.size();
        if (o->Elements.size() != count || t->Elements.size() != count)
            return SettleValue(place, type, value,
                               "; " + CountReason(count, o->Elements.size(), t->Elements.size()));

        std::vector<ArrayElementEdit> edits(count);
        for (std::size_t e = 0; e < count; ++e) {
            edits[e].Original = &b->Elements[e];
            MergeElement(place, value, b->Elements[e], o->Elements[e], t->Elements[e], e, edits[e],
                         depth);
        }
        const std::uint8_t activeFlag = flag == Pick::Ours     ? o->ActiveFlag
                                        : flag == Pick::Theirs ? t->ActiveFlag
                                                               : b->ActiveFlag;
        Bytes merged = EncodeObjectArray(*b, activeFlag, edits);
        merged.resize(merged.size() - b->AfterElements().size());
        merged += after == Pick::Ours     ? o->AfterElements()
                  : after == Pick::Theirs ? t->AfterElements()
                                          : b->AfterElements();
        return merged;
    }

    static void TakeElement(ArrayElementEdit& edit, const ArrayElementView& element) {
        edit.Original = nullptr;
        edit.NewValues.clear();
        edit.Made = Bytes(element.Span);
    }

    void MergeElement(const Place& place, const Sides& arrays, const ArrayElementView& b,
                      const ArrayElementView& o, const ArrayElementView& t, std::size_t e,
                      ArrayElementEdit& edit, int depth) {
        const Pick pick = ThreeWay(b.Span, o.Span, t.Span);
        if (pick == Pick::Base) return;
        if (pick != Pick::Conflict) return TakeElement(edit, pick == Pick::Ours ? o : t);
        if (!SameElementLayout(b, o) || !SameElementLayout(b, t)) {
            const auto settled =
                Settle(ClassText(place.Class) + ", " + ElementText(PathOf(place), e) +
                       ": changed on both sides, and its class or properties are not the same "
                       "on the two, so its properties cannot be paired");
            if (settled) TakeElement(edit, *settled == Pick::Ours ? o : t);
            return;
        }
        const std::vector<std::string> names = ElementPropertyNames(b, strings_->Table());
        // Theirs's bytes as read lie where their moved bytes do.
        const auto asRead = [&](ByteView moved) {
            return arrays.TheirsAsRead.substr(
                static_cast<std::size_t>(moved.data() - arrays.Theirs.data()), moved.size());
        };
        for (std::size_t p = 0; p < b.Properties.size(); ++p) {
            const Sides value{b.Properties[p].Value(), o.Properties[p].Value(),
                              t.Properties[p].Value(), asRead(t.Properties[p].Value())};
            const Pick part = ThreeWay(value.Base, value.Ours, value.Theirs);
            if (part == Pick::Base) continue;
            if (part != Pick::Conflict) {
                edit.NewValues.emplace_back(p,
                                            Bytes(part == Pick::Ours ? value.Ours : value.Theirs));
                continue;
            }
            const std::string_view type = TypeText(b.Properties[p].TypeIndex());
            const Place child = Child(place, e, names[p]);
            Bytes merged = IsObjectArrayType(type) ? MergeArray(child, type, value, depth + 1)
                                                   : SettleValue(child, type, value, "");
            if (merged != value.Base) edit.NewValues.emplace_back(p, std::move(merged));
        }
    }

    // --- Entries removed ---

    // A removed entry that the merge still uses is a conflict: settled toward the side that
    // kept it, the entry stays; toward the side that removed it, the values that use it take
    // that side's values, and the entry stays only where something else still uses it.
    void CheckRemovedStrings() {
        std::vector<MergedStrings::Entry>& entries = strings_->Entries();
        const std::vector<bool> removed = strings_->RemovedEntries();
        if (removed.empty()) return;
        const std::vector<StringUses> uses = FindStringUses(base_, removed, strings_->Table());
        bool recheck = false;
        for (std::size_t k = 0; k < uses.size(); ++k) {
            if (uses[k].Count == 0) continue;
            MergedStrings::Entry& entry = entries[k];
            const char* who = entry.RemovedBy[0] && entry.RemovedBy[1] ? "both sides"
                              : entry.RemovedBy[0]                     ? "ours"
                                                                       : "theirs";
            std::string line = "string " + std::to_string(k) + ' ' + QuotedText(entry.Text) +
                               ": removed by " + who + ", but the merge still uses it (" +
                               uses[k].First;
            if (uses[k].Count > 1) line += ", and " + std::to_string(uses[k].Count - 1) + " more";
            const auto settled = Settle(line + ')');
            const bool removedThere = settled && (entry.RemovedBy[*settled == Pick::Ours ? 0 : 1]);
            if (!removedThere) {
                entry.Removed = false;
                continue;
            }
            recheck = true;
            for (const auto& [i, j] : uses[k].ValueRows) {
                Bytes storage;
                bool complete = true;
                const TProperty& property = PropertyOf(base_, i, j);
                const ByteView value =
                    *settled == Pick::Ours
                        ? ValueOf(PropertyOf(ours_, i, j))
                        : TheirsInTable(TypeOf(base_, property), ValueOf(PropertyOf(theirs_, i, j)),
                                        storage, complete);
                if (value != ValueOf(property)) ReplaceValueOf(base_, i, j, value);
            }
        }
        if (!recheck) return;
        const std::vector<bool> stillRemoved = strings_->RemovedEntries();
        if (stillRemoved.empty()) return;
        const std::vector<StringUses> left = FindStringUses(base_, stillRemoved, strings_->Table());
        for (std::size_t k = 0; k < left.size(); ++k)
            if (left[k].Count > 0) entries[k].Removed = false;
    }

    TemplateDocument& base_;
    const TemplateDocument& ours_;
    const TemplateDocument& theirs_;
    MergePreference preference_;
    ValueContext baseContext_, oursContext_, theirsContext_;
    MergeReport report_;
    std::vector<std::string> stringConflicts_;

    std::optional<MergedStrings> strings_;
};

} // namespace

MergeReport MergeTemplates(TemplateDocument& base, const TemplateDocument& ours,
                           const TemplateDocument& theirs, MergePreference preference,
                           const ValueSettings& settings) {
    return Merger(base, ours, theirs, preference, settings).Run();
}

} // namespace brenvik

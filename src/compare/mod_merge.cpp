/*
 * Merges the changes that several mods make to one template into the original's document and
 * reports the conflicts. ModMerger::Run finds the mods that differ; if one differs in structure, a
 * single mod's template is taken whole, else strings, header GUIDs, values and block sizes are
 * merged in turn. Values are compared with their string references moved into one merged table, so
 * that table is planned first and written into the result last. MergeValue, MergeArray and
 * MergeElement call each other to go down into object arrays. Conflicts pass through Settle, which
 * asks the caller's function, then the policy.
 */
#include "compare/mod_merge.h"

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "compare/merge_strings.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "values/listing_text.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <algorithm>

namespace brenvik {

// A report without conflicts counts as settled as well.
bool ModMergeReport::Settled() const {
    return std::all_of(Conflicts.begin(), Conflicts.end(),
                       [](const ModConflict& conflict) { return conflict.Settled(); });
}

// Values are compared as bytes, string indices included, which works because the string tables
// were found equal before. Names and types of properties are not looked at; ModMerger asks
// StructureDifference before it relies on this.
bool SameTemplateContent(const TemplateDocument& a, const TemplateDocument& b) {
    if (HeaderGuidOf(a, 1) != HeaderGuidOf(b, 1) || HeaderGuidOf(a, 2) != HeaderGuidOf(b, 2) ||
        StringsOf(a) != StringsOf(b) || ClassCount(a) != ClassCount(b))
        return false;
    for (int i = 0; i < ClassCount(a); ++i) {
        if (ClassBlockSlack(a, i) != ClassBlockSlack(b, i)) return false;
        // Equal records decide a class at once. Otherwise its values are compared one by one, so
        // records that differ just outside their values still count as the same content.
        if (SameRecordsAsRead(a, i, b, i)) continue;
        if (PropertyCount(a, i) != PropertyCount(b, i)) return false;
        for (int j = 0; j < PropertyCount(a, i); ++j)
            if (ValueOf(PropertyOf(a, i, j)) != ValueOf(PropertyOf(b, i, j))) return false;
    }
    return true;
}

namespace {


// A value, or a part of one, in one mod: with its string indices moved into the merged table
// (for comparing and taking it), and as its file has it (for showing it); both have one layout.
struct Version {
    // The mod's place in mods_, which also finds its entry in contexts_.
    std::size_t Mod = 0;
    ByteView InTable;
    ByteView AsRead;
    // The same part of both, given as a part of InTable.
    [[nodiscard]] Version Part(ByteView part) const {
        // part must be a view into InTable, because its distance from the start of InTable finds
        // the same bytes in AsRead. A part 12 bytes in and 4 long gives bytes 12 to 15 of AsRead.
        return {Mod, part,
                AsRead.substr(static_cast<std::size_t>(part.data() - InTable.data()), part.size())};
    }
};

// Where a value lies: a class property, or a property inside an object array it holds.
struct Place {
    int Class = 0;
    int Row = 0;
    // Nothing for the class property itself; Child fills it in on the way down into an array.
    std::optional<ElementPath> Path;
};

class ModMerger {
public:
    // original is the base of the merge and is turned into its result. The arguments are kept by
    // reference, apart from the policy, so they must outlive this object.
    ModMerger(TemplateDocument& original, const std::vector<ModInput>& mods, ConflictPolicy policy,
              const ValueSettings& settings, const ChooseForConflict& choose)
        : original_(original), mods_(mods), policy_(policy), choose_(choose),
          originalContext_(ContextFor(settings, original)) {
        for (const ModInput& mod : mods_)
            contexts_.push_back(ContextFor(settings, *mod.Doc));
    }

    ModMergeReport Run() {
        std::vector<std::string> structure(mods_.size());
        bool anyStructure = false;
        for (std::size_t m = 0; m < mods_.size(); ++m) {
            structure[m] = StructureDifference(original_, *mods_[m].Doc);
            anyStructure = anyStructure || !structure[m].empty();
            // The contents are compared only where the structure is the same. A mod that is listed
            // in From changes something; the others take no part in TakeWhole.
            if (!structure[m].empty() || !SameTemplateContent(original_, *mods_[m].Doc))
                report_.From.push_back(m);
        }
        // No mod changes anything, so the document is left untouched, string table included.
        if (report_.From.empty()) return std::move(report_);
        if (anyStructure) {
            TakeWhole(structure);
            return std::move(report_);
        }
        // The values are compared through strings_, so it is planned before them.
        // CheckRemovedStrings needs the merged values to see which removed entries are still in
        // use. WriteInto comes last, because it closes up the references in the result, while the
        // steps before it read them by the table not yet closed up.
        PlanStrings();
        MergeGuids();
        MergeValues();
        MergeBlockSizes();
        CheckRemovedStrings();
        strings_->WriteInto(original_);
        return std::move(report_);
    }

private:
    const TemplateDocument& Mod(std::size_t m) const { return *mods_[m].Doc; }
    const std::string& Name(std::size_t m) const { return mods_[m].Name; }

    // Joins the names as a sentence would: one gives "A", two "A and B", three "A, B and C".
    std::string Names(const std::vector<std::size_t>& which) const {
        std::string text;
        for (std::size_t k = 0; k < which.size(); ++k) {
            if (k > 0) text += k + 1 == which.size() ? " and " : ", ";
            text += Name(which[k]);
        }
        return text;
    }

    // Lists a conflict and settles it: by a person's choice, else by the policy among the mods
    // that changed it. The choice it was settled with, if any.
    std::optional<ModChoice> Settle(ModConflict conflict) {
        std::optional<ModChoice> choice;
        if (choose_) choice = choose_(conflict);
        const auto listed = [&](std::size_t m) {
            return std::any_of(conflict.Mods.begin(), conflict.Mods.end(),
                               [&](const ModConflict::ModValue& value) { return value.Mod == m; });
        };
        // A choice must name a mod that this conflict lists, or bring a typed text where the
        // conflict can take one. Any other is dropped, and the policy decides as if no choice had
        // been made.
        if (choice && choice->Mod && !listed(*choice->Mod)) choice.reset();
        if (choice && !choice->Mod && !(choice->Typed && conflict.Typeable)) choice.reset();
        // The callers list the mods in load order, so front and back are the first and the last of
        // those listed. Under ConflictPolicy::Stop there is no choice, and the callers then leave
        // the original's part as it is.
        if (!choice && policy_ != ConflictPolicy::Stop && !conflict.Mods.empty())
            choice = ModChoice{policy_ == ConflictPolicy::First ? conflict.Mods.front().Mod
                                                                : conflict.Mods.back().Mod,
                               std::nullopt};
        if (choice) {
            conflict.TakenFrom = choice->Mod;
            conflict.Typed = !choice->Mod;
        }
        // Conflicts go into the report whether settled or not, in the order the merge meets them.
        report_.Conflicts.push_back(std::move(conflict));
        return choice;
    }

    // --- Another structure ---

    // Some mod differs from the original in structure: the template is taken whole from the
    // one mod that changes it (or from the first of several that are all the same), else that
    // is a conflict between every mod that changes it.
    void TakeWhole(const std::vector<std::string>& structure) {
        const std::vector<std::size_t>& changers = report_.From;
        bool alike = true;
        // Comparing each one with the first is enough. With a single changer the loop does not
        // run, so its template is taken without a conflict being listed.
        for (std::size_t k = 1; k < changers.size() && alike; ++k)
            alike = StructureDifference(Mod(changers[0]), Mod(changers[k])).empty() &&
                    SameTemplateContent(Mod(changers[0]), Mod(changers[k]));
        std::optional<std::size_t> whole;
        if (alike) {
            whole = changers.front();
        } else {
            ModConflict conflict;
            conflict.Where = "the classes";
            conflict.Original = std::to_string(ClassCount(original_)) + " classes";
            std::vector<std::size_t> structural, others;
            // Mods that change just values are listed too: taking another mod's template whole
            // drops their changes, so they have to be among the choices.
            for (std::size_t m : changers) {
                const std::string& difference = structure[m];
                conflict.Mods.push_back(
                    {m, difference.empty() ? "changes values only"
                                           : "differs in structure: " + EscapeText(difference)});
                (difference.empty() ? others : structural).push_back(m);
            }
            // others can be empty only with two or more structural changers, since a single
            // changer was taken above. With A differing in structure and B changing values the
            // text reads "; A differs from the original in structure and B changes this template
            // too, so it is taken whole from one mod or not at all".
            conflict.Why = "; " + Names(structural) +
                           (structural.size() == 1 ? " differs" : " differ") +
                           " from the original in structure and " +
                           (others.empty() && structural.size() > 1
                                ? std::string("they differ from each other")
                                : Names(others) + (others.size() == 1 ? " changes" : " change") +
                                      " this template too") +
                           ", so it is taken whole from one mod or not at all";
            const auto choice = Settle(std::move(conflict));
            if (choice && choice->Mod) whole = *choice->Mod;
        }
        // Without a choice the original stays as it was, and the conflict stands open in the
        // report.
        if (!whole) return;
        report_.TakenWhole = *whole;
        // The document is copied, so the mod's own stays as the caller gave it.
        original_ = Mod(*whole);
    }

    // --- The string table ---

    void PlanStrings() {
        std::vector<const StringList*> tables;
        std::vector<std::string> names;
        for (std::size_t m = 0; m < mods_.size(); ++m) {
            tables.push_back(&StringsOf(Mod(m)));
            names.push_back(Name(m));
        }
        const StringList& originalTable = StringsOf(original_);
        // The function is used while the table is being built and is not kept, so what it refers
        // to here need not live longer. Conflicts over strings therefore come first in the report.
        strings_.emplace(originalTable, tables, std::move(names),
                         [&](std::size_t k, const std::vector<std::optional<std::string>>& texts)
                             -> std::optional<std::size_t> {
                             ModConflict conflict;
                             conflict.Where = "string " + std::to_string(k);
                             conflict.Original = QuotedText(originalTable[k]);
                             // An entry the mod removed has no text, and that compares unequal to
                             // the original's text too, so it is listed as "(removed)". Mods that
                             // kept the original's text are left out.
                             for (std::size_t m = 0; m < texts.size(); ++m)
                                 if (texts[m] != originalTable[k])
                                     conflict.Mods.push_back(
                                         {m, texts[m] ? QuotedText(*texts[m]) : "(removed)"});
                             const auto choice = Settle(std::move(conflict));
                             if (choice) return choice->Mod;
                             return std::nullopt;
                         });
    }

    // --- Header references and block sizes ---

    void MergeGuids() {
        // The two header GUIDs are merged apart from each other, as text. With the original at X
        // and three mods at X, Y and Y, the pick is Side with the second mod, and Y is taken
        // without a conflict; with X, Y and Z it goes to Settle.
        for (int which : {1, 2}) {
            std::vector<std::string> guids;
            for (std::size_t m = 0; m < mods_.size(); ++m)
                guids.push_back(HeaderGuidOf(Mod(m), which));
            const std::string& original = HeaderGuidOf(original_, which);
            const SidesPick pick = PickAmongSides(original, guids);
            std::optional<std::size_t> taken;
            if (pick.What == SidesPick::Kind::Side) taken = pick.Side;
            if (pick.What == SidesPick::Kind::Conflict) {
                ModConflict conflict;
                conflict.Where = "GUID" + std::to_string(which);
                conflict.Original = EscapeText(original);
                for (std::size_t m : pick.Changers)
                    conflict.Mods.push_back({m, EscapeText(guids[m])});
                if (const auto choice = Settle(std::move(conflict))) taken = choice->Mod;
            }
            if (taken) SetHeaderGuid(original_, which, guids[*taken]);
        }
    }

    // A block size stated short of (or beyond) the content is merged as its distance from the
    // content, as the three-way merge does.
    void MergeBlockSizes() {
        // Working with the distance keeps a longer value from looking like a changed size: with
        // the original at 0, a mod that adds bytes and states the new size exactly is still at 0.
        // With the original at -4 and two mods at -4 and 0, the second mod's 0 is taken.
        for (int i = 0; i < ClassCount(original_); ++i) {
            std::vector<std::int64_t> slack;
            for (std::size_t m = 0; m < mods_.size(); ++m)
                slack.push_back(ClassBlockSlack(Mod(m), i));
            const std::int64_t original = ClassBlockSlack(original_, i);
            const SidesPick pick = PickAmongSides(original, slack);
            std::optional<std::size_t> taken;
            if (pick.What == SidesPick::Kind::Side) taken = pick.Side;
            if (pick.What == SidesPick::Kind::Conflict) {
                // The sign goes into the words: -4 reads "4 bytes short of its content", 0 reads
                // "0 bytes beyond its content".
                const auto text = [](std::int64_t n) {
                    return (n < 0 ? std::to_string(-n) + " bytes short of"
                                  : std::to_string(n) + " bytes beyond") +
                           std::string(" its content");
                };
                ModConflict conflict;
                conflict.Where = MergeClassText(original_, i) + ": the block size it states";
                conflict.Original = text(original);
                for (std::size_t m : pick.Changers)
                    conflict.Mods.push_back({m, text(slack[m])});
                if (const auto choice = Settle(std::move(conflict))) taken = choice->Mod;
            }
            if (taken) SetClassBlockSlack(original_, i, slack[*taken]);
        }
    }

    // --- Values ---

    void MergeValues() {
        for (int i = 0; i < ClassCount(original_); ++i) {
            // A class whose records are the same bytes in every mod has nothing to merge.
            bool same = true;
            for (std::size_t m = 0; m < mods_.size() && same; ++m)
                same = SameRecordsAsRead(original_, i, Mod(m), i);
            if (same) continue;
            // i and j are used for the mods' documents as well. That relies on Run having sent
            // each difference in structure to TakeWhole.
            for (int j = 0; j < PropertyCount(original_, i); ++j)
                MergeProperty(i, j);
        }
    }

    void MergeProperty(int i, int j) {
        const TProperty& property = PropertyOf(original_, i, j);
        const std::string type(TypeOf(original_, property));
        const ByteView original = ValueOf(property);
        // One buffer per mod, all made before the loop. A value whose references moved is a view
        // into its buffer, so the buffers have to stay where they are until the merge of this
        // property is done.
        std::vector<Bytes> storage(mods_.size());
        std::vector<Version> changers;
        std::vector<std::size_t> incomplete;
        for (std::size_t m = 0; m < mods_.size(); ++m) {
            const ByteView asRead = ValueOf(PropertyOf(Mod(m), i, j));
            bool complete = true;
            const ByteView inTable =
                strings_->ValueInTable(m, type, asRead, StringsOf(Mod(m)), storage[m], complete);
            // Tested after the references were moved, so that equal bytes mean equal strings. A
            // mod that holds the original's value is no changer and is not named in a conflict.
            if (inTable == original) continue;
            if (!complete) incomplete.push_back(m);
            changers.push_back({m, inTable, asRead});
        }
        if (changers.empty()) return;
        const Place place{i, j, std::nullopt};
        Bytes merged;
        // If the references of one changer could not all be moved, its bytes cannot be matched
        // with the others' part by part. The property then goes to Conflict as a whole, even when
        // that mod is the only changer.
        if (!incomplete.empty()) {
            merged =
                Conflict(place, type, original, changers,
                         "; " + Names(incomplete) + (incomplete.size() == 1 ? " holds" : " hold") +
                             " an object array that does not decode, so the strings it "
                             "names cannot be carried into the merged table");
        } else {
            merged = MergeValue(place, type, original, changers, 0);
        }
        // original is a view of the value being replaced, so it is not used after this. merged
        // owns its bytes.
        if (merged != original) ReplaceValueOf(original_, i, j, merged);
    }

    static bool AllAgree(const std::vector<Version>& changers) {
        return std::all_of(changers.begin(), changers.end(),
                           [&](const Version& v) { return v.InTable == changers.front().InTable; });
    }

    // A value changed by changers (each holding another value than the original).
    Bytes MergeValue(const Place& place, std::string_view type, ByteView original,
                     const std::vector<Version>& changers, int depth) {
        // changers must not be empty. A single one agrees with itself and is taken here, so the
        // two ways below get at least two changers that do not all agree.
        if (AllAgree(changers)) return Bytes(changers.front().InTable);
        if (IsObjectArrayType(type)) return MergeArray(place, type, original, changers, depth);
        return Conflict(place, type, original, changers, "");
    }

    std::string Describe(const Place& place) const {
        if (!place.Path) return MergePlaceText(original_, place.Class, place.Row);
        const std::string path = ElementPathText(*place.Path);
        return MergePlaceText(original_, place.Class, place.Row, &path);
    }

    // A class property has no path yet, so one is started from its name, without steps.
    ElementPath PathOf(const Place& place) const {
        return place.Path ? *place.Path
                          : ElementPath{PropertyPathName(original_, place.Class, place.Row), {}};
    }

    // Works on a copy, so the place of the array stays as it is for its other elements and
    // properties.
    Place Child(const Place& place, std::size_t element, std::string name) const {
        Place child = place;
        child.Path = PathOf(place);
        child.Path->Steps.push_back({element, std::move(name)});
        return child;
    }

    // A value changed several ways: listed with every text (all in the hex form where two read
    // alike although their bytes differ), and taken as it is settled.
    Bytes Conflict(const Place& place, std::string_view type, ByteView original,
                   const std::vector<Version>& changers, std::string why) {
        ModConflict conflict;
        conflict.Where = Describe(place);
        conflict.Type = EscapeText(type);
        conflict.Why = std::move(why);
        conflict.Typeable = TakesTypedText(KindOfType(type));
        // texts[0] and bytes[0] are the original's, and entry k + 1 belongs to changers[k]. Each
        // text is made from AsRead with that mod's context, as the indices in it belong to the
        // mod's own table, while the bytes are compared in the merged table, where an index means
        // the same string for each mod.
        std::vector<std::string> texts{FormatValue(type, original, originalContext_)};
        std::vector<ByteView> bytes{original};
        for (const Version& v : changers) {
            texts.push_back(FormatValue(type, v.AsRead, contexts_[v.Mod]));
            bytes.push_back(v.InTable);
        }
        bool alike = false;
        // Looks at each pair, the original included, until it finds two that read the same for
        // different bytes. A person could not tell such choices apart.
        for (std::size_t a = 0; a < texts.size() && !alike; ++a)
            for (std::size_t b = a + 1; b < texts.size() && !alike; ++b)
                alike = texts[a] == texts[b] && bytes[a] != bytes[b];
        if (alike && !IsObjectArrayType(type)) {
            // The whole list changes its form, not just the pair that reads alike, so the entries
            // can be compared with each other. The mods' bytes are shown as in their files.
            texts[0] = HexForm(original);
            for (std::size_t k = 0; k < changers.size(); ++k)
                texts[k + 1] = HexForm(changers[k].AsRead);
        }
        conflict.Original = EscapeText(texts[0]);
        for (std::size_t k = 0; k < changers.size(); ++k)
            conflict.Mods.push_back({changers[k].Mod, EscapeText(texts[k + 1])});
        const auto choice = Settle(std::move(conflict));
        // An open conflict leaves the original's bytes in the result.
        if (!choice) return Bytes(original);
        if (choice->Typed) return *choice->Typed;
        // The bytes in the merged table's terms are returned, not those read, because the result
        // will refer to that table.
        for (const Version& v : changers)
            if (v.Mod == *choice->Mod) return Bytes(v.InTable);
        return Bytes(original);
    }

    static std::string CountText(std::size_t original, std::size_t count) {
        return std::to_string(original) + " to " + std::to_string(count);
    }

    // Why the elements cannot be paired, when some mod changed their count.
    std::string CountReason(std::size_t count, const std::vector<Version>& changers,
                            const std::vector<std::size_t>& counts) const {
        // Splits the changers into those with another count than the original and those with the
        // same. For an original of 5 elements, A with 6 and B with 5, the text is "; A changed the
        // number of elements (5 to 6) and B changed elements, which then cannot be paired".
        std::vector<std::size_t> counted, others;
        std::string changes;
        for (std::size_t k = 0; k < changers.size(); ++k) {
            if (counts[k] == count) {
                others.push_back(changers[k].Mod);
                continue;
            }
            counted.push_back(changers[k].Mod);
            if (!changes.empty()) changes += ", ";
            changes += CountText(count, counts[k]);
        }
        const std::string what =
            Names(counted) + " changed the number of elements (" + changes + ")";
        if (others.empty()) return "; " + what;
        return "; " + what + " and " + Names(others) +
               " changed elements, which then cannot be paired";
    }

    // An object array that changers changed in different ways: element by element where every
    // one still pairs its elements with the original's, else as a whole.
    Bytes MergeArray(const Place& place, std::string_view type, ByteView original,
                     const std::vector<Version>& changers, int depth) {
        std::string why;
        const auto o = TryDecodeObjectArrayView(original, &why);
        if (!o)
            return Conflict(place, type, original, changers,
                            "; the original does not decode as an object array, so it is merged "
                            "as a whole (" +
                                why + ")");
        // views[k] belongs to changers[k]. One array that does not decode is enough to give up the
        // merge by elements for all of them.
        std::vector<ObjectArrayView> views;
        for (const Version& v : changers) {
            auto view = TryDecodeObjectArrayView(v.InTable, &why);
            if (!view)
                return Conflict(place, type, original, changers,
                                "; " + Name(v.Mod) +
                                    " does not decode as an object array, so it is merged as a "
                                    "whole (" +
                                    why + ")");
            views.push_back(std::move(*view));
        }
        // depth counts the arrays around this one and is 0 for a value that a class property
        // holds. MergeElement adds one at each step down, so this test is what bounds the
        // recursion.
        if (depth >= MaxNestedArrays)
            return Conflict(place, type, original, changers,
                            "; it lies too deep inside other arrays to be merged element by "
                            "element");
        // What lies outside the elements is looked at before any element is merged: the active
        // flag, the bytes after the last element and the count. Doing it first means that an array
        // given up as a whole has not already listed conflicts about its elements.
        std::vector<std::uint8_t> flags;
        std::vector<ByteView> afters;
        std::vector<std::size_t> counts;
        for (const ObjectArrayView& view : views) {
            flags.push_back(view.ActiveFlag);
            afters.push_back(view.AfterElements());
            counts.push_back(view.Elements.size());
        }
        const SidesPick flag = PickAmongSides(o->ActiveFlag, flags);
        if (flag.What == SidesPick::Kind::Conflict)
            return Conflict(place, type, original, changers,
                            "; " + ChangersText(changers, flag) + " changed its active flag");
        const SidesPick after = PickAmongSides(o->AfterElements(), afters);
        if (after.What == SidesPick::Kind::Conflict)
            return Conflict(place, type, original, changers,
                            "; " + ChangersText(changers, after) +
                                " changed the bytes after its last element");
        const std::size_t count = o->Elements.size();
        // Elements are paired by position, and a changed count leaves open which one was added or
        // removed. One changer with another count thus makes the array a conflict, even if the
        // others kept theirs.
        if (std::any_of(counts.begin(), counts.end(), [&](std::size_t n) { return n != count; }))
            return Conflict(place, type, original, changers, CountReason(count, changers, counts));

        std::vector<ArrayElementEdit> edits(count);
        for (std::size_t e = 0; e < count; ++e) {
            // Each edit starts out as the original's element. MergeElement leaves it so, adds new
            // values for some properties, or replaces it whole.
            edits[e].Original = &o->Elements[e];
            MergeElement(place, changers, views, *o, e, edits[e], depth);
        }
        const std::uint8_t activeFlag =
            flag.What == SidesPick::Kind::Side ? flags[flag.Side] : o->ActiveFlag;
        // The encoded array ends in the original's bytes after the elements, which are cut off so
        // that the picked ones can follow. If it has 100 bytes, 4 of them trailing, and the picked
        // side has 6, it shrinks to 96 and grows to 102.
        Bytes merged = EncodeObjectArray(*o, activeFlag, edits);
        merged.resize(merged.size() - o->AfterElements().size());
        merged += after.What == SidesPick::Kind::Side ? afters[after.Side] : o->AfterElements();
        return merged;
    }

    // The pick counts places in changers, not mods: where the changers are mods 1 and 4, place 1
    // stands for mod 4.
    std::string ChangersText(const std::vector<Version>& changers, const SidesPick& pick) const {
        std::vector<std::size_t> mods;
        for (std::size_t k : pick.Changers)
            mods.push_back(changers[k].Mod);
        return Names(mods);
    }

    // Replaces the element by a copy of span. The link to the original's element and any new
    // values for its properties are dropped, since the bytes hold the complete element.
    static void TakeElement(ArrayElementEdit& edit, ByteView span) {
        edit.Original = nullptr;
        edit.NewValues.clear();
        edit.Made = Bytes(span);
    }

    void MergeElement(const Place& place, const std::vector<Version>& arrays,
                      const std::vector<ObjectArrayView>& views, const ObjectArrayView& o,
                      std::size_t e, ArrayElementEdit& edit, int depth) {
        const ArrayElementView& original = o.Elements[e];
        std::vector<std::size_t> changed; // indices into arrays
        for (std::size_t k = 0; k < arrays.size(); ++k)
            if (views[k].Elements[e].Span != original.Span) changed.push_back(k);
        if (changed.empty()) return;
        const auto span = [&](std::size_t k) { return views[k].Elements[e].Span; };
        const bool agree = std::all_of(changed.begin(), changed.end(),
                                       [&](std::size_t k) { return span(k) == span(changed[0]); });
        // Also the way for a single changer. The bytes are taken whole, so an element whose class
        // or properties changed is no conflict as long as the changers agree on it.
        if (agree) return TakeElement(edit, span(changed[0]));
        // Property p has to mean the same in the original and in each changer before the values
        // can be compared one by one.
        const bool pairs = std::all_of(changed.begin(), changed.end(), [&](std::size_t k) {
            return SameElementLayout(original, views[k].Elements[e]);
        });
        if (!pairs) {
            ModConflict conflict;
            conflict.Where =
                MergeClassText(original_, place.Class) + ", " + ElementText(PathOf(place), e);
            conflict.Original = HexForm(original.Span);
            std::vector<std::size_t> mods;
            for (std::size_t k : changed) {
                // The span lies in the merged-table bytes; Part finds the same place in the bytes
                // as the mod's file has them, and those are shown.
                conflict.Mods.push_back({arrays[k].Mod, HexForm(arrays[k].Part(span(k)).AsRead)});
                mods.push_back(arrays[k].Mod);
            }
            conflict.Why = "; changed by " + Names(mods) +
                           ", and its class or properties are not the same in them, so its "
                           "properties cannot be paired";
            const auto choice = Settle(std::move(conflict));
            // Finds the chosen mod's array again, as k counts arrays and not mods. Without a
            // choice the edit still stands for the original's element.
            if (choice && choice->Mod)
                for (std::size_t k : changed)
                    if (arrays[k].Mod == *choice->Mod) TakeElement(edit, span(k));
            return;
        }
        const std::vector<std::string> names = ElementPropertyNames(original, strings_->Table());
        // Merged property by property, so if one mod changes property 0 and another property 3 of
        // the same element, both changes are kept and no conflict arises. parts holds just the
        // mods that changed this property, as MergeValue expects.
        for (std::size_t p = 0; p < original.Properties.size(); ++p) {
            const ByteView value = original.Properties[p].Value();
            std::vector<Version> parts;
            for (std::size_t k : changed) {
                const ByteView part = views[k].Elements[e].Properties[p].Value();
                if (part != value) parts.push_back(arrays[k].Part(part));
            }
            if (parts.empty()) continue;
            // The type index is looked up in the merged table, as these elements were decoded from
            // values already moved into it. If the type is an object array, MergeValue leads back
            // to MergeArray one level deeper.
            const std::string_view type = strings_->TypeText(original.Properties[p].TypeIndex());
            Bytes merged = MergeValue(Child(place, e, names[p]), type, value, parts, depth + 1);
            // Properties that end up as the original has them get no entry, so an open conflict
            // leaves them unchanged.
            if (merged != value) edit.NewValues.emplace_back(p, std::move(merged));
        }
    }

    // --- Entries removed ---

    // A removed entry that the result still uses is a conflict between every mod: settled
    // toward one that kept it, the entry stays; toward one that removed it, the values that use
    // it take that mod's values, and the entry stays only where something else still uses it.
    void CheckRemovedStrings() {
        std::vector<MergedStrings::Entry>& entries = strings_->Entries();
        const std::vector<bool> removed = strings_->RemovedEntries();
        if (removed.empty()) return;
        // uses[k] is about entry k, so the same index serves both lists below.
        const std::vector<StringUses> uses = FindStringUses(original_, removed, strings_->Table());
        bool recheck = false;
        for (std::size_t k = 0; k < uses.size(); ++k) {
            if (uses[k].Count == 0) continue;
            MergedStrings::Entry& entry = entries[k];
            ModConflict conflict;
            conflict.Where = "string " + std::to_string(k);
            conflict.Original = QuotedText(entry.Text);
            std::vector<std::size_t> removers;
            // Each mod is listed here, not just those that removed the entry, so the policy picks
            // from the whole load order. With mod 0 keeping the entry and mod 1 removing it,
            // ConflictPolicy::First keeps it and the other policy follows mod 1.
            for (std::size_t m = 0; m < mods_.size(); ++m) {
                conflict.Mods.push_back(
                    {m, entry.RemovedBy[m] ? "(removed)" : QuotedText(entry.Text)});
                if (entry.RemovedBy[m]) removers.push_back(m);
            }
            conflict.Why =
                "; removed by " + Names(removers) + ", but the merge still uses it (" +
                uses[k].First +
                (uses[k].Count > 1 ? ", and " + std::to_string(uses[k].Count - 1) + " more"
                                   : std::string()) +
                ")";
            const auto choice = Settle(std::move(conflict));
            // Without a choice, or with a mod that kept the entry, the entry goes back into the
            // table and the places that use it can stay as they are.
            if (!choice || !choice->Mod || !entry.RemovedBy[*choice->Mod]) {
                entry.Removed = false;
                continue;
            }
            recheck = true;
            const std::size_t m = *choice->Mod;
            // The mod's value for the whole row replaces the merged one, so changes that other
            // mods made in the same value go with it. It is moved into the merged table first,
            // like the values in MergeProperty.
            for (const auto& [i, j] : uses[k].ValueRows) {
                Bytes storage;
                bool complete = true;
                const TProperty& property = PropertyOf(original_, i, j);
                const ByteView value = strings_->ValueInTable(m, TypeOf(original_, property),
                                                              ValueOf(PropertyOf(Mod(m), i, j)),
                                                              StringsOf(Mod(m)), storage, complete);
                if (value != ValueOf(property)) ReplaceValueOf(original_, i, j, value);
            }
        }
        if (!recheck) return;
        // The result is searched once more, because a value just taken may name another removed
        // entry, and uses outside the listed value rows are still there. Entries found in use now
        // simply stay, without a second conflict.
        const std::vector<bool> stillRemoved = strings_->RemovedEntries();
        if (stillRemoved.empty()) return;
        const std::vector<StringUses> left =
            FindStringUses(original_, stillRemoved, strings_->Table());
        for (std::size_t k = 0; k < left.size(); ++k)
            if (left[k].Count > 0) entries[k].Removed = false;
    }

    TemplateDocument& original_;
    const std::vector<ModInput>& mods_;
    ConflictPolicy policy_;
    // May be empty; Settle tests it before the call, and the policy then decides alone.
    const ChooseForConflict& choose_;
    ValueContext originalContext_;
    // One for each mod, in the order of mods_.
    std::vector<ValueContext> contexts_;
    ModMergeReport report_;
    // Filled by PlanStrings, and left empty where no mod changes anything or the template is taken
    // whole. The steps that Run calls after PlanStrings depend on it.
    std::optional<MergedStrings> strings_;
};

} // namespace

ModMergeReport MergeMods(TemplateDocument& original, const std::vector<ModInput>& mods,
                         ConflictPolicy policy, const ValueSettings& settings,
                         const ChooseForConflict& choose) {
    // The merger keeps references to these arguments and lives no longer than this statement.
    return ModMerger(original, mods, policy, settings, choose).Run();
}

} // namespace brenvik

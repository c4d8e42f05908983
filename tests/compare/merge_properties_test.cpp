// Properties that hold for every template the generator makes: merging a side onto an
// unchanged one gives that side byte for byte, whatever changed inside its object arrays
// (nested ones too) and in its string table; merging one mod onto its original gives that mod;
// mods that change disjoint values give the same values in any load order.

#include "compare/array_diff.h"
#include "compare/element_path.h"
#include "compare/mod_merge.h"
#include "compare/string_references.h"
#include "compare/string_usage.h"
#include "compare/template_access.h"
#include "compare/template_merge.h"
#include "test_documents.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using bench::Rng;

// Each test counts up from this seed and prints the seed on failure, so a failing case can be run
// again by itself.
constexpr std::uint64_t FirstSeed = 0x5EED0000;
constexpr int Seeds = 400;

// Each call overwrites the same file, so a document must stay usable after its file has changed.
// The outcome is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
TemplateDocument ReadBytes(const TempDir& dir, const Bytes& bytes) {
    const auto path = dir / "read.tple";
    WriteFile(path, bytes);
    TemplateDocument doc;
    const ReadResult result = ReadTemplate(doc, path.string());
    EXPECT_EQ(result.Outcome, ReadOutcome::Completed) << result.Message;
    return doc;
}

// Indices into the table have 16 bits, so the count is capped at what such a number can hold.
std::uint16_t StringCount(const TemplateDocument& doc) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(StringsOf(doc).size(), 65535));
}

// A new value of the type, or the old one with a byte flipped.
Bytes OtherValue(std::string_view type, ByteView value, std::uint16_t strings, Rng& rng) {
    Bytes other(value);
    // An empty value has no byte to flip, so it gets a new one in any case. A new value may happen
    // to equal the old.
    if (other.empty() || rng.Chance(50)) return bench::SyntheticValue(type, rng, strings);
    // The mask is 1 to 255, never 0, so the chosen byte is sure to change.
    other[rng.Below(static_cast<std::uint32_t>(other.size()))] ^=
        static_cast<char>(1 + rng.Below(255));
    return other;
}

// An object array value with one change inside it, at any depth: an element property's value
// changed, an element repeated at the end or the last one dropped. nullopt when it has no
// element to change.
std::optional<Bytes> ChangedArray(ByteView value, const StringList& names, Rng& rng) {
    const auto view = TryDecodeObjectArrayView(value);
    if (!view || view->Elements.empty()) return std::nullopt;
    const std::size_t e = rng.Below(static_cast<std::uint32_t>(view->Elements.size()));
    const ArrayElementView& element = view->Elements[e];
    if (rng.Chance(15)) {
        // Entries with an Original stand for elements kept as they are. They point into view,
        // which must therefore live until the array is encoded. The entry with a null Original
        // carries the complete bytes of the repeated element instead.
        std::vector<ArrayElementEdit> edits(view->Elements.size());
        for (std::size_t k = 0; k < edits.size(); ++k)
            edits[k].Original = &view->Elements[k];
        if (rng.Chance(50))
            edits.pop_back();
        else
            edits.push_back({nullptr, {}, Bytes(element.Span)});
        return EncodeObjectArray(*view, view->ActiveFlag, edits);
    }
    // The second way to nullopt: the chosen element exists but has no property to change.
    if (element.Properties.empty()) return std::nullopt;
    const std::size_t p = rng.Below(static_cast<std::uint32_t>(element.Properties.size()));
    const ArrayPropertyView& property = element.Properties[p];
    // The type index can lie past the table. The empty type then counts as no array, and the value
    // is changed as plain bytes.
    const std::string_view type =
        property.TypeIndex() < names.size() ? std::string_view(names[property.TypeIndex()]) : "";
    std::optional<Bytes> changed;
    // Going deeper can fail, for instance on an empty nested array; changed is then still nullopt
    // and the value is replaced as a whole below. That also happens to a share of the intact
    // nested arrays, so the merge meets arrays whose bytes no longer decode.
    if (IsObjectArrayType(type) && rng.Chance(70))
        changed = ChangedArray(property.Value(), names, rng);
    if (!changed)
        changed =
            OtherValue(type, property.Value(),
                       static_cast<std::uint16_t>(std::min<std::size_t>(names.size(), 65535)), rng);
    // Each level of the recursion encodes its own array around the changed value, so a value that
    // grew or shrank deep inside is taken up by all arrays around it.
    return ReplaceArrayValues(*view, {{e, p, *changed}});
}

struct Site {
    int Class, Row;
};

// Goes by the type's text alone. A listed value may still be empty or undecodable, so callers have
// to expect nullopt from ChangedArray.
std::vector<Site> ArraysOf(const TemplateDocument& doc) {
    std::vector<Site> sites;
    for (int i = 0; i < ClassCount(doc); ++i)
        for (int j = 0; j < PropertyCount(doc, i); ++j)
            if (IsObjectArrayType(TypeOf(doc, PropertyOf(doc, i, j)))) sites.push_back({i, j});
    return sites;
}

// Points a value reference somewhere in the document (inside arrays too) at index.
bool PointAReferenceAt(TemplateDocument& doc, std::uint16_t index, Rng& rng) {
    struct Reference {
        Site site;
        // A byte offset from the start of the property's whole value, also for a reference deep
        // inside nested arrays.
        std::size_t at;
    };
    std::vector<Reference> references;
    for (int i = 0; i < ClassCount(doc); ++i)
        for (int j = 0; j < PropertyCount(doc, i); ++j) {
            const TProperty& property = PropertyOf(doc, i, j);
            ForEachStringReference(TypeOf(doc, property), ValueOf(property), StringsOf(doc),
                                   [&](const StringReference& ref) {
                                       // Only values are candidates. Pointing the name or type of
                                       // an element property elsewhere would change the structure,
                                       // which must stay that of the original.
                                       if (ref.What == StringReference::Role::Value)
                                           references.push_back({{i, j}, ref.At});
                                   });
        }
    if (references.empty()) return false;
    const Reference& chosen = references[rng.Below(static_cast<std::uint32_t>(references.size()))];
    // The change is made in a copy and then put back. Two bytes are overwritten in place, so the
    // size and the other offsets stay the same.
    Bytes value(ValueOf(PropertyOf(doc, chosen.site.Class, chosen.site.Row)));
    StoreU16(value.data() + chosen.at, index);
    ReplaceValueOf(doc, chosen.site.Class, chosen.site.Row, value);
    return true;
}

// Counts changes that really took place, summed over all seeds. The tests check the totals at the
// end, so that a generator that stopped producing such cases could not let them pass emptily.
struct Mutations {
    int arrays = 0, appended = 0, removed = 0;
};

// A copy of doc with one to three changes: values (new ones of the same type, or a byte
// flipped), changes inside object arrays, string entries changed, appended and used, or the
// last one removed where nothing uses it, header references. Its structure stays that of doc.
Bytes Mutated(const TemplateDocument& original, Rng& rng, Mutations& made) {
    TemplateDocument doc = original;
    const int changes = static_cast<int>(rng.Between(1, 3));
    for (int change = 0; change < changes; ++change) {
        switch (rng.Below(7)) {
        case 0: {
            const int c = static_cast<int>(rng.Below(static_cast<std::uint32_t>(ClassCount(doc))));
            const int rows = PropertyCount(doc, c);
            if (rows == 0) break;
            const int row = static_cast<int>(rng.Below(static_cast<std::uint32_t>(rows)));
            const TProperty& property = PropertyOf(doc, c, row);
            // The new value is complete before ReplaceValueOf runs, so the views of the old value
            // are no longer needed when it is replaced.
            ReplaceValueOf(
                doc, c, row,
                OtherValue(TypeOf(doc, property), ValueOf(property), StringCount(doc), rng));
            break;
        }
        // Two of the seven draws lead here, which gives changes inside arrays more weight than the
        // other kinds.
        case 1:
        case 2: {
            const std::vector<Site> arrays = ArraysOf(doc);
            if (arrays.empty()) break;
            const Site site = arrays[rng.Below(static_cast<std::uint32_t>(arrays.size()))];
            const auto changed =
                ChangedArray(ValueOf(PropertyOf(doc, site.Class, site.Row)), StringsOf(doc), rng);
            if (!changed) break;
            ReplaceValueOf(doc, site.Class, site.Row, *changed);
            ++made.arrays;
            break;
        }
        case 3: {
            // Needs a table with at least one string. The appended character may be any byte, zero
            // and non-ASCII ones included, and every value that uses the entry changes its text
            // with it.
            const std::size_t index = rng.Below(static_cast<std::uint32_t>(StringsOf(doc).size()));
            SetStringEntry(doc, index, StringAt(doc, index) + static_cast<char>(rng.Below(256)));
            break;
        }
        case 4: {
            // An index equal to the size appends. With only four possible texts, two rounds can
            // append the same text twice, so the table may hold duplicates.
            const std::size_t index = StringsOf(doc).size();
            SetStringEntry(doc, index, "Appended " + std::to_string(rng.Below(4)));
            // Adds 1 only if a reference was found to point at the new string. Without one, the
            // string stays in the table unused and is not counted.
            made.appended += PointAReferenceAt(doc, static_cast<std::uint16_t>(index), rng);
            break;
        }
        case 5: {
            // Only the last entry can go without renumbering the ones behind it, and only if its
            // use count is zero, as a reference to it would otherwise point past the table.
            const std::size_t last = StringsOf(doc).size() - 1;
            if (CountUsesOfString(doc, last).Total() != 0) break;
            ResizeStrings(doc, last);
            ++made.removed;
            break;
        }
        // Draw 6: one of the two header references, number 1 or 2, gets random bytes.
        default:
            SetHeaderGuid(doc, static_cast<int>(1 + rng.Below(2)),
                          GuidRefToText(bench::RandomBytes(rng, GuidRefSize)));
        }
    }
    return WriteTemplateToBytes(doc);
}

// A generated template, now and then with a few strings nothing uses at the end of its table.
Bytes Original(const TempDir& dir, std::uint64_t seed, Rng& rng) {
    const Bytes built = BuildTemplate(bench::SmallTemplate(seed));
    // Zero, one or two spare strings. Being unused and last, they are what the removal case of
    // Mutated can take away; a table that ends in a used string gives it nothing to do.
    const int spare = static_cast<int>(rng.Below(3));
    if (spare == 0) return built;
    TemplateDocument doc = ReadBytes(dir, built);
    for (int k = 0; k < spare; ++k)
        SetStringEntry(doc, StringsOf(doc).size(), "Spare " + std::to_string(k));
    return WriteTemplateToBytes(doc);
}

// Covers the merge of three documents both ways round: with the change on their side, merge(A, A,
// B), and on ours, merge(A, B, A). Both must end in B, down to its string table, and with no
// preference set a conflict would be reported instead of settled.
TEST(MergeProperties, MergingOntoAnUnchangedSideGivesTheOtherSideByteForByte) {
    TempDir dir;
    int changed = 0;
    Mutations made;
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds; ++seed) {
        Rng rng(seed);
        const Bytes a = Original(dir, seed, rng);
        const TemplateDocument docA = ReadBytes(dir, a);
        // The changed side is written to bytes and read back, so the merge gets documents as they
        // come from files.
        const Bytes b = Mutated(docA, rng, made);
        const TemplateDocument docB = ReadBytes(dir, b);
        changed += a != b;
        for (const bool theirsChanged : {true, false}) {
            // The merge writes its result into base, so each direction starts from a fresh read of
            // A.
            TemplateDocument base = ReadBytes(dir, a);
            const MergeReport report =
                MergeTemplates(base, theirsChanged ? docA : docB, theirsChanged ? docB : docA,
                               MergePreference::None, NoDataSettings());
            ASSERT_EQ(report.Conflicts, std::vector<std::string>{}) << "seed " << seed;
            ASSERT_EQ(WriteTemplateToBytes(base), b)
                << "seed " << seed << (theirsChanged ? ": merge(A, A, B)" : ": merge(A, B, A)");
        }
    }
    // Below 100 percent because a drawn change can have no effect: more than 360 of the 400 seeds
    // must give a different file.
    EXPECT_GT(changed, Seeds * 9 / 10); // the mutations really change the files
    // ... and reach inside arrays and the string table.
    EXPECT_GT(made.arrays, Seeds / 4);
    EXPECT_GT(made.appended, Seeds / 20);
    EXPECT_GT(made.removed, Seeds / 20);
}

// Every element property that holds no array, down to any depth: the levels to it.
void Leaves(ByteView value, const StringList& names, std::vector<ArrayLevel>& where,
            std::vector<std::vector<ArrayLevel>>& leaves) {
    // where is one path shared by the whole recursion: a level is pushed before going in and
    // popped after, so it leaves as it came, and leaves receives copies.
    const auto view = TryDecodeObjectArrayView(value);
    // A value that does not decode adds nothing, so an array-typed property with damaged bytes is
    // not listed as a leaf either.
    if (!view) return;
    for (std::size_t e = 0; e < view->Elements.size(); ++e)
        for (std::size_t p = 0; p < view->Elements[e].Properties.size(); ++p) {
            const ArrayPropertyView& property = view->Elements[e].Properties[p];
            where.push_back({e, p});
            const std::uint16_t type = property.TypeIndex();
            if (type < names.size() && IsObjectArrayType(names[type]))
                Leaves(property.Value(), names, where, leaves);
            else
                leaves.push_back(where);
            where.pop_back();
        }
}

// Every step narrows value to the bytes of one property. The decoded view is gone after each step,
// so Value() has to refer to the bytes of the array and not to the view.
ByteView LeafAt(ByteView value, const std::vector<ArrayLevel>& levels) {
    for (const ArrayLevel& level : levels)
        value =
            DecodeObjectArrayView(value).Elements[level.Element].Properties[level.Property].Value();
    return value;
}

// Rebuilds the value from the inside out. For the levels {2, 2}, {1, 0}, call 0 decodes the outer
// array, call 1 the nested one, and call 2 is past the last level and returns leaf; then each call
// encodes its array with the new value. The levels must lead through arrays that decode.
Bytes WithLeaf(ByteView value, const std::vector<ArrayLevel>& levels, std::size_t from,
               const Bytes& leaf) {
    if (from == levels.size()) return leaf;
    const ObjectArrayView view = DecodeObjectArrayView(value);
    const ArrayLevel& level = levels[from];
    return ReplaceArrayValues(
        view, {{level.Element, level.Property,
                WithLeaf(view.Elements[level.Element].Properties[level.Property].Value(), levels,
                         from + 1, leaf)}});
}

// Two sides change element properties of one generated array: two different ones merge into
// a file with both changes; the same one changed two ways is one conflict that names it.
TEST(MergeProperties, ChangesToDifferentElementPropertiesOfAnArrayMergeCleanly) {
    TempDir dir;
    int clean = 0, conflicts = 0;
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds; ++seed) {
        // Another random stream than the one that belongs to the plain seed, while the template
        // itself still comes from that seed.
        Rng rng(seed ^ 0xA77A);
        const TemplateLayout layout = bench::SmallTemplate(seed);
        const TemplateDocument docA = ReadBytes(dir, BuildTemplate(layout));
        const std::vector<Site> arrays = ArraysOf(docA);
        if (arrays.empty()) continue;
        const Site site = arrays[rng.Below(static_cast<std::uint32_t>(arrays.size()))];
        const StringList& names = StringsOf(docA);
        const ByteView value = ValueOf(PropertyOf(docA, site.Class, site.Row));
        std::vector<ArrayLevel> where;
        std::vector<std::vector<ArrayLevel>> leaves;
        Leaves(value, names, where, leaves);
        if (leaves.empty()) continue;
        const auto& mine = leaves[rng.Below(static_cast<std::uint32_t>(leaves.size()))];
        // The same leaf is taken on purpose now and then, and also by chance, as when there is
        // only one. The test therefore compares the paths below and does not rely on this draw.
        const auto& other =
            rng.Chance(25) ? mine : leaves[rng.Below(static_cast<std::uint32_t>(leaves.size()))];
        // The two sides use different marks, so they never agree on a changed leaf: a first byte
        // 00 becomes 11 on one side and 22 on the other. Equal changes would not be a conflict.
        const auto changedLeaf = [&](const std::vector<ArrayLevel>& levels, char mark) {
            Bytes leaf(LeafAt(value, levels));
            if (leaf.empty()) return leaf + mark; // a size that changes: still one value
            leaf[0] = static_cast<char>(leaf[0] ^ mark);
            return leaf;
        };
        const Bytes oursLeaf = changedLeaf(mine, 0x11), theirsLeaf = changedLeaf(other, 0x22);
        // Puts the changed array into a copy of the original and sends it through a file, as a
        // real side would arrive.
        const auto side = [&](const Bytes& changedValue) {
            TemplateDocument doc = docA;
            ReplaceValueOf(doc, site.Class, site.Row, changedValue);
            return ReadBytes(dir, WriteTemplateToBytes(doc));
        };
        const Bytes oursValue = WithLeaf(value, mine, 0, oursLeaf);
        const TemplateDocument ours = side(oursValue);
        const TemplateDocument theirs = side(WithLeaf(value, other, 0, theirsLeaf));

        TemplateDocument merged = docA;
        const MergeReport report =
            MergeTemplates(merged, ours, theirs, MergePreference::None, NoDataSettings());
        // Compared by content, so two separate draws of the same leaf count as the same place too.
        if (mine == other) {
            ASSERT_EQ(report.Conflicts.size(), 1u) << "seed " << seed;
            // The path: the array's name (with its number where the class repeats it), then
            // the levels down to the property.
            const std::string steps = ElementPathText(*PathAlongLevels("", value, mine, names));
            const std::string name(NameOf(docA, PropertyOf(docA, site.Class, site.Row)));
            // Only the beginning of the name is looked for, since a number such as #2 may follow
            // it when the class repeats the name.
            EXPECT_NE(report.Conflicts[0].find(", " + PathName(name)), std::string::npos)
                << "seed " << seed << ": " << report.Conflicts[0];
            // The " (" after the steps makes sure that the path ends at this property and does not
            // go on to a deeper one.
            EXPECT_NE(report.Conflicts[0].find(steps + " ("), std::string::npos)
                << "seed " << seed << ": " << report.Conflicts[0];
            ++conflicts;
            continue;
        }
        ASSERT_EQ(report.Conflicts, std::vector<std::string>{}) << "seed " << seed;
        // Their leaf goes into our value by the original levels. That works because changing a
        // leaf moves no element and no property.
        const Bytes both = WithLeaf(oursValue, other, 0, theirsLeaf);
        ASSERT_EQ(Bytes(ValueOf(PropertyOf(merged, site.Class, site.Row))), both)
            << "seed " << seed;
        // The whole file is compared, so a merge that got the array right but touched something
        // else would fail.
        ASSERT_EQ(WriteTemplateToBytes(merged), WriteTemplateToBytes(side(both)))
            << "seed " << seed;
        ++clean;
    }
    // More than 200 clean merges and more than 40 conflicts, so that neither branch goes untested;
    // seeds without a usable array were skipped.
    EXPECT_GT(clean, Seeds / 2);
    EXPECT_GT(conflicts, Seeds / 10);
}

// The same demand as for merging onto an unchanged side, but through MergeMods with a single mod.
// With one mod there is nobody to disagree with, so under the Stop policy the conflict list has to
// stay empty.
TEST(MergeProperties, MergingOneModGivesThatModByteForByte) {
    TempDir dir;
    Mutations made;
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds; ++seed) {
        Rng rng(seed ^ 0x30D);
        const Bytes a = Original(dir, seed, rng);
        const TemplateDocument original = ReadBytes(dir, a);
        const Bytes b = Mutated(original, rng, made);
        const TemplateDocument mod = ReadBytes(dir, b);
        TemplateDocument merged = ReadBytes(dir, a);
        const ModMergeReport report =
            MergeMods(merged, {{&mod, "mod.tple"}}, ConflictPolicy::Stop, NoDataSettings());
        ASSERT_TRUE(report.Conflicts.empty()) << "seed " << seed;
        ASSERT_EQ(WriteTemplateToBytes(merged), b) << "seed " << seed;
    }
    EXPECT_GT(made.arrays, Seeds / 4);
    EXPECT_GT(made.appended, Seeds / 20);
    EXPECT_GT(made.removed, Seeds / 20);
}

// What a value means: its bytes with every string index it holds (inside arrays too) cleared,
// and the texts those indices stand for, in order.
std::pair<Bytes, std::vector<std::string>> Meaning(const TemplateDocument& doc, int i, int j) {
    // Makes values from different tables comparable. If "Mod 1" has index 40 in one document and
    // 41 in another, both give cleared bytes with 0 in that place and the text "Mod 1", and so
    // compare equal.
    const TProperty& property = PropertyOf(doc, i, j);
    std::vector<std::string> texts;
    const Bytes cleared = RemapStringReferences(
        TypeOf(doc, property), ValueOf(property), StringsOf(doc), [&](std::uint16_t index) {
            // An index without a text keeps its number in the list, so two different indices past
            // the table still count as different once the bytes are cleared.
            if (index < StringsOf(doc).size())
                texts.push_back(StringsOf(doc)[index]);
            else
                texts.push_back(std::to_string(index) + " past the table");
            return std::uint16_t{0};
        });
    return {cleared, texts};
}

// Three mods each change values of their own (inside arrays too, now and then naming a string
// they append): in every load order the merge holds each mod's values by meaning, and the
// original's elsewhere.
TEST(MergeProperties, ModsThatTouchDisjointValuesGiveTheSameValuesInAnyOrder) {
    TempDir dir;
    int withArrays = 0, withStrings = 0;
    // Three of the six possible orders. Each mod comes first in one of them, which matters because
    // earlier mods shape the string table that later ones are merged into.
    const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}};
    for (std::uint64_t seed = FirstSeed; seed < FirstSeed + Seeds / 2; ++seed) {
        Rng rng(seed ^ 0xD15);
        const Bytes a = BuildTemplate(bench::SmallTemplate(seed));
        const TemplateDocument original = ReadBytes(dir, a);
        std::vector<Site> sites;
        for (int i = 0; i < ClassCount(original); ++i)
            for (int j = 0; j < PropertyCount(original, i); ++j)
                sites.push_back({i, j});
        // Too few properties for each of the three mods to have one of its own.
        if (sites.size() < 3) continue;
        const std::vector<Site> arrays = ArraysOf(original);
        // Turns a site into its position in sites, by which owner is indexed. Each array site is
        // also in sites, so the final return is not reached for them.
        const auto siteIndex = [&](const Site& site) {
            for (std::size_t k = 0; k < sites.size(); ++k)
                if (sites[k].Class == site.Class && sites[k].Row == site.Row) return k;
            return std::size_t{0};
        };
        // Each property is changed by one mod at most.
        std::vector<int> owner(sites.size(), -1);
        std::vector<TemplateDocument> mods(3, original);
        for (int m = 0; m < 3; ++m) {
            // The limit is drawn anew before each pass. The first pass takes place in any case,
            // since the draw is at least 1, and a fourth cannot, since it is at most 3.
            for (int change = 0; change < static_cast<int>(rng.Between(1, 3)); ++change) {
                const std::size_t k =
                    !arrays.empty() && rng.Chance(50)
                        ? siteIndex(arrays[rng.Below(static_cast<std::uint32_t>(arrays.size()))])
                        : rng.Below(static_cast<std::uint32_t>(sites.size()));
                // A property another mod has already taken is passed over, so this mod may end up
                // with fewer changes or none. Its own property may be changed again.
                if (owner[k] >= 0 && owner[k] != m) continue;
                owner[k] = m;
                TemplateDocument& doc = mods[m];
                const Site site = sites[k];
                const TProperty& property = PropertyOf(doc, site.Class, site.Row);
                // A copy of the text, because the string table it may be read from grows further
                // down, before the type is used for the last time.
                const std::string type(TypeOf(doc, property));
                std::optional<Bytes> changed;
                if (IsObjectArrayType(type))
                    changed = ChangedArray(ValueOf(property), StringsOf(doc), rng);
                withArrays += changed.has_value();
                // New indices are drawn within the original's table, not this mod's longer one, so
                // a new value does not pick a string the mod appended earlier.
                if (!changed)
                    changed = OtherValue(type, ValueOf(property), StringCount(original), rng);
                // Only a value that holds a string index of its own can name the new string. The
                // same check makes it sound to dereference the offset below.
                if (StringIndexIn(KindOfType(type), *changed) && rng.Chance(50)) {
                    // A string of the mod's own, appended and named by this value.
                    const std::size_t index = StringsOf(doc).size();
                    // Every mod appends at the end of its own copy. With 40 strings in the
                    // original, "Mod 0" of one mod and "Mod 2" of another both get index 40, so
                    // the merge has to renumber one; two mods may also append the same text.
                    SetStringEntry(doc, index, "Mod " + std::to_string(rng.Below(3)));
                    StoreU16(changed->data() + *StringIndexOffset(KindOfType(type), *changed),
                             static_cast<std::uint16_t>(index));
                    ++withStrings;
                }
                ReplaceValueOf(doc, site.Class, site.Row, *changed);
            }
        }
        // Filled completely before the inputs take pointers to its documents, as a growing vector
        // would move them.
        std::vector<TemplateDocument> read;
        for (const TemplateDocument& doc : mods)
            read.push_back(ReadBytes(dir, WriteTemplateToBytes(doc)));
        for (const auto& order : orders) {
            std::vector<ModInput> inputs;
            for (std::size_t m : order)
                inputs.push_back({&read[m], "mod" + std::to_string(m)});
            TemplateDocument merged = ReadBytes(dir, a);
            const ModMergeReport report =
                MergeMods(merged, inputs, ConflictPolicy::Stop, NoDataSettings());
            // Conflicts[0] is read only when the assertion fails, and then the list has at least
            // one entry.
            ASSERT_TRUE(report.Conflicts.empty())
                << "seed " << seed << ": " << report.Conflicts[0].Where;
            for (std::size_t k = 0; k < sites.size(); ++k) {
                // A property no mod owns must still mean what it meant in the original. Mods
                // change no structure, so class and row name the same property in every document.
                const TemplateDocument& expected = owner[k] < 0 ? original : read[owner[k]];
                ASSERT_EQ(Meaning(merged, sites[k].Class, sites[k].Row),
                          Meaning(expected, sites[k].Class, sites[k].Row))
                    << "seed " << seed << ", class " << sites[k].Class << " row " << sites[k].Row;
            }
        }
    }
    // Counted once per change, not per order: over the 200 seeds used here, more than 50 changes
    // must fall inside arrays and more than 20 must name an appended string.
    EXPECT_GT(withArrays, Seeds / 8);
    EXPECT_GT(withStrings, Seeds / 20);
}

} // namespace
} // namespace brenvik::testing

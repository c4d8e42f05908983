// The editing session beside a reference: the marks tple diff's pairing gives, following
// edits at once, the resets and their undo, walking the differences and listing them, on real
// files.

#include "session/editing_session.h"
#include "session/reference_changes.h"

#include "compare/array_diff.h"
#include "compare/template_access.h"
#include "compare/template_diff.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "object_array_builder.h"
#include "template_builder.h"
#include "template_generator.h"
#include "values/type_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace brenvik {
namespace {

using namespace fixtures;

// Turns template bytes into a document that can be shared as a reference. A read that does not
// complete is reported with EXPECT, because ASSERT returns without a value and cannot stand in a
// function that must return one; the document is handed back either way.
std::shared_ptr<const TemplateDocument> ReadShared(const Bytes& bytes) {
    auto doc = std::make_shared<TemplateDocument>();
    const ReadResult result = ReadTemplate(*doc, TemplateImage::OfBytes(bytes));
    EXPECT_EQ(result.Outcome, ReadOutcome::Completed);
    return doc;
}

// The game's original: a shop whose stock is an object array (Amount int, ItemName
// bCString), a sword, a lamp only the original has; strings 0 to 2 are item names, and
// every name is in the table given, so that the mod's own strings come after them.
TemplateLayout Original() {
    TemplateLayout layout;
    // The stock elements below name these places by number, so the order is part of the case: 3
    // with 5 makes Amount an int, 4 with 6 makes ItemName a bCString. There are 19 texts, 0 to 18,
    // which is why the mod's first string of its own lands at 19.
    layout.strings = {
        "Copper Kettle", "Dragon Scale", "Iron Pot", "Amount",  "ItemName",
        "int",           "bCString",     "gCShop",   "Stock",   "bTObjArray<class gCStock>",
        "Owner",         "Open",         "bool",     "gCSword", "Damage",
        "Weight",        "float",        "gCLamp",   "Glow"};
    // Here first is the Amount of element 0, and second is the string index of element 1's
    // ItemName. So stock(1, 1) gives the amounts 1 and 2, with the items Copper Kettle (0) and
    // Dragon Scale (1).
    auto stock = [](std::int32_t first, std::uint16_t second) {
        ObjectArrayLayout array;
        array.elements = {
            Element(Hex("C9 00 11 22 33 44 C9 00"),
                    {ElementProperty(3, 5, I32(first)), ElementProperty(4, 6, U16(0))}),
            Element(Hex("C9 00 11 22 33 44 C9 00"),
                    {ElementProperty(3, 5, I32(2)), ElementProperty(4, 6, U16(second))})};
        return BuildObjectArray(array);
    };
    // Sixteen GUID bytes and a four-byte number. As text, the first three groups show their bytes
    // in reverse, so 00112233 reads 33221100 and the whole reads
    // {33221100-5544-7766-8899-AABBCCDDEEFF}:1, which the listing test expects.
    layout.guid1 = Hex("00112233 44556677 8899AABB CCDDEEFF 01000000");
    layout.classes = {
        {"gCShop",
         {{"Stock", "bTObjArray<class gCStock>", stock(1, 1)},
          {"Owner", "bCString", U16(2)},
          {"Open", "bool", U8(1)}}},
        {"gCSword", {{"Damage", "int", I32(10)}, {"Weight", "float", F32(2.5f)}}},
        {"gCLamp", {{"Glow", "float", F32(1.0f)}}},
    };
    return layout;
}

// A mod of it: the second stock element's item and the owner renamed to strings of its own,
// a class of its own before the sword, the sword stronger with a property of its own, the
// lamp gone, GUID1 changed.
TemplateLayout Mod() {
    TemplateLayout layout = Original();
    layout.strings.push_back("Silver Ladle"); // 19
    layout.strings.push_back("Brakk");        // 20
    // Spelled out because the stock helper is local to Original. It differs from the original's
    // array in one index: 19, Silver Ladle, stands where that has 1, Dragon Scale.
    ObjectArrayLayout array;
    array.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"),
                              {ElementProperty(3, 5, I32(1)), ElementProperty(4, 6, U16(0))}),
                      Element(Hex("C9 00 11 22 33 44 C9 00"),
                              {ElementProperty(3, 5, I32(2)), ElementProperty(4, 6, U16(19))})};
    layout.guid1 = Hex("FFEEDDCC BBAA9988 77665544 33221100 01000000");
    // The banner shifts the places: the sword is class 2 here but class 1 in the original, where 2
    // is the lamp. A comparison by position would set the banner against the sword and the sword
    // against the lamp.
    layout.classes = {
        {"gCShop",
         {{"Stock", "bTObjArray<class gCStock>", BuildObjectArray(array)},
          {"Owner", "bCString", U16(20)},
          {"Open", "bool", U8(1)}}},
        {"gCBanner", {{"Colour", "int", I32(3)}}},
        {"gCSword",
         {{"Damage", "int", I32(15)}, {"Weight", "float", F32(2.5f)}, {"Glint", "bool", U8(1)}}},
    };
    return layout;
}

// One session and the folder its file lives in. A test starts with OpenAgainst, then reads marks
// through Row, one value through Value and the whole file through Written. Class and row numbers
// are those of the opened file, not of the reference.
class ReferenceTest : public ::testing::Test {
protected:
    // Runs the comparison to its end, so marks can be read as soon as this returns. It writes
    // mod.tple anew on each call, so a test may call it again with another case. A failed ASSERT
    // leaves just this helper, not the test that called it.
    void OpenAgainst(const TemplateLayout& mine, const TemplateLayout& reference) {
        const std::filesystem::path path = dir_ / "mod.tple";
        WriteFile(path, BuildTemplate(mine));
        ASSERT_EQ(session_.Open(path.string()).Outcome, ReadOutcome::Completed);
        session_.CompareWith(ReadShared(BuildTemplate(reference)), "original.tple");
        session_.CompleteComparison();
    }
    [[nodiscard]] ReferenceMark Row(int c, int r) const {
        return session_.Comparison().RowMark(c, r);
    }
    // The document as a save would write it. Taken before an edit and again after its undo, it
    // covers the string table and the GUIDs as well as the values.
    [[nodiscard]] Bytes Written() const { return WriteTemplateToBytes(session_.Document()); }
    [[nodiscard]] ByteView Value(int c, int r) const {
        return session_.Document().ClassProperties.Item(c, r).Data();
    }

    // Members are destroyed in reverse order, so the session goes before the folder that holds its
    // file.
    TempDir dir_;
    EditingSession session_;
};

TEST_F(ReferenceTest, MarksWhatDiffersAndWhatTheReferenceLacks) {
    OpenAgainst(Mod(), Original());
    const ReferenceComparison& comparison = session_.Comparison();
    ASSERT_TRUE(comparison.Ready());
    // One differing row is enough to mark its class: Open is alike on both sides, yet the shop is
    // marked because of Stock and Owner.
    EXPECT_EQ(comparison.ClassMark(0), ReferenceMark::Differs);
    EXPECT_EQ(Row(0, 0), ReferenceMark::Differs); // Stock[1].ItemName
    EXPECT_EQ(Row(0, 1), ReferenceMark::Differs); // Owner
    EXPECT_EQ(Row(0, 2), ReferenceMark::Same);
    EXPECT_EQ(comparison.ClassMark(1), ReferenceMark::Added);
    EXPECT_EQ(Row(1, 0), ReferenceMark::Added);
    EXPECT_EQ(Row(2, 0), ReferenceMark::Differs);
    EXPECT_EQ(Row(2, 1), ReferenceMark::Same);
    EXPECT_EQ(Row(2, 2), ReferenceMark::Added);
    // This number is the reference's own: class 2 there is the lamp, while class 2 of the mod is
    // the sword.
    EXPECT_EQ(comparison.ReferenceOnlyClasses(), std::vector<int>{2});
    EXPECT_EQ(comparison.DifferingGuids(session_.Document()), std::vector<int>{1});
    const ReferenceRowDifference* stock = comparison.RowDifference(0, 0);
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(stock->Elements.has_value());
    ASSERT_EQ(stock->Elements->size(), 1u);
    // Element 1, property 1: the ItemName of the second stock element, which is the one place
    // where the two arrays part.
    EXPECT_EQ(stock->Elements->front().Where, (std::vector<ArrayLevel>{{1, 1}}));
}

TEST_F(ReferenceTest, ARowEditedBackToTheReferenceLosesItsMarkAndUndoBringsItBack) {
    OpenAgainst(Mod(), Original());
    // The original's Damage is 10 and the mod's 15, so this edit brings the row level with the
    // reference without using a reset. No CompleteComparison follows: the mark has to be right
    // straight after the edit.
    session_.ReplaceValue(2, 0, I32(10));
    EXPECT_EQ(Row(2, 0), ReferenceMark::Same);
    EXPECT_EQ(session_.Comparison().ClassMark(2), ReferenceMark::Differs); // Glint is its own
    session_.ReplaceValue(2, 1, F32(3.0f));
    EXPECT_EQ(Row(2, 1), ReferenceMark::Differs);
    // Undone in reverse: first Weight goes from 3.0 back to 2.5, which is the reference's value,
    // then Damage goes from 10 back to 15, which is not.
    session_.Undo();
    session_.Undo();
    EXPECT_EQ(Row(2, 0), ReferenceMark::Differs);
    EXPECT_EQ(Row(2, 1), ReferenceMark::Same);
}

TEST_F(ReferenceTest, ResettingAStringReferenceAddsItsTextWhenTheFileLacksItAsOneStep) {
    TemplateLayout mod = Mod();
    mod.strings[2] = "Tin Pot"; // the text the original's Owner names is gone from the mod
    OpenAgainst(mod, Original());
    const Bytes before = Written();
    // Counted from the document and not from the layout, whose 21 strings are not the whole table:
    // the listing test finds gCBanner, Colour and Glint after them, at 21 to 23.
    const std::size_t strings = session_.Document().StringTable.size();
    session_.ResetToReference(0, 1);
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_EQ(session_.UndoText(), "reset of Owner to the reference");
    ASSERT_EQ(session_.Document().StringTable.size(), strings + 1);
    EXPECT_EQ(session_.Document().StringTable.back(), "Iron Pot");
    // The added text goes at the end, so its index is the count from before the reset. Copying the
    // original's index 2 instead would make the owner Tin Pot, because that is what this mod holds
    // there.
    EXPECT_EQ(Bytes(Value(0, 1)), U16(static_cast<std::uint16_t>(strings)));
    session_.Undo();
    // One undo has to take back both the new index and the added string; a string left behind
    // would show in the bytes.
    EXPECT_EQ(Written(), before);
}

TEST_F(ReferenceTest, ResettingAStringReferenceFindsItsTextWhereTheFileHoldsIt) {
    TemplateLayout mod = Mod();
    mod.strings[2] = "Tin Pot";
    mod.strings.push_back("Iron Pot"); // at 21
    OpenAgainst(mod, Original());
    const std::size_t strings = session_.Document().StringTable.size();
    session_.ResetToReference(0, 1);
    // Iron Pot is at 2 in the original but at 21 here. The value must take the place where this
    // file holds the text, and the table must not grow by a second copy.
    EXPECT_EQ(Bytes(Value(0, 1)), U16(21));
    EXPECT_EQ(session_.Document().StringTable.size(), strings);
}

TEST_F(ReferenceTest, ResettingAnArrayPutsItsElementsBackWithTheirStringsByText) {
    OpenAgainst(Mod(), Original());
    session_.ResetToReference(0, 0);
    EXPECT_EQ(Row(0, 0), ReferenceMark::Same);
    const ObjectArrayView view = DecodeObjectArrayView(Value(0, 0));
    // Dragon Scale is string 1 in both files, since the mod appends to the original's table, so
    // the element property goes from 19 back to 1.
    EXPECT_EQ(Bytes(view.Elements[1].Properties[1].Value()), U16(1));
}

TEST_F(ReferenceTest, ResetsLeaveRowsAndClassesOneSideAloneHasAndRefuseThemForARow) {
    OpenAgainst(Mod(), Original());
    // Glint has no counterpart in the original's sword, and Colour belongs to a class the original
    // lacks. Asked for one such row, the session throws and records no step; the reset of a whole
    // class below counts such a row and goes on.
    EXPECT_THROW(session_.ResetToReference(2, 2), Refusal);
    EXPECT_THROW(session_.ResetToReference(1, 0), Refusal);
    EXPECT_EQ(session_.StepCount(), 0u);
    const EditingSession::ResetOutcome outcome = session_.ResetClassToReference(2);
    // Damage is the one value reset and Glint the one row left. Weight is already alike on both
    // sides and is counted in neither number.
    EXPECT_EQ(outcome.Values, 1u);
    EXPECT_EQ(outcome.LeftAsTheyAre, 1u);
    EXPECT_EQ(Bytes(Value(2, 0)), I32(10));
    EXPECT_EQ(Row(2, 2), ReferenceMark::Added);
    EXPECT_EQ(session_.UndoText(), "reset of gCSword to the reference");
}

TEST_F(ReferenceTest, ResettingEveryDifferenceIsOneStepThatLeavesOnlyWhatOneSideHas) {
    OpenAgainst(Mod(), Original());
    const Bytes before = Written();
    const EditingSession::ResetOutcome outcome = session_.ResetAllToReference();
    // GUID1 is put back by the same step, as checked below, but it is not among these three
    // values.
    EXPECT_EQ(outcome.Values, 3u);        // Stock, Owner, Damage
    EXPECT_EQ(outcome.LeftAsTheyAre, 3u); // Glint, the banner, the lamp
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_EQ(session_.Document().HeaderGuid1, session_.Comparison().Reference().HeaderGuid1);
    const TemplateDiff diff = DiffTemplates(session_.Comparison().Reference(), session_.Document());
    EXPECT_TRUE(diff.Guids.empty());
    // What remains may only be something one side lacks, which the diff shows with a negative row
    // or class number. A pair with both sides present would mean that a value was not reset.
    for (const TemplateDiff::Property& property : diff.Properties)
        EXPECT_TRUE(property.OldRow < 0 || property.NewRow < 0 || property.OldClass < 0 ||
                    property.NewClass < 0)
            << property.NewClass << "," << property.NewRow;
    session_.Undo();
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(Row(2, 0), ReferenceMark::Differs);
}

TEST_F(ReferenceTest, NextDifferenceWalksRowsAcrossClassesAndWraps) {
    OpenAgainst(Mod(), Original());
    const ReferenceComparison& comparison = session_.Comparison();
    const TemplateDocument& doc = session_.Document();
    std::vector<std::pair<int, int>> forward;
    // Row -1 stands before the first row, so the first step forward can land on row 0. There are
    // five places to visit, so seven steps go round once and two further. The lamp is not visited,
    // as it has no row in this file.
    EditPlace at{0, -1};
    for (int k = 0; k < 7; ++k) {
        at = *comparison.NextDifference(at, 1, doc);
        forward.emplace_back(at.Class, at.Row);
    }
    EXPECT_EQ(forward, (std::vector<std::pair<int, int>>{
                           {0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 2}, {0, 0}, {0, 1}}));
    at = *comparison.NextDifference({2, 0}, -1, doc);
    EXPECT_EQ(std::make_pair(at.Class, at.Row), std::make_pair(1, 0));
    // Going back from the first difference wraps to the last one, Glint.
    at = *comparison.NextDifference({0, 0}, -1, doc);
    EXPECT_EQ(std::make_pair(at.Class, at.Row), std::make_pair(2, 2));
}

TEST_F(ReferenceTest, TheListNamesEveryDifferenceWithTheReferencesText) {
    OpenAgainst(Mod(), Original());
    ValueContext context;
    context.StringTable = &session_.Document().StringTable;
    const std::vector<ChangeLine> lines = ListReferenceDifferences(session_, context);
    std::vector<std::string> shown;
    for (const ChangeLine& line : lines)
        shown.push_back(line.Class + " | " + line.Item + " | " + line.Original + " | " +
                        line.Current);
    // The order is part of the contract: GUIDs, classes the reference alone has, then this file's
    // classes in their order, then strings. The array line names the element property and shows
    // texts instead of string numbers.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         " | GUID1 | {33221100-5544-7766-8899-AABBCCDDEEFF}:1 | "
                         "{CCDDEEFF-AABB-8899-7766-554433221100}:1",
                         "gCLamp | (class) | class 2 of the reference | (not in this file)",
                         "gCShop | Stock[1].ItemName | Dragon Scale | Silver Ladle",
                         "gCShop | Owner | Iron Pot | Brakk",
                         "gCBanner | (class) | (not in the reference) | class 1",
                         "gCSword | Damage | 10 | 15",
                         "gCSword | Glint | (not in the reference) | true",
                         " | string 19 | (not in the reference) | Silver Ladle",
                         " | string 20 | (not in the reference) | Brakk",
                         " | string 21 | (not in the reference) | gCBanner",
                         " | string 22 | (not in the reference) | Colour",
                         " | string 23 | (not in the reference) | Glint",
                     }));
    // A class whose opaque bytes differ as well as its rows is listed as a whole too.
    TemplateLayout tailed = Mod();
    // Class 2 of the mod is the sword. Its rows still differ as before, so the class line must
    // come in addition to them and ahead of them.
    tailed.classes[2].tail = Hex("01 02");
    OpenAgainst(tailed, Original());
    std::vector<std::string> sword;
    for (const ChangeLine& line : ListReferenceDifferences(session_, context))
        if (line.Class == "gCSword") sword.push_back(line.Item + " | " + line.Current);
    EXPECT_EQ(sword, (std::vector<std::string>{"(class) | gCSword, lead word 1, other opaque data",
                                               "Damage | 15", "Glint | true"}));
    OpenAgainst(Mod(), Original());
    // Cut short, the last line counts what was left out.
    const std::vector<ChangeLine> few = ListReferenceDifferences(session_, context, 4);
    // The full list has 12 lines. With a limit of 4, three are shown and the fourth stands for the
    // rest: 12 - 3 = 9.
    ASSERT_EQ(few.size(), 4u);
    EXPECT_EQ(few[2].Item, "Stock[1].ItemName");
    EXPECT_EQ(few[3].Item, "... and 9 more differences");
}

TEST_F(ReferenceTest, SettingManyValuesIsOneStep) {
    OpenAgainst(Mod(), Original());
    const Bytes before = Written();
    // The third entry writes the 3 that Colour already holds, so a value that does not change may
    // be part of the batch. The caller's text names the step.
    session_.ReplaceValues({{2, 0, I32(20)}, {2, 1, F32(4.0f)}, {1, 0, I32(3)}},
                           "setting of 3 values");
    EXPECT_EQ(session_.StepCount(), 1u);
    EXPECT_EQ(session_.UndoText(), "setting of 3 values");
    EXPECT_EQ(Bytes(Value(2, 1)), F32(4.0f));
    EXPECT_EQ(Row(2, 1), ReferenceMark::Differs);
    session_.Undo();
    EXPECT_EQ(Written(), before);
}

TEST_F(ReferenceTest, OpeningAnotherFileKeepsTheReferenceAndComparesAfresh) {
    OpenAgainst(Mod(), Original());
    const std::filesystem::path other = dir_ / "other.tple";
    WriteFile(other, BuildTemplate(Original()));
    ASSERT_EQ(session_.Open(other.string()).Outcome, ReadOutcome::Completed);
    // The reference survives the opening, but the marks have to be worked out again: the
    // comparison is active and not yet ready until it is completed. The new file equals the
    // reference, so no class is marked then.
    EXPECT_TRUE(session_.Comparison().Active());
    EXPECT_FALSE(session_.Comparison().Ready());
    session_.CompleteComparison();
    EXPECT_TRUE(session_.Comparison().MarkedClasses().empty());
    session_.StopComparing();
    EXPECT_FALSE(session_.Comparison().Active());
    EXPECT_EQ(session_.Comparison().ClassMark(0), ReferenceMark::Same);
}

// A copy of doc with values changed by rng: inside object arrays (element values, elements
// dropped from the end), and elsewhere now and then.
Bytes Mutated(const TemplateDocument& original, bench::Rng& rng) {
    // The edits go to a copy, so the document passed in, which the test uses as the reference,
    // keeps its values. Only values change and no row or class comes or goes, which the test
    // relies on when it expects a reset to leave nothing.
    TemplateDocument doc = original;
    for (int c = 0; c < ClassCount(doc); ++c)
        for (int r = 0; r < PropertyCount(doc, c); ++r) {
            const std::string type(TypeOf(doc, PropertyOf(doc, c, r)));
            const ByteView value = ValueOf(PropertyOf(doc, c, r));
            if (IsObjectArrayType(type) && rng.Chance(60)) {
                const auto view = TryDecodeObjectArrayView(value);
                if (!view || view->Elements.empty()) continue;
                std::vector<ArrayElementEdit> elements;
                // The empty array was skipped above, so taking one off cannot go below zero.
                const std::size_t kept = view->Elements.size() - (rng.Chance(30) ? 1 : 0);
                for (std::size_t e = 0; e < kept; ++e) {
                    ArrayElementEdit edit;
                    // Points into the view, which therefore has to live until EncodeObjectArray
                    // below has run.
                    edit.Original = &view->Elements[e];
                    // The bound is one more than the number of properties, so the pick can fall
                    // past the last one; the element then keeps its values.
                    const std::size_t p = rng.Below(
                        static_cast<std::uint32_t>(view->Elements[e].Properties.size() + 1));
                    if (p < view->Elements[e].Properties.size() && rng.Chance(50))
                        edit.NewValues.emplace_back(
                            p, bench::RandomBytes(rng,
                                                  view->Elements[e].Properties[p].Value().size()));
                    elements.push_back(std::move(edit));
                }
                ReplaceValueOf(doc, c, r, EncodeObjectArray(*view, view->ActiveFlag, elements));
            } else if (!IsObjectArrayType(type) && rng.Chance(8)) {
                ReplaceValueOf(doc, c, r, bench::RandomBytes(rng, value.size()));
            }
        }
    return WriteTemplateToBytes(doc);
}

TEST(ReferenceComparisonGenerated, MarksTheRowsDiffTemplatesListsAndNoOthers) {
    int differing = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        // Multiplying gives the changes another seed than the one the template itself was made
        // from.
        bench::Rng rng(seed * 7919);
        const Bytes original = BuildTemplate(bench::SmallTemplate(seed));
        const auto reference = ReadShared(original);
        const Bytes mod = Mutated(*reference, rng);
        TempDir dir;
        WriteFile(dir / "mod.tple", mod);
        EditingSession session;
        ASSERT_EQ(session.Open((dir / "mod.tple").string()).Outcome, ReadOutcome::Completed);
        session.CompareWith(reference, "original.tple");
        // In uneven pieces, two threads at a time, as the window asks for them.
        for (int end = 1; !session.Comparison().Ready(); end += 1 + static_cast<int>(seed % 3))
            session.ContinueComparison(end, 2);
        const TemplateDiff diff = DiffTemplates(*reference, session.Document());
        std::set<std::pair<int, int>> listed;
        for (const TemplateDiff::Property& property : diff.Properties) {
            // A row that the reference alone has owns no place in the opened file, so there is no
            // mark to check.
            if (property.NewRow < 0) continue;
            listed.insert({property.NewClass, property.NewRow});
            const ReferenceRowDifference* row =
                session.Comparison().RowDifference(property.NewClass, property.NewRow);
            ASSERT_NE(row, nullptr) << seed;
            EXPECT_EQ(row->ReferenceRow, property.OldRow);
            EXPECT_EQ(row->Elements, property.Elements) << seed;
        }
        const TemplateDocument& doc = session.Document();
        // Checks both directions: a listed row must be marked, and a marked row must be listed.
        for (int c = 0; c < ClassCount(doc); ++c)
            for (int r = 0; r < PropertyCount(doc, c); ++r)
                EXPECT_EQ(session.Comparison().RowMark(c, r) != ReferenceMark::Same,
                          listed.contains({c, r}))
                    << seed << ": " << c << "," << r;
        differing += static_cast<int>(listed.size());
        // Reset, every difference goes; undone, the mod comes back byte for byte.
        session.ResetAllToReference();
        EXPECT_TRUE(DiffTemplates(*reference, session.Document()).Properties.empty()) << seed;
        EXPECT_EQ(WriteTemplateToBytes(session.Document()), original) << seed;
        // For some seeds the changes may come to nothing; the reset then has nothing to record and
        // there is no step to undo.
        if (session.CanUndo()) session.Undo();
        EXPECT_EQ(WriteTemplateToBytes(session.Document()), mod) << seed;
    }
    // Without this, the test would pass even if no template had been changed at all.
    EXPECT_GT(differing, 300); // the mutations really made differences
}

} // namespace
} // namespace brenvik

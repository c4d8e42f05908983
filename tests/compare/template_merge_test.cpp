/*
 * Checks the three-way merge of templates: two changed sides are merged into a document read from
 * their common base, and the report lists the conflicts. The first tests cover plain values, a
 * side of another structure and the stated block size. The larger part describes a small shop as a
 * model, changes copies of it with composable ShopChange functions, and turns each copy into a
 * layout with LayoutOf. ArrayMerge then compares the conflicts and, where a result is expected,
 * the bytes written, including references to strings that moved in the merged table.
 */
#include "compare/template_merge.h"
#include "test_documents.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Covers the four situations a value can be in: changed by ours alone, by theirs alone, by both
// alike, and by both differently. Just the last is a conflict.
TEST(MergeTemplates, TakesEachSidesChangesAndSettlesConflictsTowardThePreferredSide) {
    TemplateLayout ours = HeroLayout(), theirs = HeroLayout();
    ours.classes[0].properties[0].value = I32(1);    // Count: ours only
    theirs.classes[1].properties[0].value = I32(2);  // Health: theirs only
    ours.classes[0].properties[1].value = F32(3.0f); // Speed: both, differently
    theirs.classes[0].properties[1].value = F32(4.0f);
    ours.guid1[0] = 9; // the same change on both sides
    theirs.guid1[0] = 9;
    const TemplateDocument oursDoc = ReadLayout(ours), theirsDoc = ReadLayout(theirs);

    // The merge changes its first argument, which starts as the base, so each merge below gets a
    // base read anew. The two sides are used for both merges.
    TemplateDocument unsettled = ReadLayout(HeroLayout());
    const MergeReport report =
        MergeTemplates(unsettled, oursDoc, theirsDoc, MergePreference::None, NoDataSettings());
    EXPECT_FALSE(report.Resolved);
    // The GUID is missing from this list because both sides made the same change to it. Count and
    // Health are missing because one side left each of them alone.
    EXPECT_EQ(report.Conflicts, std::vector<std::string>{"class 0 \"Hero\", property 1 \"Speed\" "
                                                         "(float): base 1.5, ours 3, theirs 4"});

    TemplateDocument merged = ReadLayout(HeroLayout());
    const MergeReport settled =
        MergeTemplates(merged, oursDoc, theirsDoc, MergePreference::Theirs, NoDataSettings());
    EXPECT_TRUE(settled.Resolved);
    // Changes without a conflict survive from both sides; the preference for theirs decides Speed
    // alone, which becomes 4 and not 3.
    TemplateLayout expected = HeroLayout();
    expected.classes[0].properties[0].value = I32(1);
    expected.classes[1].properties[0].value = I32(2);
    expected.classes[0].properties[1].value = F32(4.0f);
    expected.guid1[0] = 9;
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(expected));
}

TEST(MergeTemplates, ASideOfAnotherStructureIsRefused) {
    TemplateLayout theirs = HeroLayout();
    // The lead word belongs to the structure, so it is not merged as a value, even with a
    // preference that could settle conflicts.
    theirs.classes[1].leadWord = 8;
    TemplateDocument base = ReadLayout(HeroLayout());
    try {
        (void)MergeTemplates(base, ReadLayout(HeroLayout()), ReadLayout(theirs),
                             MergePreference::Ours, NoDataSettings());
        // Reached when no exception was thrown; without it a merge that went through would pass
        // the test.
        FAIL() << "merged";
    } catch (const Refusal& refusal) {
        // The message has to say which side differs, followed by the first structural difference.
        EXPECT_THAT(refusal.what(), HasSubstr("theirs differs from the base in structure (class 1 "
                                              "has another lead word)"));
    }
}

// A block size that the content does not fill is kept by the file as it states it.
TEST(MergeTemplates, ABlockSizeShortOfItsContentIsMergedAsAnyValue) {
    TemplateLayout ours = HeroLayout(), theirs = HeroLayout();
    theirs.classes[1].blockSizeField = 3;
    // Five bytes in place of four. Ours states no block size of its own, so its size still fits
    // its content and does not count as a change to that size.
    ours.classes[1].properties[0].value = I32(1) + U8(0); // the content grows
    TemplateDocument merged = ReadLayout(HeroLayout());
    EXPECT_EQ(MergeTemplates(merged, ReadLayout(ours), ReadLayout(theirs), MergePreference::None,
                             NoDataSettings())
                  .Conflicts,
              std::vector<std::string>{});
    TemplateLayout expected = theirs;
    expected.classes[1].properties[0].value = I32(1) + U8(0);
    // What is merged is the distance between the stated size and the content. The content of
    // theirs is 39 bytes and it states 3, so it is 36 short; with the byte that ours adds the
    // content is 40, and 40 - 36 = 4.
    expected.classes[1].blockSizeField = 4; // as far short of the content as theirs
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(expected));

    // Now both sides move the size away from the content by different distances: ours states 5 for
    // 40 bytes, 35 short, and theirs 3 for 39 bytes, 36 short. That makes a conflict, although the
    // base fits exactly.
    ours.classes[1].blockSizeField = 5;
    TemplateDocument conflicting = ReadLayout(HeroLayout());
    EXPECT_EQ(MergeTemplates(conflicting, ReadLayout(ours), ReadLayout(theirs),
                             MergePreference::None, NoDataSettings())
                  .Conflicts,
              std::vector<std::string>{"class 1 \"Villain\": the block size it states: base 0 "
                                       "bytes beyond its content, ours 35 bytes short of its "
                                       "content, theirs 36 bytes short of its content"});
}

// A shop whose Stock array holds elements of an Amount, a Price, an ItemName and sometimes
// an array of Items (each a Count), and whose Title names a string. Described as a model, so
// that each case changes what it means to.
enum : std::uint16_t {
    // The values are indexes into Shop::strings, so the two lists must keep the same order. With
    // 16 strings in the base, FirstAppended is 16, the index that the first string appended by a
    // side gets.
    ShopName,
    StockName,
    StockType,
    AmountName,
    IntType,
    PriceName,
    FloatType,
    ItemName,
    StringType,
    ItemsName,
    ItemsType,
    CopperKettle,
    DragonScale,
    TitleName,
    CountName,
    Spare, // used by nothing
    FirstAppended
};

// item is an index into the strings and not a text, so its meaning depends on the table of the
// side it comes from.
struct StockEntry {
    std::int32_t amount;
    float price;
    std::uint16_t item;
    std::vector<std::int32_t> counts; // Items, when not empty
};

// The default values are the base that the cases start from. Spare has to stay the last string:
// RemoveSpare takes the last one away, and no other index may shift when it does.
struct Shop {
    std::vector<StockEntry> stock = {{2, 0.5f, CopperKettle, {}}, {1, 0.75f, DragonScale, {}}};
    std::uint16_t title = CopperKettle;
    StringList strings = {"Shop",
                          "Stock",
                          "bTObjArray<class gCStock>",
                          "Amount",
                          "int",
                          "Price",
                          "float",
                          "ItemName",
                          "bCString",
                          "Items",
                          "bTObjArray<class gCItem>",
                          "Copper Kettle",
                          "Dragon Scale",
                          "Title",
                          "Count",
                          "Spare"};
};

const Bytes Header = Hex("C9 00 53 54 4B 31 C9 00");

// Builds an object array that is itself the value of a property in an outer element, which gives
// the merge a second level to descend into.
Bytes ItemsValue(const std::vector<std::int32_t>& counts) {
    ObjectArrayLayout items;
    for (const std::int32_t count : counts)
        items.elements.push_back(Element(Hex("C9 00 49 54 45 4D C9 00"),
                                         {ElementProperty(CountName, IntType, I32(count))}));
    return BuildObjectArray(items);
}

TemplateLayout LayoutOf(const Shop& shop) {
    ObjectArrayLayout stock;
    for (const StockEntry& entry : shop.stock) {
        std::vector<ElementPropertyLayout> properties = {
            ElementProperty(AmountName, IntType, I32(entry.amount)),
            ElementProperty(PriceName, FloatType, F32(entry.price)),
            ElementProperty(ItemName, StringType, U16(entry.item))};
        // An entry without counts has no Items property at all, instead of one with an empty
        // array. Emptying counts therefore changes the set of properties of the element, which one
        // of the cases relies on.
        if (!entry.counts.empty())
            properties.push_back(ElementProperty(ItemsName, ItemsType, ItemsValue(entry.counts)));
        stock.elements.push_back(Element(Header, properties));
    }
    TemplateLayout layout;
    // The table is given as it stands, because the elements refer to it by the numbers in the
    // enum. A table in another order would give them other names.
    layout.strings = shop.strings;
    layout.classes = {ClassLayout{
        .name = "Shop",
        .properties = {
            {.name = "Stock", .type = shop.strings[StockType], .value = BuildObjectArray(stock)},
            {.name = "Title", .type = "bCString", .value = U16(shop.title)}}}};
    return layout;
}

using ShopChange = std::function<void(Shop&)>;

// One merge of the shop: what each side does to the base, which side is preferred, and what must
// come out.
struct ShopCase {
    const char* name;
    ShopChange ours, theirs;
    MergePreference preference;
    // Starts from the base and not from either side, so it has to name every change that the merge
    // should keep, with string indexes as they are in the merged table.
    ShopChange expected; // applied to the base shop: the merge; none: it is not written
    std::vector<std::string> conflicts;
    // Last and with a default, so that a case may leave it out.
    ShopChange base = nullptr; // applied to every shop first
    friend void PrintTo(const ShopCase& c, std::ostream* os) { *os << c.name; }
};

class ArrayMerge : public ::testing::TestWithParam<ShopCase> {};

TEST_P(ArrayMerge, MergesElementPropertiesAndStringsByMeaning) {
    const ShopCase& c = GetParam();
    Shop base;
    // Applied before the copies are made, so that the base and both sides share it and it does not
    // count as a change by either.
    if (c.base) c.base(base);
    Shop ours = base, theirs = base;
    c.ours(ours);
    c.theirs(theirs);
    TemplateDocument merged = ReadLayout(LayoutOf(base));

    const MergeReport report =
        MergeTemplates(merged, ReadLayout(LayoutOf(ours)), ReadLayout(LayoutOf(theirs)),
                       c.preference, NoDataSettings());

    EXPECT_EQ(report.Conflicts, c.conflicts);
    // Resolved means that a preference settled conflicts. A clean merge is expected to report
    // false as well, so it takes the list of conflicts to tell a clean merge from an unsettled
    // one.
    EXPECT_EQ(report.Resolved, c.preference != MergePreference::None && !c.conflicts.empty());
    // Cases that end in an unsettled conflict give no result, and for them the document is not
    // looked at.
    if (c.expected) {
        Shop expected = base;
        c.expected(expected);
        EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(LayoutOf(expected)));
    }
}

const ShopChange Unchanged = [](Shop&) {};
// This and the functions after it return a change to be run later on a copy of the shop. They
// capture their arguments by value, since the arguments are gone by then. The element must exist:
// the base shop has elements 0 and 1.
ShopChange Amount(std::size_t e, std::int32_t amount) {
    return [=](Shop& s) { s.stock[e].amount = amount; };
}
ShopChange Price(std::size_t e, float price) {
    return [=](Shop& s) { s.stock[e].price = price; };
}
ShopChange Item(std::size_t e, std::uint16_t item) {
    return [=](Shop& s) { s.stock[e].item = item; };
}
// Needs counts that are already there, so the cases using it take WithItems as their base change;
// the base shop has none.
ShopChange Count(std::size_t e, std::size_t k, std::int32_t count) {
    return [=](Shop& s) { s.stock[e].counts[k] = count; };
}
// The new element becomes number 2, and the array grows from 2 to 3 elements.
const ShopChange AddElement = [](Shop& s) { s.stock.push_back({9, 9.0f, CopperKettle, {}}); };
// Gives both elements an Items array, of two items and of one, so that a path such as
// Stock[0].Items[1].Count exists.
const ShopChange WithItems = [](Shop& s) {
    s.stock[0].counts = {3, 4};
    s.stock[1].counts = {5};
};
// The new string gets the next free index: 16 for the first one on the base table, 17 for the
// second, but 15 after RemoveSpare.
ShopChange Append(std::string text) {
    return [=](Shop& s) { s.strings.push_back(text); };
}
// Removes whatever string is last, so in a list of changes it has to come before any Append.
const ShopChange RemoveSpare = [](Shop& s) { s.strings.pop_back(); };
ShopChange Title(std::uint16_t title) {
    return [=](Shop& s) { s.title = title; };
}
// Runs the changes in the order given, which matters for those that add or remove strings, because
// each index depends on the length of the table at that moment.
ShopChange All(std::vector<ShopChange> changes) {
    return [=](Shop& s) {
        for (const ShopChange& change : changes)
            change(s);
    };
}

// How a conflict on the Stock array as a whole begins. A conflict inside an element names its path
// instead, such as Stock[1].Price.
const std::string StockLine =
    "class 0 \"Shop\", property 0 \"Stock\" (bTObjArray<class gCStock>): ";

// In the string cases both sides use index 16 for their first appended text. The merged table
// takes the strings of ours first, so "Brass Lamp" stays at 16, "Silver Spoon" moves to 17, and
// the references of theirs move with it. If both appended "Brass Lamp", it is stored once, and a
// reference of theirs to 17 becomes 16. After Spare is removed the table has 15 strings, so a
// string appended by theirs lands at 15, which is why that result uses Item(1, Spare).
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayMerge,
    ::testing::Values(
        ShopCase{"DifferentElementsMergeCleanly",
                 Amount(0, 5),
                 Price(1, 2.5f),
                 MergePreference::None,
                 All({Amount(0, 5), Price(1, 2.5f)}),
                 {}},
        ShopCase{"DifferentPropertiesOfOneElement",
                 Amount(1, 5),
                 Price(1, 2.5f),
                 MergePreference::None,
                 All({Amount(1, 5), Price(1, 2.5f)}),
                 {}},
        ShopCase{"OnePropertyChangedTwoWaysIsAConflictOnItsPath",
                 All({Price(1, 1.0f), Amount(0, 5)}),
                 Price(1, 2.0f),
                 MergePreference::None,
                 nullptr,
                 {"class 0 \"Shop\", Stock[1].Price (float): base 0.75, ours 1, theirs 2"}},
        // Two NaNs read alike: the three are shown by their bytes.
        ShopCase{"TextsThatReadAlikeAreShownByTheirBytes",
                 Price(1, std::bit_cast<float>(0x7FC00001u)),
                 Price(1, std::bit_cast<float>(0x7FC00002u)),
                 MergePreference::None,
                 nullptr,
                 {"class 0 \"Shop\", Stock[1].Price (float): base <0000403F>, ours <0100C07F>, "
                  "theirs <0200C07F>"}},
        ShopCase{"SettledTowardTheirsOnlyThere",
                 All({Price(1, 1.0f), Amount(0, 5)}),
                 Price(1, 2.0f),
                 MergePreference::Theirs,
                 All({Price(1, 2.0f), Amount(0, 5)}),
                 {"class 0 \"Shop\", Stock[1].Price (float): base 0.75, ours 1, theirs 2"}},
        ShopCase{"AnElementAddedIsTakenWhereTheOtherSideLeftTheArrayAlone",
                 All({AddElement, Title(DragonScale)}),
                 Unchanged,
                 MergePreference::None,
                 All({AddElement, Title(DragonScale)}),
                 {}},
        ShopCase{"AnElementAddedWhileTheOtherSideChangedElementsIsAConflict",
                 AddElement,
                 Amount(0, 5),
                 MergePreference::None,
                 nullptr,
                 {StockLine + "base Array[2], ours Array[3], theirs Array[2]; ours changed the "
                              "number of elements (2 to 3) and theirs changed elements, which "
                              "then cannot be paired"}},
        ShopCase{"SettledTowardTheSideThatAddedIt",
                 AddElement,
                 Amount(0, 5),
                 MergePreference::Ours,
                 AddElement,
                 {StockLine + "base Array[2], ours Array[3], theirs Array[2]; ours changed the "
                              "number of elements (2 to 3) and theirs changed elements, which "
                              "then cannot be paired"}},
        ShopCase{"ArraysInsideElementsMergeToAnyDepth",
                 Count(0, 0, 7),
                 All({Count(0, 1, 8), Amount(0, 6)}),
                 MergePreference::None,
                 All({Count(0, 0, 7), Count(0, 1, 8), Amount(0, 6)}),
                 {},
                 WithItems},
        ShopCase{"AConflictDeepInsideNamesItsPath",
                 Count(0, 1, 7),
                 Count(0, 1, 8),
                 MergePreference::None,
                 nullptr,
                 {"class 0 \"Shop\", Stock[0].Items[1].Count (int): base 4, ours 7, theirs 8"},
                 WithItems},
        ShopCase{"AnElementChangedAsAWholeOnOneSideAndInAPropertyOnTheOther",
                 [](Shop& s) { s.stock[1].counts = {}; },
                 Amount(1, 3),
                 MergePreference::None,
                 nullptr,
                 {"class 0 \"Shop\", Stock[1]: changed on both sides, and its class or "
                  "properties are not the same on the two, so its properties cannot be paired"},
                 WithItems},
        // Both appended a string at index 16 and used it: each reference keeps its text.
        ShopCase{"StringsAppendedOnBothSidesAreAllAppended",
                 All({Append("Brass Lamp"), Item(0, FirstAppended)}),
                 All({Append("Silver Spoon"), Item(1, FirstAppended), Title(FirstAppended)}),
                 MergePreference::None,
                 All({Append("Brass Lamp"), Append("Silver Spoon"), Item(0, FirstAppended),
                      Item(1, FirstAppended + 1), Title(FirstAppended + 1)}),
                 {}},
        ShopCase{"OneEntryForATextBothAppended",
                 All({Append("Brass Lamp"), Item(0, FirstAppended)}),
                 All({Append("Silver Spoon"), Append("Brass Lamp"), Item(1, FirstAppended + 1),
                      Title(FirstAppended)}),
                 MergePreference::None,
                 All({Append("Brass Lamp"), Append("Silver Spoon"), Item(0, FirstAppended),
                      Item(1, FirstAppended), Title(FirstAppended + 1)}),
                 {}},
        // A conflict settled toward ours takes ours's value there and nothing else of ours:
        // theirs's reference still names theirs's text.
        ShopCase{"ASettledConflictNeverRepointsTheOtherSide",
                 All({Append("Brass Lamp"), Item(0, FirstAppended), Amount(0, 5)}),
                 All({Append("Silver Spoon"), Item(1, FirstAppended), Amount(0, 6)}),
                 MergePreference::Ours,
                 All({Append("Brass Lamp"), Append("Silver Spoon"), Item(0, FirstAppended),
                      Item(1, FirstAppended + 1), Amount(0, 5)}),
                 {"class 0 \"Shop\", Stock[0].Amount (int): base 2, ours 5, theirs 6"}},
        ShopCase{"AStringRemovedWhereTheOtherSideUsesItIsAConflict",
                 RemoveSpare,
                 Item(1, Spare),
                 MergePreference::None,
                 nullptr,
                 {"string 15 \"Spare\": removed by ours, but the merge still uses it (class 0 "
                  "\"Shop\", Stock[1].ItemName)"}},
        ShopCase{"SettledTowardTheRemoverTheUseTakesItsValue",
                 RemoveSpare,
                 All({Item(1, Spare), Title(Spare)}),
                 MergePreference::Ours,
                 RemoveSpare,
                 {"string 15 \"Spare\": removed by ours, but the merge still uses it (class 0 "
                  "\"Shop\", Stock[1].ItemName, and 1 more)"}},
        ShopCase{"SettledTowardTheUserTheStringStays",
                 Title(Spare),
                 RemoveSpare,
                 MergePreference::Ours,
                 Title(Spare),
                 {"string 15 \"Spare\": removed by theirs, but the merge still uses it (class 0 "
                  "\"Shop\", property 1 \"Title\")"}},
        ShopCase{"AnUnusedStringRemovedWhileTheOtherSideAppends",
                 RemoveSpare,
                 All({Append("Silver Spoon"), Item(1, FirstAppended)}),
                 MergePreference::None,
                 All({RemoveSpare, Append("Silver Spoon"), Item(1, Spare)}),
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergeTemplates, AnArrayThatDoesNotDecodeIsMergedAsAWholeAndSaysSo) {
    TemplateLayout base = LayoutOf(Shop()), ours = base, theirs = base;
    // A byte after the last element leaves the array readable, so both sides still show as
    // Array[2]. The conflict is about the bytes behind the elements, which the two changed
    // differently.
    ours.classes[0].properties[0].value += "x";
    theirs.classes[0].properties[0].value += "y";
    TemplateDocument merged = ReadLayout(base);
    const MergeReport report = MergeTemplates(merged, ReadLayout(ours), ReadLayout(theirs),
                                              MergePreference::None, NoDataSettings());
    ASSERT_EQ(report.Conflicts.size(), 1u);
    EXPECT_THAT(report.Conflicts[0],
                HasSubstr(StockLine + "base Array[2], ours Array[2], theirs Array[2]; both sides "
                                      "changed the bytes after its last element"));
    // Now the value of ours cannot be decoded: it announces 9 elements and holds no bytes for
    // them. Theirs keeps its extra byte from above, so both sides still differ from the base and
    // the merge has a conflict to report.
    ours.classes[0].properties[0].value = Hex("01 09 00 00 00");
    TemplateDocument again = ReadLayout(base);
    const MergeReport broken = MergeTemplates(again, ReadLayout(ours), ReadLayout(theirs),
                                              MergePreference::None, NoDataSettings());
    ASSERT_EQ(broken.Conflicts.size(), 1u);
    // The reason that decoding failed is part of the conflict, so the user learns why the array
    // was not merged element by element.
    EXPECT_THAT(broken.Conflicts[0],
                HasSubstr("ours does not decode as an object array, so it is merged as a whole "
                          "(Damaged object array: the element count 9 needs more bytes than the "
                          "value holds)"));
}

} // namespace
} // namespace brenvik::testing

// Merging many mods of one template against its original: values, strings by their text,
// object arrays element by element, the policies, a person's choices and other structures.

#include "compare/mod_merge.h"
#include "test_documents.h"

#include "document/template_file.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::ElementsAreArray;

// A shop: a Stock array whose elements hold an Amount, a Price and an ItemName (and sometimes
// Items, each a Count), a Title naming a string and a Gold count. Described as a model, so that
// each case changes what it means to.
enum : std::uint16_t {
    // Each enumerator is the index of its text in Shop::strings below, so both lists must keep the
    // same order and length: ShopName is 0 and Spare is 16. FirstAppended is 17, the size of the
    // unchanged table, and so the index that the first pushed text gets.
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
    GoldName,
    Spare, // used by nothing
    FirstAppended
};

// The item field is an index into Shop::strings, not a text, so two mods can hold the same number
// here and mean different names.
struct StockEntry {
    std::int32_t amount;
    float price;
    std::uint16_t item;
    std::vector<std::int32_t> counts; // Items, when not empty
};

// A default Shop is the original; mods and expected results start from a fresh one and apply their
// changes to it. The conflict texts quote these defaults, such as gold 10, so altering one means
// altering those lines too.
struct Shop {
    // Only the second element has Items, with a single Count of 7. Count8 and Count9 therefore
    // write to stock[1].counts[0]; stock[0] has no such entry.
    std::vector<StockEntry> stock = {{2, 0.5f, CopperKettle, {}}, {1, 0.75f, DragonScale, {7}}};
    std::uint16_t title = CopperKettle;
    std::int32_t gold = 10;
    bool extraClass = false; // a second class: another structure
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
                          "Gold",
                          "Spare"};
};

// Turns each count into an element with one Count property. The result becomes the value of a
// stock element's Items property, an array within an array, which is what gives conflict paths
// such as Stock[1].Items[0].Count.
Bytes ItemsValue(const std::vector<std::int32_t>& counts) {
    ObjectArrayLayout items;
    for (const std::int32_t count : counts)
        items.elements.push_back(Element(Hex("C9 00 49 54 45 4D C9 00"),
                                         {ElementProperty(CountName, IntType, I32(count))}));
    return BuildObjectArray(items);
}

// The original, the mods and the expected result all pass through this function, so a merged
// document can be compared byte for byte with a Shop that was changed by hand.
TemplateLayout LayoutOf(const Shop& shop) {
    ObjectArrayLayout stock;
    for (const StockEntry& entry : shop.stock) {
        std::vector<ElementPropertyLayout> properties = {
            ElementProperty(AmountName, IntType, I32(entry.amount)),
            ElementProperty(PriceName, FloatType, F32(entry.price)),
            ElementProperty(ItemName, StringType, U16(entry.item))};
        // Empty counts leave the property out instead of writing an array of zero elements, so by
        // default element 0 has three properties and element 1 has four.
        if (!entry.counts.empty())
            properties.push_back(ElementProperty(ItemsName, ItemsType, ItemsValue(entry.counts)));
        stock.elements.push_back(Element(Hex("C9 00 53 54 4B 31 C9 00"), properties));
    }
    TemplateLayout layout;
    // The names and types used for the classes below are already in this table, so a text pushed
    // by a change keeps the index that the change worked out from strings.size().
    layout.strings = shop.strings;
    layout.classes = {ClassLayout{
        .name = "Shop",
        .properties = {
            {.name = "Stock", .type = shop.strings[StockType], .value = BuildObjectArray(stock)},
            {.name = "Title", .type = "bCString", .value = U16(shop.title)},
            {.name = "Gold", .type = "int", .value = I32(shop.gold)}}}};
    // The class name repeats, but the number of classes goes from 1 to 2, which the merge reports
    // as a difference in structure and not in values.
    if (shop.extraClass)
        layout.classes.push_back(ClassLayout{
            .name = "Shop", .properties = {{.name = "Gold", .type = "int", .value = I32(1)}}});
    return layout;
}

using ShopChange = std::function<void(Shop&)>;

// Policy and expected go together. In these cases a conflict under Stop leaves the merge
// unsettled, so expected is nullptr, while First and Last pick a winner, so such a case lists both
// its conflict and a result.
struct ModCase {
    const char* name;
    std::vector<ShopChange> mods; // a.tple, b.tple, c.tple ...
    ConflictPolicy policy;
    ShopChange expected; // applied to the original shop; none: the merge is not settled
    // Each conflict: where, then the mods it lists with their texts, then how it was settled.
    std::vector<std::string> conflicts;
    // No name generator is given when the suite is instantiated, so gtest numbers the cases; this
    // prints the readable name as the parameter.
    friend void PrintTo(const ModCase& c, std::ostream* os) { *os << c.name; }
};

// Flattens a conflict into one string, so that a case can state place, type, texts, reason and
// winner as a single literal and a failure shows them together.
std::string Line(const ModConflict& conflict, const std::vector<ModInput>& mods) {
    std::string line = conflict.Where;
    // Conflicts over a string entry or over the classes are expected without a type, as in "string
    // 16: original ...".
    if (!conflict.Type.empty()) line += " (" + conflict.Type + ")";
    line += ": original " + conflict.Original;
    for (const ModConflict::ModValue& value : conflict.Mods)
        line += ", " + mods[value.Mod].Name + " " + value.Text;
    // Added with no separator: the reason has to bring its own leading "; ", and a plain clash of
    // two values adds nothing here.
    line += conflict.Why;
    // Tests whether a mod was taken, not which one, so index 0 still prints "; took a.tple". Under
    // Stop the expected lines end without this part.
    if (conflict.TakenFrom) line += "; took " + mods[*conflict.TakenFrom].Name;
    return line;
}

class ModMerge : public ::testing::TestWithParam<ModCase> {};

TEST_P(ModMerge, CarriesEveryModsChangesAndSettlesConflictsByThePolicy) {
    const ModCase& c = GetParam();
    std::vector<TemplateDocument> docs;
    for (const ShopChange& change : c.mods) {
        Shop shop;
        change(shop);
        docs.push_back(ReadLayout(LayoutOf(shop)));
    }
    // Each ModInput points into docs, so the pointers are taken only after docs has reached its
    // final size; a push_back after that could move the documents and leave them dangling.
    std::vector<ModInput> mods;
    for (std::size_t m = 0; m < docs.size(); ++m)
        mods.push_back({&docs[m], std::string(1, static_cast<char>('a' + m)) + ".tple"});
    // The merge works in place: this document goes in as the original and comes out as the result.
    TemplateDocument merged = ReadLayout(LayoutOf(Shop{}));
    const ModMergeReport report = MergeMods(merged, mods, c.policy, NoDataSettings());

    std::vector<std::string> lines;
    for (const ModConflict& conflict : report.Conflicts)
        lines.push_back(Line(conflict, mods));
    // Compares in order and in number, so a conflict that is missing, extra or out of place fails
    // the case even when the merged bytes are right.
    EXPECT_THAT(lines, ElementsAreArray(c.conflicts));
    EXPECT_EQ(report.Settled(), c.expected != nullptr);
    // For an unsettled merge only the report is checked; nothing is claimed about what merged then
    // holds.
    if (!c.expected) return;
    Shop expected;
    c.expected(expected);
    // Comparing whole files also covers the string table: a leftover, doubled or misplaced entry
    // fails even if each value still reads the same.
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(LayoutOf(expected)));
}

const ShopChange Gold20 = [](Shop& s) { s.gold = 20; };
const ShopChange Gold30 = [](Shop& s) { s.gold = 30; };
const ShopChange Amount5 = [](Shop& s) { s.stock[0].amount = 5; };
const ShopChange Price9 = [](Shop& s) { s.stock[1].price = 9.0f; };
const ShopChange Count8 = [](Shop& s) { s.stock[1].counts[0] = 8; };
const ShopChange Count9 = [](Shop& s) { s.stock[1].counts[0] = 9; };
// Takes the array from 2 to 3 elements. The new element reuses CopperKettle, so the string table
// stays as it was and the array is the only change.
const ShopChange MoreStock = [](Shop& s) { s.stock.push_back({3, 1.0f, CopperKettle, {}}); };
// A string appended and named by the title; the first appended lies at FirstAppended.
ShopChange TitleNamed(std::string text) {
    return [text](Shop& s) {
        s.strings.push_back(text);
        s.title = static_cast<std::uint16_t>(s.strings.size() - 1);
    };
}
// Like TitleNamed, this gives the first pushed text index 17 in whichever mod uses it. With
// "Gilded Kettle" in a.tple and "Tin Cup" in b.tple, both mods say 17; the merged table has them
// at 17 and 18, so b.tple's reference must be renumbered.
ShopChange ItemNamed(std::size_t element, std::string text) {
    return [=](Shop& s) {
        s.strings.push_back(text);
        s.stock[element].item = static_cast<std::uint16_t>(s.strings.size() - 1);
    };
}
// Removes the last string, which is Spare only as long as nothing has been pushed before it.
const ShopChange RemoveSpare = [](Shop& s) { s.strings.pop_back(); };
const ShopChange SpareTitle = [](Shop& s) { s.title = Spare; };
const ShopChange ExtraClass = [](Shop& s) { s.extraClass = true; };
// Runs a before b, so texts pushed by a get the lower indices. Both functions are captured by copy
// because the returned function outlives the parameters.
ShopChange Both(ShopChange a, ShopChange b) {
    return [=](Shop& s) { a(s), b(s); };
}
// A mod equal to the original. It still takes a place in the load order, so in {Gold20, Nothing,
// Gold30} the conflict names a.tple and c.tple and leaves out b.tple.
const ShopChange Nothing = [](Shop&) {};

// Some results drop a change on purpose. With MoreStock against Amount5 under First, the whole
// Stock array comes from a.tple and the amount of 5 is lost, while Gold20 lies outside the array
// and still arrives. With ExtraClass against Gold20 under Last, b.tple wins and the second class
// is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModMerge,
    ::testing::Values(
        ModCase{"DisjointChangesOfThreeModsAllArrive",
                {Gold20, Amount5, Price9},
                ConflictPolicy::Stop,
                Both(Gold20, Both(Amount5, Price9)),
                {}},
        ModCase{"TheSameChangeAgrees",
                {Gold20, Gold20, Amount5},
                ConflictPolicy::Stop,
                Both(Gold20, Amount5),
                {}},
        ModCase{"AValueChangedTwoWaysStops",
                {Gold20, Nothing, Gold30},
                ConflictPolicy::Stop,
                nullptr,
                {"class 0 \"Shop\", property 2 \"Gold\" (int): original 10, a.tple 20, c.tple 30"}},
        ModCase{"LastTakesTheLastModThatChangedIt",
                {Gold20, Gold30, Nothing},
                ConflictPolicy::Last,
                Gold30,
                {"class 0 \"Shop\", property 2 \"Gold\" (int): original 10, a.tple 20, b.tple 30; "
                 "took b.tple"}},
        ModCase{"FirstTakesTheFirst",
                {Nothing, Gold20, Gold30},
                ConflictPolicy::First,
                Gold20,
                {"class 0 \"Shop\", property 2 \"Gold\" (int): original 10, b.tple 20, c.tple 30; "
                 "took b.tple"}},
        ModCase{"NestedArrayElementsConflictByTheirPath",
                {Count8, Both(Count9, Amount5), Price9},
                ConflictPolicy::Last,
                Both(Count9, Both(Amount5, Price9)),
                {"class 0 \"Shop\", Stock[1].Items[0].Count (int): original 7, a.tple 8, b.tple 9; "
                 "took b.tple"}},
        ModCase{"AnElementCountChangedConflictsWithEveryOtherChangeToTheArray",
                {MoreStock, Amount5, Gold20},
                ConflictPolicy::First,
                Both(MoreStock, Gold20),
                {"class 0 \"Shop\", property 0 \"Stock\" (bTObjArray<class gCStock>): original "
                 "Array[2], a.tple Array[3], b.tple Array[2]; a.tple changed the number of "
                 "elements (2 to 3) and b.tple changed elements, which then cannot be paired; "
                 "took a.tple"}},
        ModCase{"AnElementCountChangedByOneModAloneIsTaken",
                {MoreStock, Gold20},
                ConflictPolicy::Stop,
                Both(MoreStock, Gold20),
                {}},
        ModCase{
            "StringsAddedOncePerTextInLoadOrderEachReferenceKeepingItsText",
            {TitleNamed("Gilded Kettle"), ItemNamed(0, "Tin Cup"), ItemNamed(1, "Gilded Kettle")},
            ConflictPolicy::Stop,
            Both(TitleNamed("Gilded Kettle"),
                 Both(ItemNamed(0, "Tin Cup"), [](Shop& s) { s.stock[1].item = FirstAppended; })),
            {}},
        ModCase{"AStringOneModRemovesAndAnotherUsesIsAConflict",
                {RemoveSpare, SpareTitle},
                ConflictPolicy::Stop,
                nullptr,
                {"string 16: original \"Spare\", a.tple (removed), b.tple \"Spare\"; removed by "
                 "a.tple, but the merge still uses it (class 0 \"Shop\", property 1 \"Title\")"}},
        ModCase{"ARemovedStringSettledTowardTheModThatKeptItStays",
                {RemoveSpare, SpareTitle},
                ConflictPolicy::Last,
                SpareTitle,
                {"string 16: original \"Spare\", a.tple (removed), b.tple \"Spare\"; removed by "
                 "a.tple, but the merge still uses it (class 0 \"Shop\", property 1 \"Title\"); "
                 "took b.tple"}},
        ModCase{"AStringRemovedWhereNothingUsesItGoes",
                {RemoveSpare, Gold20},
                ConflictPolicy::Stop,
                Both(RemoveSpare, Gold20),
                {}},
        ModCase{"AModOfAnotherStructureAloneIsTakenWhole",
                {Nothing, ExtraClass, Nothing},
                ConflictPolicy::Stop,
                ExtraClass,
                {}},
        ModCase{"AnotherStructureBesideOtherChangesIsAConflict",
                {ExtraClass, Gold20},
                ConflictPolicy::Last,
                Gold20,
                {"the classes: original 1 classes, a.tple differs in structure: the number of "
                 "classes differs (1 and 2), b.tple changes values only; a.tple differs from the "
                 "original in structure and b.tple changes this template too, so it is taken "
                 "whole from one mod or not at all; took b.tple"}}));

TEST(ModMerge, MergingOneModGivesThatMod) {
    Shop shop;
    Both(MoreStock, TitleNamed("Gilded Kettle"))(shop);
    const TemplateDocument mod = ReadLayout(LayoutOf(shop));
    TemplateDocument merged = ReadLayout(LayoutOf(Shop{}));
    const ModMergeReport report =
        MergeMods(merged, {{&mod, "a.tple"}}, ConflictPolicy::Stop, NoDataSettings());
    EXPECT_TRUE(report.Conflicts.empty());
    // The braces make a vector with one element, 0, the index of the only mod, and not an empty
    // vector.
    EXPECT_EQ(report.From, std::vector<std::size_t>{0});
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(LayoutOf(shop)));
}

// A person settles each conflict: a mod's value, or a value typed for a grid-editable type;
// what they leave goes by the policy.
TEST(ModMerge, APersonsChoicesSettleConflictsBeforeThePolicy) {
    std::vector<TemplateDocument> docs;
    // The two mods clash twice, over Gold (20 and 30) and over the nested Count (8 and 9), so that
    // each kind of choice gets a conflict of its own.
    for (const ShopChange& change : {Both(Gold20, Count8), Both(Gold30, Count9)}) {
        Shop shop;
        change(shop);
        docs.push_back(ReadLayout(LayoutOf(shop)));
    }
    const std::vector<ModInput> mods = {{&docs[0], "a.tple"}, {&docs[1], "b.tple"}};
    TemplateDocument merged = ReadLayout(LayoutOf(Shop{}));
    std::vector<std::string> asked;
    const ModMergeReport report =
        MergeMods(merged, mods, ConflictPolicy::Stop, NoDataSettings(),
                  [&](const ModConflict& conflict) -> std::optional<ModChoice> {
                      asked.push_back(conflict.Where);
                      EXPECT_TRUE(conflict.Typeable);
                      // Answers Gold with typed bytes for 25, a number neither mod holds, so the
                      // result can only have come from the choice.
                      if (conflict.Where.find("Gold") != std::string::npos)
                          return ModChoice{std::nullopt, I32(25)};
                      // Picks mod 0 by index, which brings in a.tple's Count of 8.
                      return ModChoice{0, std::nullopt};
                  });
    // Each conflict is asked about once, in property order: Stock is property 0 and Gold property
    // 2. The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(asked, (std::vector<std::string>{"class 0 \"Shop\", Stock[1].Items[0].Count",
                                               "class 0 \"Shop\", property 2 \"Gold\""}));
    // Settled although the policy is Stop, since both conflicts were answered and none was left to
    // the policy.
    EXPECT_TRUE(report.Settled());
    Shop expected;
    Count8(expected);
    expected.gold = 25;
    EXPECT_EQ(WriteTemplateToBytes(merged), BuildTemplate(LayoutOf(expected)));
}

} // namespace
} // namespace brenvik::testing

/*
 * Checks the search over template documents by building small documents from layouts with known
 * bytes and comparing every hit with a hand-written list, its order included. The shared fixture
 * supplies an enum list and the context in which values are formatted, so the queries run against
 * the texts that formatting yields. Further cases edit the document after the search object is
 * made, stop the reading halfway, or ask which property begins at a byte offset inside an array
 * value. The last part takes large generated documents instead, where a slow and plain search
 * written here serves as the reference. Row numbers, string indices and byte offsets in the
 * expected hits depend on the layouts, so a layout and its expectations have to change together.
 */
#include "search/template_search.h"

#include "object_array_builder.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "template_generator.h"
#include "test_documents.h"
#include "values/value_display.h"
#include "values/value_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace brenvik {
namespace {

using namespace fixtures;
using testing::NoDataSettings;
using testing::ReadLayout;

// Every kind of the type table once, in two classes.
TemplateLayout EveryTypeLayout() {
    TemplateLayout layout;
    // The order matters: values below refer to these strings by index. Title holds 0, OnOpen 1,
    // Tree 2 and Label of the second class 3. The last letter group is split off as its own
    // literal part only by its hex escape, so the string starts with the single byte C9.
    layout.strings = {"Brakk the Bold", "OnOpenLid", "\xC9lan", "Lamp of Health"};
    ClassLayout warrior{.name = "gCWarriorSpec"};
    // Expected hits name these properties by row, so a new one belongs at the end. Rows 0 to 3 all
    // contain the digits 100, as 100, 1000, -1100 and -100, but only row 0 is the number 100
    // itself. Gold exceeds the largest 32-bit signed value, 2147483647, so it shows whether long
    // is formatted as unsigned.
    warrior.properties = {
        {.name = "Health", .type = "int", .value = I32(100)},        // 0
        {.name = "Armor", .type = "int", .value = I32(1000)},        // 1
        {.name = "Debt", .type = "int", .value = I32(-1100)},        // 2
        {.name = "Loss", .type = "int", .value = I32(-100)},         // 3
        {.name = "Speed", .type = "float", .value = F32(1.5f)},      // 4
        {.name = "Title", .type = "bCString", .value = U16(0)},      // 5
        {.name = "Alive", .type = "bool", .value = U8(1)},           // 6
        {.name = "Gold", .type = "long", .value = U32(4000000000u)}, // 7
        {.name = "Mood",
         .type = "bTPropertyContainer<enum gEMood>", // 8
         .value = Hex("C9 00") + I32(2)},
        {.name = "Leader",
         .type = "eCEntityProxy", // 9
         .value = Hex("01 00 01 A1B2C3D4E5F60718293A4B5C6D7E8F90 07000000")},
        {.name = "OnOpen", .type = "eCScriptProxyScript", .value = Hex("01 00 01") + U16(1)},
        {.name = "Place",
         .type = "bCVector", // 11
         .value = F32(100.0f) + F32(2.5f) + F32(-3.0f)},
        {.name = "Reach", .type = "bCRange1", .value = F32(1.0f) + F32(100.0f)}, // 12
        {.name = "Items",
         .type = "bTObjArray<class gCItem>", // 13
         .value = Hex("01 03000000 00")},
        {.name = "Blob", .type = "gCBlob", .value = Hex("DE AD BE EF")},        // 14
        {.name = "Tree", .type = "bCSpeedTreeResourceString", .value = U16(2)}, // 15
    };
    ClassLayout lamp{.name = "gCLampSpec"};
    // Label points to string 3, "Lamp of Health", so a query for "health" meets a property name in
    // the first class and a value in this one.
    lamp.properties = {
        {.name = "Glow", .type = "float", .value = F32(0.25f)},
        {.name = "Label", .type = "eCLocString", .value = U16(3)},
    };
    layout.classes = {warrior, lamp};
    return layout;
}

// Each test gets its own temporary data folder, with settings that point to it.
class TemplateSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data_ / "enum");
        // The Mood property stores 2 and its type names gEMood, so its text can contain "Cheerful"
        // only if this list is found. The stream is a temporary, closed at the end of the
        // statement, so the file is complete before a test formats a value.
        std::ofstream(data_ / "enum" / "gEMood.txt") << "1=Gloomy\n2=Cheerful\n";
        settings_.DataFolders = DataSearchPath(data_.path());
    }
    [[nodiscard]] ValueContext Context(const TemplateDocument& doc) const {
        return ContextFor(settings_, doc);
    }
    TempDir data_;
    ValueSettings settings_;
};

// One query with the hits it must give, in order. The label goes into the trace, so a failure
// names its case.
struct QueryCase {
    const char* label;
    // Thanks to the defaults a case spells out only what differs: {"warrior"} looks in all fields,
    // ignores letter case and accepts parts of words. The tests copy the four members into a
    // SearchQuery.
    struct {
        const char* text;
        unsigned fields = AllSearchFields;
        bool matchCase = false, wholeWord = false;
    } query;
    std::vector<SearchHit> expected;
};

constexpr unsigned Value = ValueTextField;

} // namespace

// GoogleTest finds this through argument-dependent lookup, which does not see into an unnamed
// namespace. That is why the unnamed namespace is closed before it and opened again after it;
// moved inside, failures would show raw bytes instead of the hit.
void PrintTo(const SearchHit& hit, std::ostream* out) {
    *out << "{class " << hit.ClassIndex << ", row " << hit.Row << ", fields " << hit.Fields;
    // A negative Inside means the hit is on the class or the property itself; zero and above is a
    // byte offset into the property's array value.
    if (hit.Inside >= 0) *out << ", inside " << hit.Inside;
    *out << "}";
}

namespace {

TEST_F(TemplateSearchTest, FindsEachKindOfTextAsTheGridShowsIt) {
    const TemplateDocument doc = ReadLayout(EveryTypeLayout());
    // A hit is written as class, row, fields and, for places in arrays, offset; row -1 stands for
    // the class name. The entity reference is found as "d4c3b2a1" although the bytes are A1 B2 C3
    // D4, because the first group of a GUID is stored little-endian. For DE AD BE EF, "adbe"
    // starts on a byte while "eadb" starts at the second digit of DE, and both must be found.
    const QueryCase cases[] = {
        {"class name, letter case ignored", {"warrior"}, {{0, -1, ClassNameField}}},
        {"property name and a string value",
         {"health"},
         {{0, 0, PropertyNameField}, {1, 1, Value}}},
        {"type names only",
         {"int", TypeNameField},
         {{0, 0, TypeNameField},
          {0, 1, TypeNameField},
          {0, 2, TypeNameField},
          {0, 3, TypeNameField}}},
        {"a number inside others",
         {"100", Value},
         {{0, 0, Value},
          {0, 1, Value},
          {0, 2, Value},
          {0, 3, Value},
          {0, 11, Value},
          {0, 12, Value}}},
        {"a whole number",
         {"100", Value, false, true},
         {{0, 0, Value}, {0, 11, Value}, {0, 12, Value}}},
        {"a float", {"1.5", Value}, {{0, 4, Value}}},
        {"bool", {"TRUE"}, {{0, 6, Value}}},
        {"long beyond int", {"4000000000"}, {{0, 7, Value}}},
        {"enum by its list line", {"cheerful"}, {{0, 8, Value}}},
        {"entity reference", {"{d4c3b2a1-"}, {{0, 9, Value}}},
        {"script proxy by its string", {"openlid"}, {{0, 10, Value}}},
        {"object array count", {"array[3]"}, {{0, 13, Value}}},
        {"hex on a byte", {"adbe"}, {{0, 14, Value}}},
        {"hex inside a byte", {"eadb"}, {{0, 14, Value}}},
        {"hex with its brackets", {"<dead"}, {{0, 14, Value}}},
        {"Windows-1252 letters folded", {"\xE9LAN"}, {{0, 15, Value}}},
        {"letter case kept", {"\xE9lan", AllSearchFields, true}, {}},
        {"letter case kept, matching", {"\xC9lan", AllSearchFields, true}, {{0, 15, Value}}},
        {"names only", {"gold", PropertyNameField | ClassNameField}, {{0, 7, PropertyNameField}}},
        {"empty query", {""}, {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.label);
        const SearchQuery query{c.query.text, c.query.fields, c.query.matchCase, c.query.wholeWord};
        TemplateSearch search(doc, query, Context(doc));
        // The same list is expected for both arguments, so neither the hits nor their order may
        // depend on how the work is divided.
        EXPECT_EQ(search.SearchAll(1), c.expected);
        EXPECT_EQ(search.SearchAll(4), c.expected);
    }
}

TEST_F(TemplateSearchTest, NamesAndTypesOfOneRowMatchTogether) {
    const TemplateDocument doc = ReadLayout(EveryTypeLayout());
    // "Spec" occurs in both class names and in no property name or type; "Speed" shares just its
    // first three letters. A matching class name gives one hit with row -1 and does not draw in
    // the rows of that class.
    TemplateSearch search(doc, {"Spec", PropertyNameField | TypeNameField | ClassNameField},
                          Context(doc));
    EXPECT_EQ(search.SearchAll(),
              (std::vector<SearchHit>{{0, -1, ClassNameField}, {1, -1, ClassNameField}}));
    // Letter case counts here, so only a small "s" matches. Row 15 matches through the "s" in
    // "Resource", while its name "Tree" has none.
    TemplateSearch both(doc, {"s", PropertyNameField | TypeNameField, true}, Context(doc));
    const std::vector<SearchHit> hits = both.SearchAll();
    // "Loss: int", "Speed: float", "Items: bTObjArray<class gCItem>" (both), "Tree:
    // bCSpeedTreeResourceString" (type only)
    const auto at = [&](int row) {
        for (const SearchHit& hit : hits)
            if (hit.ClassIndex == 0 && hit.Row == row) return hit.Fields;
        return 0u;
    };
    EXPECT_EQ(at(3), PropertyNameField);
    EXPECT_EQ(at(13), PropertyNameField | TypeNameField);
    EXPECT_EQ(at(15), TypeNameField);
    EXPECT_EQ(at(0), 0u);
}

// A read that stopped leaves headers for the classes it never reached, their name index 0:
// here "Alpha", which the query would find in each of them.
TEST_F(TemplateSearchTest, AStoppedReadIsSearchedAsFarAsItGot) {
    // With the query "a", each of the three class names and each "Part" would be a hit in an
    // undamaged file, so the expected lists show exactly how far the reading came.
    TemplateLayout intact;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        intact.classes.push_back(
            {.name = name, .properties = {{.name = "Part", .type = "int", .value = I32(1)}}});
    struct Case {
        const char* label;
        // Changes the layout of the second class before the file is built. The captureless lambdas
        // below convert to this function pointer.
        void (*damage)(ClassLayout& beta);
        std::vector<SearchHit> expected;
    };
    // The three kinds of damage stop the read at different points of Beta. Without its end marker,
    // the name and the property are already in; with a property size of 1 << 24, or 16777216
    // bytes, only the name is; with name index 999, not even that. Gamma is never among the hits.
    const Case cases[] = {
        {"class end marker",
         [](ClassLayout& beta) { beta.endMarker = 0; },
         {{0, -1, ClassNameField},
          {0, 0, PropertyNameField},
          {1, -1, ClassNameField},
          {1, 0, PropertyNameField}}},
        {"property size past the end",
         [](ClassLayout& beta) { beta.properties[0].sizeField = 1 << 24; },
         {{0, -1, ClassNameField}, {0, 0, PropertyNameField}, {1, -1, ClassNameField}}},
        {"class name index past the strings",
         [](ClassLayout& beta) { beta.nameIndex = 999; },
         {{0, -1, ClassNameField}, {0, 0, PropertyNameField}}},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh copy for each case, so that the damage of one case does not carry over into the
        // next.
        TemplateLayout layout = intact;
        c.damage(layout.classes[1]);
        WriteFile(dir / "damaged.tple", BuildTemplate(layout));
        // Declared outside the try block because the search below needs what was read even when
        // the read ends in an exception.
        TemplateDocument doc;
        try {
            EXPECT_EQ(ReadTemplate(doc, (dir / "damaged.tple").string()).Outcome,
                      ReadOutcome::Stopped);
        } catch (const Error&) {
            // damage after the header checks: the document keeps what was read
        }
        TemplateSearch search(doc, {"a", ClassNameField | PropertyNameField}, Context(doc));
        EXPECT_EQ(search.SearchAll(1), c.expected);
        EXPECT_EQ(search.SearchAll(4), c.expected);
        // Gamma's header holds name index 0, which would read as "Alpha" and match "a". The single
        // check has to refuse an unreached class just as the full search does.
        EXPECT_EQ(search.MatchClassName(2), 0u);
    }
}

// An array value of the elements given, active.
Bytes ArrayOf(std::vector<ElementLayout> elements) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    return BuildObjectArray(layout);
}

// A shop whose arrays hold string references, numbers, an array in an element, two
// properties of one name, and values the layout does not account for. The element names
// and types come first in the string table, where their indices are known.
namespace shop {
// Each enumerator is the index of its string in Layout(), from ItemName at 0 to Count at 10. Both
// lists must keep the same order, or the records would name other strings.
enum Entry : std::uint16_t {
    ItemName,
    CString,
    Amount,
    Int,
    Price,
    Float,
    CopperKettle,
    Rope,
    Items,
    ItemArray,
    Count,
};
// Index 65520, far beyond the few strings of these layouts, for a record whose type cannot be
// looked up.
constexpr std::uint16_t PastTheTable = 0xFFF0;

Bytes StockSlot(Entry item, std::int32_t amount, float price) {
    // Builds a whole array of one element and cuts off its first 5 bytes, the leading byte and the
    // 32-bit count. Several such elements can then be joined behind one header that gives their
    // real number. The three records follow in a fixed order, on which the offset constants below
    // rely.
    return ArrayOf({Element(Hex("C9 00 5A 17 00 B3 C9 00"),
                            {ElementProperty(ItemName, CString, U16(item)),
                             ElementProperty(Amount, Int, I32(amount)),
                             ElementProperty(Price, Float, F32(price))})})
        .substr(5); // the element alone
}

// An array of one element holding value as an array named Items, levels deep.
Bytes Nested(int levels, const Bytes& innermost) {
    Bytes value = innermost;
    // Starts at 1 because innermost already counts as one level: Nested(1, x) is x itself, and
    // Nested(3, x) wraps it twice.
    for (int k = 1; k < levels; ++k)
        value = ArrayOf(
            {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(Items, ItemArray, value)})});
    return value;
}

TemplateLayout Layout() {
    TemplateLayout layout;
    // The positions must match Entry above. "Copper Kettle" is number 6 and "Rope" number 7, which
    // the stock items and Owner refer to.
    layout.strings = {"ItemName", "bCString",      "Amount", "int",   "Price",
                      "float",    "Copper Kettle", "Rope",   "Items", "bTObjArray<class gCItem>",
                      "Count"};
    const Bytes stock =
        U8(1) + U32(2) + StockSlot(CopperKettle, 2, 12.5f) + StockSlot(Rope, 10, 0.75f);
    Bytes broken = stock;
    // Byte 0 is the leading byte, so byte 1 is the lowest byte of the little-endian count. The
    // elements themselves stay intact, so a hit for "rope" or "amount" in this row would mean that
    // an undecodable array had been searched.
    broken[1] = 3; // three elements announced, two there
    const Bytes items = ArrayOf(
        {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(Count, Int, I32(3))}),
         Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(Count, Int, I32(12345))})});
    // Loot has one element whose second property is itself an array, so its records lie two levels
    // deep and their offsets still count from the start of Loot's value.
    const Bytes loot = ArrayOf(
        {Element(Hex("C9 00 4C 4F 4F 54 C9 00"), {ElementProperty(Amount, Int, I32(1)),
                                                  ElementProperty(Items, ItemArray, items)})});
    const Bytes odd =
        ArrayOf({Element(Hex("C9 00 11 22 33 44 C9 00"),
                         {ElementProperty(Count, PastTheTable, Hex("DE AD BE EF"))})});
    // Two records share the name Price, so a path needs a suffix to tell them apart: the second is
    // Price#2.
    const Bytes prices = ArrayOf(
        {Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(Price, Float, F32(1.0f)),
                                                  ElementProperty(Price, Float, F32(2.0f))})});
    layout.classes = {{.name = "gCShopSpec",
                       .properties = {
                           {"Owner", "bCString", U16(Rope)},                    // 0
                           {"Stock", "bTObjArray<class gCStockSlot>", stock},   // 1
                           {"Loot", "bTObjArray<class gCLoot>", loot},          // 2
                           {"Broken", "bTObjArray<class gCStockSlot>", broken}, // 3
                           {"Odd", "bTObjArray<class gCOdd>", odd},             // 4
                           {"Prices", "bTObjArray<class gCPrices>", prices},    // 5
                       }}};
    return layout;
}

// Copper Kettle in the innermost of SearchedArrayDepth arrays (row 0) and of one more (row 1).
TemplateLayout DeepLayout() {
    TemplateLayout layout = Layout();
    const Bytes innermost = ArrayOf({Element(
        Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(ItemName, CString, U16(CopperKettle))})});
    layout.classes = {
        {.name = "gCDeepSpec",
         .properties = {
             {"Deep", "bTObjArray<class gCItem>", Nested(SearchedArrayDepth, innermost)},
             {"Deeper", "bTObjArray<class gCItem>", Nested(SearchedArrayDepth + 1, innermost)},
         }}};
    return layout;
}

// Where records begin in the values above: an element's first record 12 bytes after it, the
// first element 5 bytes into its value.
constexpr std::int32_t StockItem0 = 17, StockAmount0 = 29, StockItem1 = 71, StockAmount1 = 83;
// Amount at 17 has a 4-byte value, so Items begins at 31 and its array value at 41. An element
// with one Count takes 28 bytes there, which puts the second Count at 41 + 5 + 28 + 12 = 86.
constexpr std::int32_t LootAmount = 17, LootItems = 31, LootItems1Count = 86;
} // namespace shop

TEST_F(TemplateSearchTest, FindsNamesTypesAndValuesInsideArrays) {
    using namespace shop;
    const TemplateDocument doc = ReadLayout(Layout());
    constexpr unsigned Name = PropertyNameField;
    // The fourth number of a hit is the offset of the matching record, and its absence means the
    // property itself matched. Hits follow the order of the bytes, so the text of an array comes
    // before the records in it. Row 3 appears only for its own "Array[3]" text, since its elements
    // cannot be decoded.
    const QueryCase cases[] = {
        {"a string in an element", {"copper", Value}, {{0, 1, Value, StockItem0}}},
        {"a string at the class and inside",
         {"rope", Value},
         {{0, 0, Value}, {0, 1, Value, StockItem1}}},
        {"element property names",
         {"amount", Name},
         {{0, 1, Name, StockAmount0}, {0, 1, Name, StockAmount1}, {0, 2, Name, LootAmount}}},
        {"a number in an array in an element", {"12345", Value}, {{0, 2, Value, LootItems1Count}}},
        {"a type inside", {"gcitem", TypeNameField}, {{0, 2, TypeNameField, LootItems}}},
        {"array counts, the damaged one by its own text",
         {"array[", Value},
         {{0, 1, Value},
          {0, 2, Value},
          {0, 2, Value, LootItems},
          {0, 3, Value},
          {0, 4, Value},
          {0, 5, Value}}},
        {"a type past the table shows hex", {"adbe", Value}, {{0, 4, Value, 17}}},
        // Array[2], Stock[0].Amount, Loot[0].Items (Array[2]), Prices[0].Price#2; not 12.5
        {"whole words inside",
         {"2", Value, false, true},
         {{0, 1, Value}, {0, 1, Value, StockAmount0}, {0, 2, Value, LootItems}, {0, 5, Value, 31}}},
        {"class names only", {"Copper", ClassNameField}, {}},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.label);
        const SearchQuery query{c.query.text, c.query.fields, c.query.matchCase, c.query.wholeWord};
        TemplateSearch search(doc, query, Context(doc));
        EXPECT_EQ(search.SearchAll(1), c.expected);
        EXPECT_EQ(search.SearchAll(4), c.expected);
    }
}

// Arrays in arrays are followed SearchedArrayDepth levels deep; the one below is looked at
// only as its own value text.
TEST_F(TemplateSearchTest, ArraysInArraysAreSearchedToTheirDepth) {
    using namespace shop;
    const TemplateDocument doc = ReadLayout(DeepLayout());
    TemplateSearch search(doc, {"kettle", Value}, Context(doc));
    const std::vector<SearchHit> hits = search.SearchAll();
    // An assertion and not an expectation, because the lines below read hits[0].
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Row, 0);
    const TProperty& deep = doc.ClassProperties.Item(0, 0);
    const auto place = FindElementPropertyAt(deep.Data(), hits[0].Inside, doc.StringTable);
    ASSERT_TRUE(place);
    // The path has one step for each level: Items for all but the last array, then ItemName. Each
    // array holds one element with one property, so the editor row is 0 on every level.
    EXPECT_EQ(place->Path.Steps.size(), static_cast<std::size_t>(SearchedArrayDepth));
    EXPECT_EQ(place->Path.Steps.back().Name, "ItemName");
    EXPECT_EQ(place->EditorRows, std::vector<int>(SearchedArrayDepth, 0));
}

TEST_F(TemplateSearchTest, APlaceInsideAnArrayHasItsPathAndEditorRows) {
    using namespace shop;
    const TemplateDocument doc = ReadLayout(Layout());
    struct Case {
        int row;
        std::int32_t recordAt;
        std::string path; // empty: no property begins there
        std::vector<int> editorRows;
    };
    // Editor rows count the properties of an array across its elements. Stock has three per
    // element, so Amount of the second is row 3 + 1 = 4. A nested place has one row for each
    // level: {1, 1} is Items in Loot, then the second Count within Items.
    const Case cases[] = {
        {1, StockItem0, "Stock[0].ItemName", {0}},
        {1, StockAmount1, "Stock[1].Amount", {4}},
        {2, LootItems, "Loot[0].Items", {1}},
        {2, LootItems1Count, "Loot[0].Items[1].Count", {1, 1}},
        {5, 31, "Prices[0].Price#2", {1}},
        {4, 17, "Odd[0].Count", {0}},
        {1, StockItem0 + 1, "", {}}, // inside a record's fields
        {1, 5, "", {}},              // an element's header
        {2, LootItems + 10, "", {}}, // the value of Items, not a record in it
        {1, 1000, "", {}},           // past the value
        {3, StockItem0, "", {}},     // an array that does not decode
    };
    // One finder serves all cases, though they move between rows and back, so an answer must not
    // depend on the value it looked at before.
    ElementPropertyFinder finder(doc.StringTable);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " at " + std::to_string(c.recordAt));
        const TProperty& holder = doc.ClassProperties.Item(0, c.row);
        // The one-off function and the reusable finder have to give the same answer. The loop
        // takes copies because the path is completed below.
        for (auto found : {FindElementPropertyAt(holder.Data(), c.recordAt, doc.StringTable),
                           finder.Find(holder.Data(), c.recordAt)}) {
            if (c.path.empty()) {
                EXPECT_FALSE(found);
                continue;
            }
            ASSERT_TRUE(found);
            // The lookup gets only the bytes of the value and so cannot know which property holds
            // them; the caller adds that name as the base before the path is turned into text.
            found->Path.Base = PathName(doc.NameOf(holder));
            EXPECT_EQ(ElementPathText(found->Path), c.path);
            EXPECT_EQ(found->EditorRows, c.editorRows);
            // The returned value is a view into the holder's own bytes, not a copy: it starts 10
            // bytes after the record, behind the record's fields. It is therefore tied to the
            // holder's data.
            EXPECT_EQ(found->Value.data(), holder.Data().data() + c.recordAt + 10);
        }
    }
}

// The names inside arrays are read from the string table as it is, as the array editor
// shows them; a changed array is matched as it is now.
TEST_F(TemplateSearchTest, InsideArraysTheDocumentIsSearchedAsEdited) {
    using namespace shop;
    TemplateDocument doc = ReadLayout(Layout());
    TemplateSearch search(doc, {"quantity"}, Context(doc));
    EXPECT_EQ(search.SearchAll(), std::vector<SearchHit>{});
    // This one entry names the Amount records of both stock slots and of the loot, so a single
    // change gives three hits. The search object stays the same, which shows that it does not keep
    // the names it saw at first.
    doc.StringTable[Amount] = "Quantity";
    const std::vector<SearchHit> renamed = {{0, 1, PropertyNameField, StockAmount0},
                                            {0, 1, PropertyNameField, StockAmount1},
                                            {0, 2, PropertyNameField, LootAmount}};
    EXPECT_EQ(search.SearchAll(), renamed);
    EXPECT_EQ(search.MatchProperty(0, 1, StockAmount1), PropertyNameField);

    // The second element goes: its result no longer points at a property.
    TProperty& stock = doc.ClassProperties.Item(0, 1);
    // The new value is 5 + 54 = 59 bytes long, so the old offset 83 lies beyond its end and has to
    // give 0 instead of a read outside the value.
    doc.ReplaceValue(0, stock, U8(1) + U32(1) + StockSlot(CopperKettle, 2, 12.5f));
    EXPECT_EQ(search.MatchProperty(0, 1, StockAmount1), 0u);
    EXPECT_EQ(search.MatchProperty(0, 1, StockAmount0), PropertyNameField);
    EXPECT_EQ(search.MatchProperty(0, 0, StockAmount0), 0u); // no array there
    EXPECT_EQ(search.SearchAll(), (std::vector<SearchHit>{renamed[0], renamed[2]}));
}

TEST(SearchFieldNamesTest, NamesTheFieldsInOrder) {
    // The names come in a fixed order, class, property, type, value, whatever the mask holds; an
    // empty mask gives an empty list.
    EXPECT_EQ(SearchFieldNames(0), std::vector<std::string_view>{});
    EXPECT_EQ(SearchFieldNames(ValueTextField | ClassNameField),
              (std::vector<std::string_view>{"class", "value"}));
    EXPECT_EQ(SearchFieldNames(TypeNameField | PropertyNameField),
              (std::vector<std::string_view>{"property", "type"}));
    EXPECT_EQ(SearchFieldNames(AllSearchFields),
              (std::vector<std::string_view>{"class", "property", "type", "value"}));
}

struct WordCase {
    const char* query;
    const char* text;
    bool found;
};

TEST(TextMatcherTest, WholeWordKeepsNumbersWhole) {
    // A match must not be part of a longer word or number. A minus right before the digits counts
    // as a sign, so "-100" is refused, but after a digit it is a range dash, so "(1-100)" matches;
    // in "(1--100)" the second minus is a sign again. A point with digits next to it joins both
    // sides, an underscore belongs to the word, and so does a Windows-1252 letter such as E9. A
    // query that brings its own minus may follow a letter, as in "x-100".
    const WordCase cases[] = {
        {"100", "100", true},
        {"100", "1000", false},
        {"100", "-1100", false},
        {"100", "-100", false},
        {"100", "(100; 2; 3)", true},
        {"100", "(1-100)", true},
        {"100", "(1--100)", false},
        {"100", "100.5", false},
        {"5", "100.5", false},
        {"100", "1.5E100", false},
        {"health", "Health", true},
        {"health", "MaxHealth", false},
        {"health", "Health_2", false},
        {"health", "Health of", true},
        {"\xE9t\xE9", "\xC9T\xC9", true},
        {"t", "\xE9t\xE9", false},
        {"-100", "x-100", true},
        {"100", "100 and 100x", true},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " in " + c.text);
        EXPECT_EQ(TextMatcher({c.query, AllSearchFields, false, true}, '.').Matches(c.text),
                  c.found);
    }
    // With a comma locale the decimal part follows a comma.
    EXPECT_FALSE(TextMatcher({"1", AllSearchFields, false, true}, ',').Matches("1,5"));
    EXPECT_TRUE(TextMatcher({"1", AllSearchFields, false, true}, ',').Matches("(1; 5; 2)"));
}

TEST(TextMatcherTest, HexPrecheckAgreesWithTheHexForm) {
    // Every query of three hex digits against values that hold it at either alignment or
    // only almost.
    const Bytes values[] = {Hex("DEADBEEF"), Hex("0DEADB"), Hex("ADBE"),
                            Hex("EA"),       Hex(""),       Hex("12 34 51 23 45")};
    for (const char* query :
         {"dea", "ead", "adb", "dbe", "eef", "bee", "fff", "234", "345", "12345", "51234"}) {
        const TextMatcher matcher({query}, '.');
        for (const Bytes& value : values) {
            SCOPED_TRACE(std::string(query) + " in " + HexForm(value));
            // The formatted text decides what is right, and the precheck must agree both ways. A
            // wrong no would lose hits, and a wrong yes is not tolerated here either.
            if (matcher.Matches(HexForm(value)))
                EXPECT_TRUE(matcher.HexFormMayMatch(value));
            else
                EXPECT_FALSE(matcher.HexFormMayMatch(value));
        }
    }
}

TEST_F(TemplateSearchTest, ValueTextsFollowTheStringTableAsEdited) {
    TemplateDocument doc = ReadLayout(EveryTypeLayout());
    TemplateSearch search(doc, {"bold", ValueTextField}, Context(doc));
    EXPECT_EQ(search.SearchAll(), (std::vector<SearchHit>{{0, 5, Value}}));
    // Title loses the word and Label gains it, so both the old hit must vanish and a new one
    // appear, without the search being made anew.
    doc.StringTable[0] = "Brakk the Meek";
    doc.StringTable[3] = "Bold lamp";
    EXPECT_EQ(search.SearchAll(), (std::vector<SearchHit>{{1, 1, Value}}));
    EXPECT_EQ(search.MatchProperty(0, 5), 0u);
    EXPECT_EQ(search.MatchProperty(1, 1), Value);
}

TEST_F(TemplateSearchTest, MatchPropertyReadsTheRowAsItIsNow) {
    TemplateDocument doc = ReadLayout(EveryTypeLayout());
    TemplateSearch search(doc, {"100", ValueTextField, false, true}, Context(doc));
    EXPECT_EQ(search.MatchProperty(0, 0), Value);
    doc.ReplaceValue(0, doc.ClassProperties.Item(0, 0), I32(250));
    EXPECT_EQ(search.MatchProperty(0, 0), 0u);
    // Positions that do not exist give 0 and do not fail, so a caller may ask about a row that has
    // since gone.
    EXPECT_EQ(search.MatchProperty(0, 99), 0u); // no such row
    EXPECT_EQ(search.MatchProperty(7, 0), 0u);  // no such class
    // The query asks for value texts only, so a class name cannot match.
    EXPECT_EQ(search.MatchClassName(0), 0u);
}

// What formatting every value and matching its text finds, with every name, type and value
// inside the arrays that decode (to the searched depth), in the order of the value's bytes.
std::vector<SearchHit> FoundByFormattingEverything(const TemplateDocument& doc,
                                                   const SearchQuery& query, ValueContext context) {
    EnumListCache enumLists(context.DataFolders); // each missing list looked for once
    context.EnumLists = &enumLists;
    const TextMatcher matcher(query, context.DecimalSeparator);
    const StringList& strings = doc.StringTable;
    auto text = [&](std::uint16_t index) {
        // An index past the table yields an empty name, which no query matches. As a type it is
        // passed on to FormatValue in the same way.
        return index < strings.size() ? std::string_view(strings[index]) : std::string_view();
    };
    auto fieldsOf = [&](std::string_view name, std::string_view type, ByteView value) {
        unsigned fields = 0;
        if (matcher.Matches(name)) fields |= PropertyNameField;
        if (matcher.Matches(type)) fields |= TypeNameField;
        if (matcher.Matches(FormatValue(type, value, context))) fields |= ValueTextField;
        // All three texts are tested first and the mask is applied last, so the result is plain to
        // follow at the cost of speed.
        return fields & query.Fields;
    };
    std::vector<SearchHit> expected;
    // A std::function, since the lambda has to call itself for nested arrays. The offset valueAt
    // is where the given value starts within the outermost one.
    std::function<void(ByteView, std::int32_t, int, int, int)> inside =
        [&](ByteView value, std::int32_t valueAt, int depth, int classIndex, int row) {
            const auto view = TryDecodeObjectArrayView(value);
            if (!view) return;
            for (const ArrayElementView& element : view->Elements)
                for (const ArrayPropertyView& p : element.Properties) {
                    // The sum is the offset of the record's value in the outermost array, and the
                    // hit takes 10 off to point to the record. For the second Count in Loot, the
                    // inner value starts at 41 and the Count value 55 bytes later, so 96 - 10 =
                    // 86.
                    const auto at = valueAt + static_cast<std::int32_t>(p.ValueAt());
                    if (const unsigned fields =
                            fieldsOf(text(p.NameIndex()), text(p.TypeIndex()), p.Value()))
                        expected.push_back({classIndex, row, fields, at - 10});
                    // The hit of a record is added before its own array is entered, which gives
                    // the order of the bytes. The property's array is level 1, so the deepest one
                    // entered is level SearchedArrayDepth.
                    if (depth < SearchedArrayDepth && IsObjectArrayType(text(p.TypeIndex())))
                        inside(p.Value(), at, depth + 1, classIndex, row);
                }
        };
    if (matcher.Empty()) return expected;
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i) {
        if ((query.Fields & ClassNameField) != 0 &&
            matcher.Matches(doc.ReadName(doc.ClassHeaders[i].NameIndex)))
            expected.push_back({i, -1, ClassNameField});
        // Saves time only: with class names alone in the mask, fieldsOf would give 0 for each
        // property anyway.
        if ((query.Fields & ~ClassNameField) == 0) continue;
        int row = 0;
        doc.ClassProperties.ForEachInRow(i, [&](const TProperty& p) {
            if (const unsigned fields = fieldsOf(doc.NameOf(p), doc.TypeNameOf(p), p.Data()))
                expected.push_back({i, row, fields});
            if (IsObjectArrayType(doc.TypeNameOf(p))) inside(p.Data(), 0, 1, i, row);
            ++row;
        });
    }
    return expected;
}

// Every hit inside an array is found again where it points, and the place it names is the
// property that matched.
void ExpectPlacesFoundAgain(const TemplateDocument& doc, const TemplateSearch& search,
                            const std::vector<SearchHit>& hits) {
    ElementPropertyFinder finder(doc.StringTable);
    for (const SearchHit& hit : hits) {
        if (hit.Inside < 0) continue;
        const TProperty& holder = doc.ClassProperties.Item(hit.ClassIndex, hit.Row);
        const auto place = finder.Find(holder.Data(), hit.Inside);
        // A failed assertion leaves this helper but not the test that called it, which goes on
        // with its next query.
        ASSERT_TRUE(place) << hit.ClassIndex << "/" << hit.Row << "/" << hit.Inside;
        // Ties the offset in a hit to the bytes: the value found must start right behind the
        // record's fields in the holder's data.
        EXPECT_EQ(place->Value.data() - holder.Data().data(),
                  hit.Inside + static_cast<std::ptrdiff_t>(array_layout::PropertyFieldsSize));
        EXPECT_EQ(place->Path.Steps.size(), place->EditorRows.size());
        EXPECT_EQ(search.MatchProperty(hit.ClassIndex, hit.Row, hit.Inside), hit.Fields);
    }
}

// Changes inside the array values of a generated document: bytes flipped (values, names, counts
// and sizes, so that some no longer decode), name and type indices past the table, strings
// renamed (the names inside arrays are read from the table as it is, the others as read).
void ChangeInsideArrays(TemplateDocument& doc, std::uint64_t seed) {
    bench::Rng rng(seed);
    int arrays = 0;
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i) {
        for (int r = 0; r < doc.ClassProperties.ColCount(i); ++r) {
            TProperty& property = doc.ClassProperties.Item(i, r);
            if (!IsObjectArrayType(doc.TypeNameOf(property)) || property.Data().size() < 20)
                continue;
            Bytes value(property.Data());
            // The counter runs over the array values that get this far, so the three changes and
            // the untouched case take turns. Which array gets which change, and the fixed seed,
            // are the same on each run.
            switch (arrays++ % 4) {
            case 0: // a byte anywhere past the element count
                // The 1 that is added keeps the mask from being zero, so the byte really changes.
                // The first 5 bytes, with the element count, are left alone.
                value[5 + rng.Below(value.size() - 5)] ^= static_cast<char>(1 + rng.Below(255));
                break;
            case 1: { // the first property's name index past the table
                // Skips the array's 5 bytes, then the 8 and 4 bytes before an element's first
                // record: offset 17. The two bytes written there make the little-endian index
                // 0xFFF0.
                const std::size_t nameAt = 5 + 8 + 4;
                value[nameAt] = '\xF0';
                value[nameAt + 1] = '\xFF';
                break;
            }
            case 2: // its type index past the table: shown as hex
                value[5 + 8 + 4 + 2] = '\xF1';
                value[5 + 8 + 4 + 3] = '\xFF';
                break;
            default:
                break;
            }
            doc.ReplaceValue(i, property, value);
        }
    }
    // Renames entries 5, 12, 19 and so on, whatever they are used for, names, types or string
    // values. The query "Renamed" in the test below looks for them.
    for (std::size_t k = 5; k < doc.StringTable.size(); k += 7)
        doc.StringTable[k] = "Renamed " + std::to_string(k) + " e1";
}

// The search's shortcuts (names by entry, values skipped by type, remembered numbers, the hex
// precheck, array values skipped by their words, threads) must find exactly what formatting
// every value and matching its text finds, over the generator's mix of every type with its
// arrays nested in arrays, as generated and changed inside the arrays.
TEST(TemplateSearchGeneratedTest, FindsWhatFormattingEveryValueFinds) {
    const TempDir dir;
    const auto path = dir / "generated.tple";
    for (const auto shape : {bench::LargeShape::Mix, bench::LargeShape::SmallProperties}) {
        bench::WriteLargeTemplate(path, 1'000'000, 7, shape);
        for (const bool changed : {false, true}) {
            // Read again for both passes, so the changes start from the file as generated and do
            // not build on an earlier pass.
            TemplateDocument doc;
            ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
            if (changed) ChangeInsideArrays(doc, 11);
            const ValueContext context = ContextFor(NoDataSettings(), doc);
            // A mix of numbers and parts of them, hex digits with and without a space, punctuation
            // from formatted values, names, and text that is rare or absent. Each goes through
            // seven queries, so that a shortcut meant for one kind of text is also tried with the
            // others.
            for (const char* text :
                 {"12345", "1",   "0.5",          "-7",         "true",    "e",    "ab",
                  "a0f",   "00 ", "E-",           "array[",     "gc",      "Spec", "INF",
                  ";",     "<",   "Veldar world", "number 17 ", "Renamed", "zzqq", "gCVeldarItem",
                  "Loot"}) {
                const SearchQuery queries[] = {
                    {text},
                    {text, AllSearchFields, false, true},
                    {text, AllSearchFields, true, false},
                    {text, AllSearchFields, true, true},
                    {text, PropertyNameField},
                    {text, TypeNameField | ClassNameField},
                    {text, ValueTextField},
                };
                for (const SearchQuery& query : queries) {
                    SCOPED_TRACE(std::string(text) + (query.WholeWord ? " whole" : "") +
                                 (query.MatchCase ? " case" : "") + " fields " +
                                 std::to_string(query.Fields) + (changed ? " changed" : ""));
                    const std::vector<SearchHit> expected =
                        FoundByFormattingEverything(doc, query, context);
                    TemplateSearch search(doc, query, context);
                    const std::vector<SearchHit> hits = search.SearchAll(3);
                    EXPECT_EQ(hits.size(), expected.size());
                    // Comparing inside EXPECT_TRUE keeps two possibly very long lists out of the
                    // failure message; the sizes above and the trace tell what differed.
                    EXPECT_TRUE(hits == expected);
                    // Looking up each hit again is done for the first query only, the one with
                    // default settings, not for all seven. The address comparison works because
                    // query is a reference into the array.
                    if (&query == &queries[0]) ExpectPlacesFoundAgain(doc, search, hits);
                }
            }
        }
    }
}

// The generated mix must hold what the test above is about.
TEST(TemplateSearchGeneratedTest, TheMixHoldsArraysInArrays) {
    const TempDir dir;
    bench::WriteLargeTemplate(dir / "generated.tple", 1'000'000, 7);
    TemplateDocument doc;
    ASSERT_EQ(ReadTemplate(doc, (dir / "generated.tple").string()).Outcome, ReadOutcome::Completed);
    // Inside arrays, a type name with gCVeldarItem in it is what marks the nested ones here. Hits
    // on the properties themselves have a negative Inside and are not counted.
    TemplateSearch search(doc, {"gCVeldarItem", TypeNameField}, ContextFor(NoDataSettings(), doc));
    int nested = 0;
    for (const SearchHit& hit : search.SearchAll())
        if (hit.Inside >= 0) ++nested;
    // Without enough such hits the comparison above could succeed while hardly entering a nested
    // array, so a change to the generator that drops them fails here.
    EXPECT_GT(nested, 100);
}

} // namespace
} // namespace brenvik

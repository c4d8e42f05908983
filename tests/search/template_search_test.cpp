#include "search/template_search.h"

#include "values/value_settings.h"
#include "test_documents.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "template_generator.h"
#include "values/value_display.h"

#include <gtest/gtest.h>

#include <fstream>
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
    layout.strings = {"Brakk the Bold", "OnOpenLid", "\xC9lan", "Lamp of Health"};
    ClassLayout warrior{.name = "gCWarriorSpec"};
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
    lamp.properties = {
        {.name = "Glow", .type = "float", .value = F32(0.25f)},
        {.name = "Label", .type = "eCLocString", .value = U16(3)},
    };
    layout.classes = {warrior, lamp};
    return layout;
}

class TemplateSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data_ / "enum");
        std::ofstream(data_ / "enum" / "gEMood.txt") << "1=Gloomy\n2=Cheerful\n";
        settings_.DataFolders = DataSearchPath(data_.path());
    }
    [[nodiscard]] ValueContext Context(const TemplateDocument& doc) const {
        return ContextFor(settings_, doc);
    }
    TempDir data_;
    ValueSettings settings_;
};

struct QueryCase {
    const char* label;
    struct {
        const char* text;
        unsigned fields = AllSearchFields;
        bool matchCase = false, wholeWord = false;
    } query;
    std::vector<SearchHit> expected;
};

constexpr unsigned Value = ValueTextField;

} // namespace

void PrintTo(const SearchHit& hit, std::ostream* out) {
    *out << "{class " << hit.ClassIndex << ", row " << hit.Row << ", fields " << hit.Fields << "}";
}

namespace {

TEST_F(TemplateSearchTest, FindsEachKindOfTextAsTheGridShowsIt) {
    const TemplateDocument doc = ReadLayout(EveryTypeLayout());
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
        EXPECT_EQ(search.SearchAll(1), c.expected);
        EXPECT_EQ(search.SearchAll(4), c.expected);
    }
}

TEST_F(TemplateSearchTest, NamesAndTypesOfOneRowMatchTogether) {
    const TemplateDocument doc = ReadLayout(EveryTypeLayout());
    TemplateSearch search(doc, {"Spec", PropertyNameField | TypeNameField | ClassNameField},
                          Context(doc));
    EXPECT_EQ(search.SearchAll(),
              (std::vector<SearchHit>{{0, -1, ClassNameField}, {1, -1, ClassNameField}}));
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
    TemplateLayout intact;
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        intact.classes.push_back(
            {.name = name, .properties = {{.name = "Part", .type = "int", .value = I32(1)}}});
    struct Case {
        const char* label;
        void (*damage)(ClassLayout& beta);
        std::vector<SearchHit> expected;
    };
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
        TemplateLayout layout = intact;
        c.damage(layout.classes[1]);
        WriteFile(dir / "damaged.tple", BuildTemplate(layout));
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
        EXPECT_EQ(search.MatchClassName(2), 0u);
    }
}

TEST(SearchFieldNamesTest, NamesTheFieldsInOrder) {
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
    EXPECT_EQ(search.MatchProperty(0, 99), 0u); // no such row
    EXPECT_EQ(search.MatchProperty(7, 0), 0u);  // no such class
    EXPECT_EQ(search.MatchClassName(0), 0u);
}

// The search's shortcuts (names by entry, values skipped by type, remembered numbers, the hex
// precheck, threads) must find exactly what formatting every value and matching its text
// finds, over the generator's mix of every type.
TEST(TemplateSearchGeneratedTest, FindsWhatFormattingEveryValueFinds) {
    const TempDir dir;
    const auto path = dir / "generated.tple";
    for (const auto shape : {bench::LargeShape::Mix, bench::LargeShape::SmallProperties}) {
        bench::WriteLargeTemplate(path, 1'000'000, 7, shape);
        TemplateDocument doc;
        ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
        const ValueContext context = ContextFor(NoDataSettings(), doc);
        for (const char* text : {"12345", "1", "0.5", "-7", "true", "e", "ab", "a0f", "00 ", "E-",
                                 "array[", "gc", "Spec", "INF", ";", "<"}) {
            for (const bool wholeWord : {false, true}) {
                for (const bool matchCase : {false, true}) {
                    const SearchQuery query{text, AllSearchFields, matchCase, wholeWord};
                    SCOPED_TRACE(std::string(text) + (wholeWord ? " whole" : "") +
                                 (matchCase ? " case" : ""));
                    const TextMatcher matcher(query, context.DecimalSeparator);
                    std::vector<SearchHit> expected;
                    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i) {
                        if (matcher.Matches(doc.ReadName(doc.ClassHeaders[i].NameIndex)))
                            expected.push_back({i, -1, ClassNameField});
                        int row = 0;
                        doc.ClassProperties.ForEachInRow(i, [&](const TProperty& p) {
                            unsigned fields = 0;
                            if (matcher.Matches(doc.NameOf(p))) fields |= PropertyNameField;
                            if (matcher.Matches(doc.TypeNameOf(p))) fields |= TypeNameField;
                            if (matcher.Matches(FormatValue(doc.TypeNameOf(p), p.Data(), context)))
                                fields |= ValueTextField;
                            if (fields != 0) expected.push_back({i, row, fields});
                            ++row;
                        });
                    }
                    TemplateSearch search(doc, query, context);
                    const std::vector<SearchHit> hits = search.SearchAll(3);
                    EXPECT_EQ(hits.size(), expected.size());
                    EXPECT_TRUE(hits == expected);
                }
            }
        }
    }
}

} // namespace
} // namespace brenvik

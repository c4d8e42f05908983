// Setting many found values at once and the conditions on what a search found: the rules of
// each type, each refusal, rounding, and conditions inside object arrays.

#include "search/search_conditions.h"
#include "search/value_setting.h"

#include "compare/edits_file.h"
#include "compare/template_access.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "object_array_builder.h"
#include "test_documents.h"
#include "values/value_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {
namespace {

using namespace fixtures;
using testing::NoDataSettings;
using testing::ReadLayout;

// One row of the table. When expected holds bytes, the result must equal them exactly. When it is
// nullopt, the call must throw and refusal must occur somewhere in the message. Give refusal a
// text in such a row: the default "" is found in any message and would check nothing beyond the
// throw.
struct ExpressionCase {
    const char* what;
    const char* type;
    Bytes value;
    const char* expression;
    std::optional<Bytes> expected; // nullopt: refused
    const char* refusal = "";      // a part of the refusal's message
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExpressionCase. With it a failing case is shown by its description instead of a dump of the
// struct.
void PrintTo(const ExpressionCase& c, std::ostream* os) {
    *os << c.what;
}

// The type name is what picks the enum rules. The enum rows store the bytes C9 00 and then a
// 4-byte number, and their expected values repeat the C9 00, so they also check that setting the
// number leaves those two bytes alone.
const char* const Enum = "bTPropertyContainer<enum gEMood>";

class Expressions : public ::testing::TestWithParam<ExpressionCase> {};
TEST_P(Expressions, ComputeOrRefuseByTheTypesRules) {
    const ExpressionCase& c = GetParam();
    ValueContext context;
    // The comma matters to text after "=", as in "=2,5" for a float. Numbers after an operator are
    // read by ParseSetExpression, which gets no context, so "*1.5" is written with a dot whatever
    // is set here.
    context.DecimalSeparator = ',';
    if (c.expected) {
        EXPECT_EQ(ApplySetExpression(ParseSetExpression(c.expression), c.type, c.value, context),
                  *c.expected);
    } else {
        // Parsing and applying share one try block, so a refusal from either step satisfies the
        // case.
        try {
            (void)ApplySetExpression(ParseSetExpression(c.expression), c.type, c.value, context);
            ADD_FAILURE() << "not refused";
        } catch (const Error& error) {
            // A part of the message is enough, which lets a row name just the words that matter.
            // The whole message is printed when they are missing.
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}
// Whole-number results are rounded to the nearest, halves away from zero: 5 * 0.5 = 2.5 gives 3,
// -2.5 gives -3, and 7 / 3 = 2.33 gives 2. The first character is the operator and the rest its
// number, so "--2" on 1 is 1 - (-2) = 3. The range is tested on both sides of its edge: 4000000000
// + 294967295 is exactly 4294967295 and passes for a long, one more is refused. The smallest int
// is spelled -2147483647 - 1 because 2147483648 itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, Expressions,
    ::testing::Values(
        ExpressionCase{"int times", "int", I32(10), "*1.5", I32(15)},
        ExpressionCase{"int half rounds away from zero", "int", I32(5), "*0.5", I32(3)},
        ExpressionCase{"negative half rounds away from zero", "int", I32(-5), "*0.5", I32(-3)},
        ExpressionCase{"int below half rounds down", "int", I32(7), "/3", I32(2)},
        ExpressionCase{"int plus", "int", I32(-3), "+10", I32(7)},
        ExpressionCase{"int minus a negative number", "int", I32(1), "--2", I32(3)},
        ExpressionCase{"int largest", "int", I32(2147483646), "+1", I32(2147483647)},
        ExpressionCase{"int past its range", "int", I32(2147483647), "+1", std::nullopt,
                       "outside the range of an int (-2147483648 to 2147483647)"},
        ExpressionCase{"int below its range", "int", I32(-2147483647 - 1), "-1", std::nullopt,
                       "outside the range of an int"},
        ExpressionCase{"int of many digits", "int", I32(1000), "*2000000", I32(2000000000)},
        ExpressionCase{"int from text", "int", I32(1), "=42", I32(42)},
        ExpressionCase{"int text refused", "int", I32(1), "=abc", std::nullopt,
                       "'abc' is not a valid integer value"},
        ExpressionCase{"division by zero", "int", I32(1), "/0", std::nullopt, "division by zero"},
        ExpressionCase{"long as the grid shows it", "long", U32(4000000000u), "+294967295",
                       U32(4294967295u)},
        ExpressionCase{"long past its range", "long", U32(4294967295u), "+1", std::nullopt,
                       "outside the range of a long (0 to 4294967295)"},
        ExpressionCase{"long below zero", "long", U32(1), "-2", std::nullopt,
                       "outside the range of a long"},
        ExpressionCase{"float times", "float", F32(2.5f), "*1.5", F32(3.75f)},
        ExpressionCase{"float as its shortest text enters", "float", F32(0.1f), "*3", F32(0.3f)},
        ExpressionCase{"float with an exponent", "float", F32(1.0f), "*1e3", F32(1000.0f)},
        ExpressionCase{"float overflow", "float", F32(3e38f), "*10", std::nullopt,
                       "Floating point overflow"},
        ExpressionCase{"float NAN", "float", Hex("0000C07F"), "+1", std::nullopt, "NAN"},
        ExpressionCase{"float text with the locale's separator", "float", F32(1.0f), "=2,5",
                       F32(2.5f)},
        ExpressionCase{"float division by zero", "float", F32(1.0f), "/0.0", std::nullopt,
                       "division by zero"},
        ExpressionCase{"bool from text", "bool", U8(0), "=true", U8(1)},
        ExpressionCase{"bool takes true or false only", "bool", U8(0), "=1", std::nullopt,
                       "write true or false"},
        ExpressionCase{"bool and an operator", "bool", U8(1), "+1", std::nullopt,
                       "an operator cannot change a bool value"},
        ExpressionCase{"enum from text", Enum, Hex("C900") + I32(2), "=3", Hex("C900") + I32(3)},
        ExpressionCase{"enum from its list line", Enum, Hex("C900") + I32(2), "=4=North",
                       Hex("C900") + I32(4)},
        ExpressionCase{"enum and an operator", Enum, Hex("C900") + I32(2), "*2", std::nullopt,
                       "an operator cannot change an enum value"}));

struct SyntaxCase {
    const char* expression;
    const char* refusal;
};
class BadExpressions : public ::testing::TestWithParam<SyntaxCase> {};
// Each message has to carry two things: what is wrong with this expression, and the form "=TEXT"
// as a hint at what can be written instead. A handler for Refusal alone means that an exception of
// an unrelated type ends the test as a failure.
TEST_P(BadExpressions, AreRefusedSayingWhatToWrite) {
    try {
        (void)ParseSetExpression(GetParam().expression);
        ADD_FAILURE() << "not refused";
    } catch (const Refusal& refusal) {
        EXPECT_NE(std::string(refusal.what()).find(GetParam().refusal), std::string::npos)
            << refusal.what();
        EXPECT_NE(std::string(refusal.what()).find("=TEXT"), std::string::npos);
    }
}
// The number after an operator has one strict spelling. A decimal comma, a leading space,
// hexadecimal, inf and nan are refused, and so is 1e999, which is beyond the range of a double. A
// bare "1.5" has no operator or "=" in front and is refused as an expression, not as a number.
INSTANTIATE_TEST_SUITE_P(Cases, BadExpressions,
                         ::testing::Values(SyntaxCase{"", "empty"},
                                           SyntaxCase{"1.5", "is no expression"},
                                           SyntaxCase{"x2", "is no expression"},
                                           SyntaxCase{"*1,5", "'1,5' is not a number"},
                                           SyntaxCase{"*", "'' is not a number"},
                                           SyntaxCase{"+inf", "'inf' is not a number"},
                                           SyntaxCase{"*nan", "'nan' is not a number"},
                                           SyntaxCase{"*0x10", "'0x10' is not a number"},
                                           SyntaxCase{"*1e999", "'1e999' is not a number"},
                                           SyntaxCase{"* 2", "' 2' is not a number"}));

// A shop of swords and shields: Items (Category bCString, Damage int, Weight float) in an
// object array, with a nested Gems array (Category, Price int) in the first element.
TemplateLayout ArmouryLayout() {
    TemplateLayout layout;
    // ElementProperty takes its name and type as positions in this list, so the order is part of
    // the data. ElementProperty(0, 7, U16(11)) is Category of type bCString with the string at 11,
    // Ruby. Inserting a string in the middle would shift the meaning of the elements below; append
    // new ones at the end.
    layout.strings = {"Category", "Damage",   "Weight",
                      "Gems",     "Price",    "int",
                      "float",    "bCString", "bTObjArray<class gCGem>",
                      "Sword",    "Shield",   "Ruby"};
    const Bytes header = Hex("C9 00 11 22 33 44 C9 00");
    // The inner array is built first because its finished bytes become the value of the Gems
    // property of the first item.
    ObjectArrayLayout gems;
    gems.elements = {
        Element(header, {ElementProperty(0, 7, U16(11)), ElementProperty(4, 5, I32(40))})};
    ObjectArrayLayout items;
    items.elements = {
        Element(header,
                {ElementProperty(0, 7, U16(9)), ElementProperty(1, 5, I32(10)),
                 ElementProperty(2, 6, F32(2.0f)), ElementProperty(3, 8, BuildObjectArray(gems))}),
        Element(header, {ElementProperty(0, 7, U16(10)), ElementProperty(1, 5, I32(3)),
                         ElementProperty(2, 6, F32(5.0f))}),
        Element(header, {ElementProperty(0, 7, U16(9)), ElementProperty(1, 5, I32(7)),
                         ElementProperty(2, 6, F32(1.5f))}),
    };
    // Class 2 repeats the name of class 0 but has no Category. The tests use it to tell a
    // condition on the class name from one on a property, and to see how a second class of the
    // same name is addressed. The Damage values 20, 10, 3, 7, 4 and 30 all differ, so a mixed-up
    // place shows in the results.
    layout.classes = {
        {"gCSwordSmith",
         {{"Damage", "int", I32(20)},
          {"Category", "bCString", U16(9)},
          {"Items", "bTObjArray<class gCItem>", BuildObjectArray(items)}}},
        {"gCShieldSmith", {{"Damage", "int", I32(4)}, {"Category", "bCString", U16(10)}}},
        {"gCSwordSmith", {{"Damage", "int", I32(30)}, {"Open", "bool", U8(1)}}},
    };
    return layout;
}

// The results of a search for query (whole words) that meet conditions.
std::vector<SearchHit> Found(const TemplateDocument& doc, const std::string& query, unsigned fields,
                             SearchConditions conditions) {
    SearchQuery search;
    search.Text = query;
    search.Fields = fields;
    search.WholeWord = true;
    // The conditions come in by value, so switching on whole words here does not touch the
    // caller's object, which some tests go on to extend.
    conditions.WholeWord = true;
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    TemplateSearch searching(doc, search, context);
    ConditionFilter filter(doc, std::move(conditions), context);
    std::vector<SearchHit> kept;
    // Hits are kept in the order in which the search gives them, and the exact lists in the tests
    // depend on that order.
    for (const SearchHit& hit : searching.SearchAll(1))
        if (filter.Accepts(hit)) kept.push_back(hit);
    return kept;
}

// Turns hits into readable places by planning "=1" for them and reading the plan; nothing is
// changed in the document. A value that is already 1 would count as unchanged and be missing from
// the list, so use this for values other than 1. The Damage and Price values of the armoury all
// qualify.
std::vector<std::string> Places(const TemplateDocument& doc, const std::vector<SearchHit>& hits) {
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    const ValueSettingPlan plan = PlanValueSetting(doc, hits, ParseSetExpression("=1"), context);
    std::vector<std::string> places;
    for (const ValueToSet& value : plan.Changes)
        places.push_back(value.Place);
    return places;
}

TEST(SearchConditions, InClassAndWhereLookFromTheResultOutwards) {
    const TemplateDocument doc = ReadLayout(ArmouryLayout());
    SearchConditions swords;
    // The name is written in lower case on purpose: it still has to match the property Category.
    // Items[1] is a Shield and drops out even though the class around it is a Sword, and class 2
    // drops out for having no Category.
    swords.Where = {ParseWhereCondition("category=Sword")};
    // Every item whose Category is Sword, and the classes whose own Category is: the element
    // decides for what lies in it, the class for its own properties.
    EXPECT_EQ(Places(doc, Found(doc, "Damage", PropertyNameField, swords)),
              (std::vector<std::string>{
                  "class 0 \"gCSwordSmith\", Damage (int)",
                  "class 0 \"gCSwordSmith\", Items[0].Damage (int)",
                  "class 0 \"gCSwordSmith\", Items[2].Damage (int)",
              }));
    // Inside the Gems of an item, the gem's own Category decides.
    SearchConditions rubies;
    // The item that holds this gem has the Category Sword. The result is kept because the search
    // for Category starts at the gem itself and stops there.
    rubies.Where = {ParseWhereCondition("Category=Ruby")};
    EXPECT_EQ(Places(doc, Found(doc, "Price", PropertyNameField, rubies)),
              (std::vector<std::string>{"class 0 \"gCSwordSmith\", Items[0].Gems[0].Price (int)"}));
    // A class with no such property at all has none of its results kept.
    SearchConditions inClass;
    // A condition on the class name alone asks nothing of the properties, so class 2 and the
    // Shield in Items[1] are back in the results.
    inClass.InClass = "gCSwordSmith";
    EXPECT_EQ(Places(doc, Found(doc, "Damage", PropertyNameField, inClass)),
              (std::vector<std::string>{
                  "class 0 \"gCSwordSmith\", Damage (int)",
                  "class 0 \"gCSwordSmith\", Items[0].Damage (int)",
                  "class 0 \"gCSwordSmith\", Items[1].Damage (int)",
                  "class 0 \"gCSwordSmith\", Items[2].Damage (int)",
                  "class 2 \"gCSwordSmith\", Damage (int)",
              }));
    // Both must hold; the second class of that name has no Category.
    inClass.Where = swords.Where;
    // Of the five results for the class name, Items[1] fails as a Shield and class 2 for want of a
    // Category, which leaves three.
    EXPECT_EQ(Found(doc, "Damage", PropertyNameField, inClass).size(), 3u);
    // Two conditions on one element.
    SearchConditions heavy = swords;
    // Items[0] is a Sword too, but weighs 2.0. The Damage of the class itself goes as well, since
    // the class has a Category but no Weight of its own.
    heavy.Where.push_back(ParseWhereCondition("Weight=1.5"));
    EXPECT_EQ(Places(doc, Found(doc, "Damage", PropertyNameField, heavy)),
              (std::vector<std::string>{"class 0 \"gCSwordSmith\", Items[2].Damage (int)"}));
}

TEST(SearchConditions, ARefusedConditionSaysHowToWriteOne) {
    EXPECT_THROW((void)ParseWhereCondition("Category"), Refusal);
    EXPECT_THROW((void)ParseWhereCondition("=Sword"), Refusal);
    // The split is at the first "=", so the text may contain more of them. A missing "=" and an
    // empty name are the two refusals above.
    const WhereCondition condition = ParseWhereCondition("Name=a=b");
    EXPECT_EQ(condition.Name, "Name");
    EXPECT_EQ(condition.Text, "a=b");
}

TEST(ValueSetting, SetsTheFoundValuesOfTypedTypesAndCountsTheRest) {
    const TemplateDocument doc = ReadLayout(ArmouryLayout());
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    SearchQuery query;
    // The short text hits many kinds of things at once, so that one plan has to sort them into
    // values to set, class names, types it cannot set and refusals.
    query.Text = "o"; // class names, Open, Category, the array types, float
    TemplateSearch search(doc, query, context);
    const std::vector<SearchHit> hits = search.SearchAll(1);
    const ValueSettingPlan plan = PlanValueSetting(doc, hits, ParseSetExpression("*2"), context);
    // Both classes named gCSwordSmith match; gCShieldSmith has no "o". A class name is no value,
    // so it is counted and left alone.
    EXPECT_EQ(plan.ClassNames, 2u);
    EXPECT_GT(plan.OtherTypes, 0u); // Category, Items, Gems
    // A refused value does not throw here. It is gathered in the plan with its place, so all the
    // refusals can be shown together.
    EXPECT_EQ(plan.Refusals, (std::vector<std::string>{
                                 "class 2 \"gCSwordSmith\", Open (bool): an operator cannot "
                                 "change a bool value: give it =TEXT",
                             }));
}

TEST(ValueSetting, TheEditsMadeGiveThePlannedValues) {
    const TemplateDocument doc = ReadLayout(ArmouryLayout());
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    const std::vector<SearchHit> hits = Found(doc, "Damage", PropertyNameField, {});
    // The three halves in the data make the rounding visible: 3 * 1.5 = 4.5 becomes 5 and 7 * 1.5
    // = 10.5 becomes 11, while 10, 20, 4 and 30 come out whole.
    const ValueSettingPlan plan = PlanValueSetting(doc, hits, ParseSetExpression("*1.5"), context);
    ASSERT_FALSE(plan.Refused());
    ASSERT_EQ(plan.Changes.size(), 6u);
    const std::string edits = PlannedEdits(doc, plan, context);
    std::vector<std::string> lines;
    // Cuts the text into lines without their newlines. It counts on the last line ending in a
    // newline like the others.
    for (std::size_t at = 0; at < edits.size();) {
        const std::size_t end = edits.find('\n', at);
        lines.push_back(edits.substr(at, end - at));
        at = end + 1;
    }
    // A comment line, the @classes line and one line for each of the six changes.
    ASSERT_EQ(lines.size(), 8u) << edits;
    EXPECT_EQ(lines[0], "# tple edits: apply with tple apply FILE EDITS");
    // rfind with position 0 asks whether the line starts with this text; what follows the class
    // name is left open.
    EXPECT_EQ(lines[1].rfind("@classes\tgCSwordSmith\t", 0), 0u) << lines[1];
    // The old and new value end each @element-text line, while an @text line carries just the new
    // one. The last line addresses class 2 as gCSwordSmith#2, the second class of that name.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{
                  "@text\tgCSwordSmith\tDamage\tint\t30",
                  "@element-text\tgCSwordSmith\tItems[0].Damage\tint\t3\t10\t15",
                  "@element-text\tgCSwordSmith\tItems[1].Damage\tint\t3\t3\t5",
                  "@element-text\tgCSwordSmith\tItems[2].Damage\tint\t3\t7\t11",
                  "@text\tgCShieldSmith\tDamage\tint\t6",
                  "@text\tgCSwordSmith#2\tDamage\tint\t45",
              }));

    TemplateDocument applied = doc;
    const EditsResult result = ApplyEdits(applied, edits, NoDataSettings());
    // The message is evaluated only when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    // The second way to the same result: the planned values are put in directly, without the edits
    // text. Items is a single value of its class, so its new bytes must carry all three element
    // changes at once, or the two files would differ.
    TemplateDocument planned = doc;
    for (const PlannedValue& value : PlannedValues(doc, plan))
        ReplaceValueOf(planned, value.Class, value.Row, value.Value);
    EXPECT_EQ(WriteTemplateToBytes(applied), WriteTemplateToBytes(planned));
    // Row 2 of class 0 is Items. Property 1 of an element is its Damage, property 3 of the first
    // element its Gems.
    const ObjectArrayView items = DecodeObjectArrayView(ValueOf(PropertyOf(planned, 0, 2)));
    EXPECT_EQ(Bytes(items.Elements[2].Properties[1].Value()), I32(11));
    // Everything else in the array as it was: the gems, the other values.
    EXPECT_EQ(Bytes(items.Elements[0].Properties[3].Value()),
              Bytes(DecodeObjectArrayView(ValueOf(PropertyOf(doc, 0, 2)))
                        .Elements[0]
                        .Properties[3]
                        .Value()));
}

TEST(ValueSetting, ValuesAlreadyAsTheExpressionMakesThemAreCountedAsUnchanged) {
    const TemplateDocument doc = ReadLayout(ArmouryLayout());
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    const std::vector<SearchHit> hits = Found(doc, "Damage", PropertyNameField, {});
    // Items[0].Damage is already 10, so of six hits five are changes and one is counted as
    // unchanged.
    const ValueSettingPlan plan = PlanValueSetting(doc, hits, ParseSetExpression("=10"), context);
    EXPECT_EQ(plan.Changes.size(), 5u);
    EXPECT_EQ(plan.Unchanged, 1u);
}

} // namespace
} // namespace brenvik

// tple find --in-class, --where and --set, run as a subprocess on fixture files: what each
// type takes, each refusal, rounding, conditions inside object arrays, and the edits file
// applied.

#include "cli_fixtures.h"
#include "object_array_builder.h"

#include "compare/template_access.h"
#include "document/object_array_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Checks that find with --set prints matched values as an edits file on standard output, or prints
// nothing there when the run is refused. Each test writes the same in-memory layout to a template
// in a temporary folder and runs the command on it. A table of cases drives one parameterised
// test, and separate tests carry the output on to tple apply or vary the locale. Expected lines,
// messages and row numbers are all derived from the layout, so a changed value or order there has
// to be followed through the rest.
const std::string Mood = "bTPropertyContainer<enum gEMood>";

// A sword whose items (an object array of Category and Damage) are a sword and a shield, and
// a shield.
TemplateLayout ArmouryLayout() {
    TemplateLayout layout;
    // Array elements refer to these strings by position, for names, types and string values alike,
    // so the first six entries must keep their order.
    layout.strings = {"Sword", "Shield", "Category", "Damage", "bCString", "int"};
    const Bytes header = Hex("C9 00 11 22 33 44 C9 00");
    ObjectArrayLayout items;
    // ElementProperty takes the index of the name, the index of the type and the value's bytes.
    // ElementProperty(2, 4, U16(0)) is therefore Category, a bCString, with the text Sword, and
    // ElementProperty(3, 5, I32(7)) is Damage, an int, of 7.
    items.elements = {
        Element(header, {ElementProperty(2, 4, U16(0)), ElementProperty(3, 5, I32(7))}),
        Element(header, {ElementProperty(2, 4, U16(1)), ElementProperty(3, 5, I32(3))}),
    };
    // The order of classes and properties counts: messages name class 0 and class 1, and the apply
    // test reads Damage as row 0 and Items as row 8. The values are picked for their edges: Gold
    // is the largest value its range allows, Half and NegHalf give an exact half when multiplied
    // by 0.5, and Damage occurs in both classes and in both elements.
    layout.classes = {
        {"gCSword",
         {{"Damage", "int", I32(10)},
          {"Weight", "float", F32(2.5f)},
          {"Category", "bCString", U16(0)},
          {"Sharp", "bool", U8(1)},
          {"Gold", "long", U32(4294967295u)},
          {"Mood", Mood, Hex("C900") + I32(2)},
          {"Half", "int", I32(5)},
          {"NegHalf", "int", I32(-5)},
          {"Items", "bTObjArray<class gCItem>", BuildObjectArray(items)}}},
        {"gCShield", {{"Damage", "int", I32(4)}, {"Category", "bCString", U16(1)}}},
    };
    return layout;
}

// A successful run prints this line even when no value is set, so a case with status 0 and no
// lines expects exactly this and nothing more.
const std::string Head = "# tple edits: apply with tple apply FILE EDITS\n";

// One run and what it must give. The lines are compared only when the status is 0; the messages
// are looked for whatever the status is.
struct SetCase {
    const char* what;
    std::vector<std::string> arguments; // before the file
    int status;
    std::vector<std::string> lines;    // after the head line; nothing at all printed when refused
    std::vector<std::string> messages; // parts of standard error
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SetCase.
// A failing case is then shown by its description instead of a dump of its bytes.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.what;
}

// GoogleTest builds a new fixture for each case, so every case starts from its own folder and a
// freshly written template.
class FindSet : public ::testing::TestWithParam<SetCase> {
protected:
    // The data folder is left without an enum list, so the Mood cases work with bare numbers such
    // as 3.
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "data");
        file_ = WriteTemplate(dir_, "mod.tple", ArmouryLayout());
    }
    // Puts the global option and the command name in front and the file at the end, so a case
    // holds only what stands between them. The vector is taken by value because it is changed
    // here.
    [[nodiscard]] RunResult Find(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--data-dir", (dir_ / "data").string(), "find"});
        arguments.push_back(file_);
        return RunTple(arguments);
    }
    TempDir dir_;
    std::string file_;
};

TEST_P(FindSet, PrintsTheEditsOrRefusesNamingEachPlace) {
    const SetCase& c = GetParam();
    const RunResult run = Find(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
        // Output is compared whole, so an additional, missing or reordered edit fails the case.
        std::string expected = Head;
        for (const std::string& line : c.lines)
            expected += line + '\n';
        EXPECT_EQ(run.out, expected);
    } else {
        EXPECT_EQ(run.out, "");
    }
    // Only parts are looked for, so other text on standard error does not fail a case.
    for (const std::string& message : c.messages)
        EXPECT_THAT(run.err, HasSubstr(message));
}

// Starts at the bare file name: messages are matched as substrings, so a folder printed before it
// makes no difference.
const std::string Place = "mod.tple: class 0 \"gCSword\", ";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindSet,
    ::testing::Values(
        SetCase{"in one class, inside its array too",
                {"-w", "--properties", "Damage", "--in-class", "gcsword", "--set", "*1.5"},
                0,
                {"@text\tgCSword\tDamage\tint\t15",
                 "@element-text\tgCSword\tItems[0].Damage\tint\t2\t7\t11",
                 "@element-text\tgCSword\tItems[1].Damage\tint\t2\t3\t5"},
                {"mod.tple: 3 values set\n"}},
        SetCase{"where the nearest Category is Sword, in the class or the element",
                {"-w", "--properties", "Damage", "--where", "Category=Sword", "--set", "*2"},
                0,
                {"@text\tgCSword\tDamage\tint\t20",
                 "@element-text\tgCSword\tItems[0].Damage\tint\t2\t7\t14"},
                {"2 values set"}},
        SetCase{"every condition must hold",
                {"-w", "--properties", "Damage", "--where", "Category=Sword", "--where", "Damage=7",
                 "--set", "+1"},
                0,
                {"@element-text\tgCSword\tItems[0].Damage\tint\t2\t7\t8"},
                {"1 value set"}},
        SetCase{"a half rounds away from zero",
                {"-w", "--properties", "Half", "--set", "*0.5"},
                0,
                {"@text\tgCSword\tHalf\tint\t3"},
                {}},
        SetCase{"a negative half too",
                {"-w", "--properties", "NegHalf", "--set", "*0.5"},
                0,
                {"@text\tgCSword\tNegHalf\tint\t-3"},
                {}},
        SetCase{"a float",
                {"--properties", "Weight", "--set", "*1.5"},
                0,
                {"@text\tgCSword\tWeight\tfloat\t3.75"},
                {}},
        SetCase{"a float's text",
                {"--properties", "Weight", "--set", "=0.1"},
                0,
                {"@text\tgCSword\tWeight\tfloat\t0.1"},
                {}},
        SetCase{"a float result as its shortest text",
                {"--properties", "Weight", "--set", "/3"},
                0,
                {"@text\tgCSword\tWeight\tfloat\t0.8333333"},
                {}},
        SetCase{"a long as the grid shows it",
                {"--properties", "Gold", "--set", "-1"},
                0,
                {"@text\tgCSword\tGold\tlong\t4294967294"},
                {}},
        SetCase{"a long past its range",
                {"--properties", "Gold", "--set", "+1"},
                1,
                {},
                {Place + "Gold (long): the result 4294967296 is outside the range of a long (0 "
                         "to 4294967295)\n",
                 "mod.tple: nothing set: 1 value refuses the expression\n"}},
        SetCase{"an int past its range",
                {"-w", "--properties", "Damage", "--in-class", "gCShield", "--set", "*1e9"},
                1,
                {},
                {"mod.tple: class 1 \"gCShield\", Damage (int): the result 4000000000 is "
                 "outside the range of an int (-2147483648 to 2147483647)"}},
        SetCase{"division by zero, each place named",
                {"-w", "--properties", "Damage", "--set", "/0"},
                1,
                {},
                {Place + "Damage (int): division by zero\n",
                 Place + "Items[0].Damage (int): division by zero\n",
                 Place + "Items[1].Damage (int): division by zero\n",
                 "mod.tple: class 1 \"gCShield\", Damage (int): division by zero\n",
                 "nothing set: 4 values refuse the expression"}},
        SetCase{"an operator on a bool",
                {"--properties", "Sharp", "--set", "+1"},
                1,
                {},
                {Place + "Sharp (bool): an operator cannot change a bool value: give it =TEXT"}},
        SetCase{"a bool's text",
                {"--properties", "Sharp", "--set", "=false"},
                0,
                {"@text\tgCSword\tSharp\tbool\tfalse"},
                {}},
        SetCase{"a bool takes true or false only",
                {"--properties", "Sharp", "--set", "=0"},
                1,
                {},
                {"'0' is not a valid bool value: write true or false"}},
        SetCase{"an enum's text",
                {"--properties", "Mood", "--set", "=3"},
                0,
                {"@text\tgCSword\tMood\t" + Mood + "\t3"},
                {}},
        SetCase{"an operator on an enum",
                {"--properties", "Mood", "--set", "*2"},
                1,
                {},
                {"an operator cannot change an enum value"}},
        SetCase{"a text entry refuses",
                {"-w", "--properties", "Half", "--set", "=abc"},
                1,
                {},
                {Place + "Half (int): 'abc' is not a valid integer value"}},
        SetCase{"class names and values of other types are skipped and counted",
                {"Sword", "--set", "=1"},
                0,
                {},
                {"mod.tple: 0 values set; skipped: 1 class name, 2 values of other types\n"}},
        SetCase{"values already so are counted",
                {"-w", "--properties", "Half", "--set", "=5"},
                0,
                {},
                {"mod.tple: 0 values set, 1 already so\n"}},
        SetCase{"nothing found", {"zzqq", "--set", "=1"}, 1, {}, {}},
        SetCase{"an expression that is none",
                {"Half", "--set", "1.5"},
                2,
                {},
                {"'1.5' is no expression: write =TEXT", "Run 'tple find --help' for help."}},
        SetCase{
            "a number with a comma", {"Half", "--set", "*1,5"}, 2, {}, {"'1,5' is not a number"}},
        SetCase{"a condition that is none",
                {"Half", "--where", "Category"},
                2,
                {},
                {"'Category' is no condition: write NAME=TEXT"}},
        SetCase{"with --count",
                {"Half", "--count", "--set", "=1"},
                2,
                {},
                {"--count excludes --set"}}));

// A suite of its own, because GoogleTest does not let TEST_F and TEST_P share one suite name.
// These tests have no parameter, so they must not call GetParam.
class FindSetUse : public FindSet {};

// Takes the printed edits through a file into apply and reads the template back, so the two
// commands are checked against each other and not only against expected text.
TEST_F(FindSetUse, TheEditsFileAppliesToTheFileItWasMadeFor) {
    const RunResult run =
        Find({"-w", "--properties", "Damage", "--in-class", "gCSword", "--set", "*1.5"});
    // Stops here on failure, since the output would then be no edits file to apply.
    ASSERT_EQ(run.status, 0) << run.err;
    WriteFile(dir_ / "swords.edits", Bytes(run.out));
    const RunResult applied = RunTple({"apply", file_, (dir_ / "swords.edits").string()});
    ASSERT_EQ(applied.status, 0) << applied.err;
    const TemplateDocument doc = ReadBack(file_);
    // Damage of gCSword goes from 10 to 15, while gCShield, left out by --in-class, keeps its 4.
    EXPECT_EQ(Bytes(ValueOf(PropertyOf(doc, 0, 0))), I32(15));
    EXPECT_EQ(Bytes(ValueOf(PropertyOf(doc, 1, 0))), I32(4));
    // Row 8 is Items, and in each element property 1 is Damage, after Category. The elements' 7
    // and 3 have become 11 and 5.
    const ObjectArrayView items = DecodeObjectArrayView(ValueOf(PropertyOf(doc, 0, 8)));
    EXPECT_EQ(Bytes(items.Elements[0].Properties[1].Value()), I32(11));
    EXPECT_EQ(Bytes(items.Elements[1].Properties[1].Value()), I32(5));
}

// Calls RunTple directly because Find adds just one file. Naming the same file twice is refused as
// well.
TEST_F(FindSetUse, TakesOneFile) {
    const RunResult run = RunTple({"find", "Damage", "--set", "=1", file_, file_});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("an edits file is made for one template: give one FILE"));
}

// Without --set the matches are listed as usual. Items[1] is kept although its class has the
// Category Sword, because the element's own Category, Shield, is nearer. The Damage of the class
// itself and of Items[0] drop out.
TEST_F(FindSetUse, ConditionsNarrowTheListingToo) {
    const RunResult run = Find({"-w", "--properties", "Damage", "--where", "Category=Shield"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, file_ + "\tgCSword\t0\tItems[1].Damage\tint\t3\tproperty\n" + file_ +
                           "\tgCShield\t1\tDamage\tint\t4\tproperty\n");
}

// Not derived from FindSet, so its test writes the template itself and passes Options() to each
// run.
class FindSetLocale : public CommaLocale {};

TEST_F(FindSetLocale, TextFollowsTheLocaleAndTheEditsTheFullStop) {
    TempDir dir;
    const std::string file = WriteTemplate(dir, "mod.tple", ArmouryLayout());
    // Text after = is read with the locale's decimal comma, yet the edit is written as 3.5.
    const RunResult run =
        RunTple({"find", "--properties", "Weight", "--set", "=3,5", file}, Options());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Head + "@text\tgCSword\tWeight\tfloat\t3.5\n");
    // The number after an operator keeps its full stop under this locale. The result is 2.5 * 1.5
    // = 3.75, which also shows that the run before left the template unchanged: from 3.5 it would
    // be 5.25.
    const RunResult number =
        RunTple({"find", "--properties", "Weight", "--set", "*1.5", file}, Options());
    EXPECT_EQ(number.out, Head + "@text\tgCSword\tWeight\tfloat\t3.75\n");
}

} // namespace
} // namespace brenvik::testing

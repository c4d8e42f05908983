// tple diff (listing and JSON), run as a subprocess on pairs of fixture files.

#include "cli_fixtures.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// One row of the listing test. change edits a copy of Base, and an empty lines means that the two
// files must count as equal, with exit status 0. PrintTo makes a failure print the case's name
// instead of the raw bytes of the struct.
struct DiffCase {
    const char* name;
    std::function<void(TemplateLayout&)> change; // turns HeroLayout into NEW
    std::vector<std::string> lines;              // the listing, in order
    friend void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }
};

// A class that HeroLayout does not have, for the insertion cases. Base already holds its names, so
// adding it there changes no string; a test that starts from HeroLayout gets string differences as
// well.
ClassLayout Wizard() {
    ClassLayout wizard{.name = "Wizard"};
    wizard.properties = {{.name = "Mana", .type = "int", .value = I32(9)}};
    return wizard;
}

// HeroLayout with its string table spelled out and the names the cases add, so that a
// change of structure leaves the string table alone.
TemplateLayout Base() {
    // HeroLayout's full table has 17 entries, 0 to 16, so the five extra names take 17 to 21.
    // Cases below count on this: Life is the last entry at 21, and a string pushed after it
    // becomes 22. A name added to HeroLayout or to this list moves those numbers.
    TemplateLayout layout = HeroLayout();
    layout.strings = StringTableOf(layout);
    for (const char* extra : {"Wizard", "Mana", "Luck", "Void", "Life"})
        layout.strings.push_back(extra);
    return layout;
}

class DiffListing : public ::testing::TestWithParam<DiffCase> {};

// Builds Base twice and edits one copy, so whatever the listing shows comes from the case's change
// alone. The data folder exists but is empty, which keeps enum lists out of the result.
TEST_P(DiffListing, ListsEachDifferenceByMeaningAndExitsOneWhenAny) {
    TempDir dir;
    TemplateLayout changed = Base();
    GetParam().change(changed);
    const std::string oldPath = WriteTemplate(dir, "old.tple", Base());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);
    std::filesystem::create_directories(dir / "data");

    const RunResult run =
        RunTple({"--data-dir", (dir / "data").string(), "diff", oldPath, newPath});

    // Status 1 means that differences were found, not that the run failed, so standard error must
    // stay empty in both outcomes.
    EXPECT_EQ(run.status, GetParam().lines.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(Lines(run.out), GetParam().lines);
    EXPECT_EQ(run.err, "");
}

// The last argument names each test after its case. GoogleTest accepts only letters, digits and
// underscores there, and each name must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffListing,
    ::testing::Values(
        DiffCase{"Same", [](TemplateLayout&) {}, {}},
        DiffCase{"FixedFieldsAreIgnored",
                 [](TemplateLayout& t) {
                     // Both fields differ between the files, yet the expected listing is empty and
                     // the status 0: diff does not count them as differences.
                     t.headerWord = 9;
                     t.sectionByte = 4;
                 },
                 {}},
        DiffCase{"BytesAfterTheStrings",
                 [](TemplateLayout& t) { t.trailing = "junk"; },
                 {"opaque data differs: the bytes after the string section"}},
        DiffCase{"ValueChanged",
                 [](TemplateLayout& t) { t.classes[0].properties[0].value = I32(50); },
                 {"class 0 \"Hero\", property 0 \"Count\" (int): 42 -> 50"}},
        DiffCase{"ValueChangedLength",
                 [](TemplateLayout& t) { t.classes[1].properties[0].value = Hex("01"); },
                 {"class 1 \"Villain\", property 0 \"Health\" (int): 100 -> 1"}},
        DiffCase{"BytesThatShowAlikeAreShownAsHex",
                 [](TemplateLayout& t) { t.classes[0].properties[3].value = U8(2); },
                 {"class 0 \"Hero\", property 3 \"Alive\" (bool): <01> -> <02>"}},
        DiffCase{"BytesPastTheShownOnesAreShownAsHex",
                 [](TemplateLayout& t) { t.classes[0].properties[0].value = I32(42) + U8(0); },
                 {"class 0 \"Hero\", property 0 \"Count\" (int): <2A000000> -> <2A00000000>"}},
        DiffCase{"ReferenceToAnotherEntryOfTheSameTextIsShownAsHex",
                 [](TemplateLayout& t) {
                     // The copy lands at index 22, after Base's entries 0 to 21.
                     t.strings.push_back(TitleText);
                     // Index 22 is 0x16, stored as 16 00. Both references show the same text, so
                     // the listing falls back to the bytes; otherwise the line would show two
                     // equal values.
                     t.classes[0].properties[2].value = U16(22);
                 },
                 {"string 22 added: \"Sir \\t\\\\ caf\xC3\xA9\"",
                  "class 0 \"Hero\", property 2 \"Title\" (bCString): <0000> -> <1600>"}},
        DiffCase{"ClassInsertedIsOneInsertion",
                 [](TemplateLayout& t) { t.classes.insert(t.classes.begin() + 1, Wizard()); },
                 {"class 1 \"Wizard\" added (1 properties)"}},
        DiffCase{"ClassRemovedIsOneRemoval",
                 [](TemplateLayout& t) { t.classes.erase(t.classes.begin()); },
                 {"class 0 \"Hero\" removed (6 properties)"}},
        DiffCase{"ChangeInAClassThatMovedShowsBothIndices",
                 [](TemplateLayout& t) {
                     // The insertion has to come first. It moves Villain from index 1 to 2, the
                     // index the next statement uses; before it, index 2 is Empty, which has no
                     // property to change.
                     t.classes.insert(t.classes.begin(), Wizard());
                     t.classes[2].properties[0].value = I32(5);
                 },
                 {"class 0 \"Wizard\" added (1 properties)",
                  "class 1->2 \"Villain\", property 0 \"Health\" (int): 100 -> 5"}},
        DiffCase{"ClassRenamedInPlace",
                 [](TemplateLayout& t) { t.classes[2].name = "Void"; },
                 {"class 2 \"Empty\" renamed \"Void\""}},
        DiffCase{"LeadWordChanged",
                 [](TemplateLayout& t) { t.classes[1].leadWord = 8; },
                 {"class 1 \"Villain\" lead word 7 -> 8"}},
        DiffCase{"PropertyInsertedIsOneInsertion",
                 [](TemplateLayout& t) {
                     // Speed and the rows after it move down by one. Properties must be paired by
                     // name for this to stay a single added line; by row, each later one would
                     // differ too.
                     auto& p = t.classes[0].properties;
                     p.insert(p.begin() + 1, {.name = "Luck", .type = "int", .value = I32(3)});
                 },
                 {"class 0 \"Hero\", property 1 \"Luck\" (int) added: 3"}},
        DiffCase{"PropertyRemoved",
                 [](TemplateLayout& t) {
                     // Row 3 is Alive, and the removed line gives its row in the old file. Gold
                     // and Mood move up by one without being listed.
                     auto& p = t.classes[0].properties;
                     p.erase(p.begin() + 3);
                 },
                 {"class 0 \"Hero\", property 3 \"Alive\" (bool) removed: true"}},
        DiffCase{"PropertyTypeChanged",
                 [](TemplateLayout& t) {
                     // The name and the four value bytes stay as they were and only the type
                     // changes. Both types show 7, so the expected line reads 7 -> 7 and the
                     // difference is in the type part.
                     t.classes[0].properties[5] = {.name = "Gold", .type = "int", .value = U32(7)};
                 },
                 {"class 0 \"Hero\", property 5 \"Gold\" (long -> int): 7 -> 7"}},
        DiffCase{"PropertyRenamedInPlace",
                 [](TemplateLayout& t) { t.classes[1].properties[0].name = "Life"; },
                 {"class 1 \"Villain\", property 0 \"Health\" renamed \"Life\" (int): 100 -> 100"}},
        DiffCase{"StringChangedShownEscaped",
                 [](TemplateLayout& t) { t.strings[0] = "Lady\tX"; },
                 // Title's bytes (index 0) are the same: only the entry is listed.
                 {"string 0: \"Sir \\t\\\\ caf\xC3\xA9\" -> \"Lady\\tX\""}},
        DiffCase{"StringAdded",
                 [](TemplateLayout& t) { t.strings.push_back("new"); },
                 {"string 22 added: \"new\""}},
        DiffCase{"StringRemoved",
                 [](TemplateLayout& t) { t.strings.pop_back(); },
                 {"string 21 removed: \"Life\""}},
        DiffCase{"HeaderReference",
                 [](TemplateLayout& t) { t.guid2 = SampleGuid(); },
                 {"GUID2: {00000000-0000-0000-0000-000000000000}:0 -> "
                  "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A"}},
        DiffCase{"OpaqueRuns",
                 [](TemplateLayout& t) {
                     // Four separate changes, one for each expected line, and the lines come in
                     // file order. The first two overwrite a byte in place, so those runs keep
                     // their length; the tail and the final run are replaced whole.
                     t.run1[5] = 'x';
                     t.classes[1].leadIn[0] = 'y';
                     t.classes[2].tail = "zz";
                     t.finalRun = "w";
                 },
                 {"opaque data differs: the header bytes between GUID1 and GUID2",
                  "opaque data differs: the lead-in of class 1 (\"Villain\")",
                  "opaque data differs: the tail of class 2 (\"Empty\")",
                  "opaque data differs: the bytes before the string section"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the listing cases this starts from HeroLayout without a spelled-out table, so the builder
// appends Wizard's names itself and the new string goes in before the appended names. Many entries
// then shift, which is why the strings are only checked for not being empty.
TEST(DiffCommand, JsonHoldsTheSameDifferencesForScripts) {
    TempDir dir;
    TemplateLayout changed = HeroLayout();
    changed.classes.insert(changed.classes.begin() + 1, Wizard());
    // Hero is still class 0, because Wizard went in behind it. Row 1 is Speed.
    changed.classes[0].properties[1].value = F32(2.5f);
    changed.strings.push_back("new");
    const std::string oldPath = WriteTemplate(dir, "old.tple", HeroLayout());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);

    const RunResult run = RunTple({"diff", "--json", oldPath, newPath});

    // This has to be an ASSERT: after a failed run the output may not be JSON, and parse would
    // throw instead of showing run.err.
    ASSERT_EQ(run.status, 1) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["same"], false);
    ASSERT_EQ(json["classes"].size(), 1u);
    EXPECT_EQ(json["classes"][0]["change"], "added");
    EXPECT_EQ(json["classes"][0]["newIndex"], 1);
    EXPECT_EQ(json["classes"][0]["newName"], "Wizard");
    // Only Speed may be listed. Title refers to string 0, which did not move, and the shifted name
    // indices of the other properties are not differences, since names are compared as text.
    ASSERT_EQ(json["properties"].size(), 1u);
    const auto& property = json["properties"][0];
    EXPECT_EQ(property["class"], "Hero");
    EXPECT_EQ(property["oldRow"], 1);
    EXPECT_EQ(property["old"]["text"], "1.5");
    EXPECT_EQ(property["new"]["text"], "2.5");
    // 2.5 as a float is 0x40200000, and the hex gives the bytes in file order, lowest first.
    EXPECT_EQ(property["new"]["hex"], "00002040");
    EXPECT_EQ(property["new"]["type"], "float");
    EXPECT_FALSE(json["strings"].empty());
    EXPECT_TRUE(json["guids"].empty());
    EXPECT_TRUE(json["opaque"].empty());
}

// A bool of 1 and one of 2 both show as true, so their texts become the bytes in angle brackets.
// 42 and 43 already differ as text and stay plain numbers. The hex field is filled in either way.
TEST(DiffCommand, JsonShowsBothValuesAsHexWhereTheirTextsAreAlike) {
    TempDir dir;
    TemplateLayout changed = HeroLayout();
    changed.classes[0].properties[3].value = U8(2);
    changed.classes[0].properties[0].value = I32(43);
    const std::string oldPath = WriteTemplate(dir, "old.tple", HeroLayout());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);

    const RunResult run = RunTple({"diff", "--json", oldPath, newPath});

    ASSERT_EQ(run.status, 1) << run.err;
    const auto properties = nlohmann::json::parse(run.out)["properties"];
    // The entries follow the rows, not the order of the edits above: Count at row 0 comes before
    // Alive at row 3.
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]["old"]["text"], "42");
    EXPECT_EQ(properties[0]["new"]["text"], "43");
    EXPECT_EQ(properties[1]["old"]["text"], "<01>");
    EXPECT_EQ(properties[1]["new"]["text"], "<02>");
    EXPECT_EQ(properties[1]["old"]["hex"], "01");
    EXPECT_EQ(properties[1]["new"]["hex"], "02");
}

// The one file is passed as both sides, so this also shows that JSON output is written when there
// is nothing to report.
TEST(DiffCommand, JsonOfEqualFilesSaysSameAndExitsZero) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "a.tple", HeroLayout());
    const RunResult run = RunTple({"diff", "--json", path, path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(nlohmann::json::parse(run.out)["same"], true);
}

// Checks the pairing on a long list, where a comparison by index would report nearly every class
// after the first insertion. 300 classes stand against 306, and the listing must still come down
// to the six insertions and one changed value.
TEST(DiffCommand, ManyInsertionsAmongManyClassesPairTheRestByName) {
    TempDir dir;
    TemplateLayout before, after;
    for (int i = 0; i < 300; ++i) {
        ClassLayout c;
        c.name = "C";
        c.name += std::to_string(i);
        c.properties = {{.name = "V", .type = "int", .value = I32(i)}};
        before.classes.push_back(c);
        after.classes.push_back(c);
        // True for i = 7, 57, 107, 157, 207 and 257, so six Wizards go in. The first follows C7
        // and gets index 8.
        if (i % 50 == 7) after.classes.push_back(Wizard());
    }
    // Four Wizards, those after C7, C57, C107 and C157, stand before C196, and 196 + 4 = 200.
    after.classes[200].properties[0].value = I32(-1); // C196 after four insertions
    // Both files get the larger table, the one with Wizard and Mana in it. With tables of their
    // own they would differ in strings too, and the count of seven lines below would not hold.
    before.strings = after.strings = StringTableOf(after);
    const RunResult run = RunTple(
        {"diff", WriteTemplate(dir, "old.tple", before), WriteTemplate(dir, "new.tple", after)});
    ASSERT_EQ(run.status, 1);
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    EXPECT_EQ(lines[0], "class 8 \"Wizard\" added (1 properties)");
    EXPECT_EQ(lines[6], "class 196->200 \"C196\", property 0 \"V\" (int): 196 -> -1");
}

// A shop whose Stock array holds an Amount, a Price, an ItemName and, in its second element,
// an array of Items (a Count each); change edits the array before it is built.
TemplateLayout ShopLayout(const std::function<void(ObjectArrayLayout&)>& change = {}) {
    TemplateLayout layout;
    // Spelled out in full because the array elements refer to names, types and texts by number:
    // ElementProperty(3, 4, ...) is Amount of type int, and U16(11) is Copper Kettle. New strings
    // may only go at the end, or these numbers point to other entries.
    layout.strings = {"Shop",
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
                      "Count"};
    // Built before the stock, because its finished bytes become the value of the second element's
    // Items property.
    ObjectArrayLayout items;
    items.elements = {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(13, 4, I32(5))})};
    const Bytes header = Hex("C9 00 53 54 4B 31 C9 00");
    ObjectArrayLayout stock;
    stock.elements = {
        Element(header, {ElementProperty(3, 4, I32(2)), ElementProperty(5, 6, F32(0.5f)),
                         ElementProperty(7, 8, U16(11))}),
        Element(header,
                {ElementProperty(3, 4, I32(1)), ElementProperty(5, 6, F32(0.75f)),
                 ElementProperty(7, 8, U16(12)), ElementProperty(9, 10, BuildObjectArray(items))})};
    // The edit comes before the array is encoded below, so change works on fields and elements and
    // not on bytes. The default argument is an empty function, and calling that would throw.
    if (change) change(stock);
    layout.classes = {ClassLayout{
        .name = "Shop",
        .properties = {
            {.name = "Stock", .type = layout.strings[2], .value = BuildObjectArray(stock)}}}};
    return layout;
}

// Edits the array at each depth in one go: a number, a string reference, a nested array and an
// added element. Each must come out as a line of its own with its path, and the JSON must hold the
// same five under the single Stock property.
TEST(DiffCommand, ShowsWhatChangedInsideAnArrayByItsPath) {
    TempDir dir;
    const TemplateLayout changed = ShopLayout([](ObjectArrayLayout& stock) {
        stock.elements[0].properties[0].value = I32(5);
        // String 12 becomes string 11, so the line shows Dragon Scale -> Copper Kettle.
        stock.elements[1].properties[2].value = U16(11);
        ObjectArrayLayout items;
        items.elements = {
            Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(13, 4, I32(6))}),
            Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(13, 4, I32(7))})};
        // Property 3 of the second element is Items. Its one element with Count 5 becomes two,
        // with 6 and 7, so the first is a change and the second an addition.
        stock.elements[1].properties[3].value = BuildObjectArray(items);
        // A copy of the edited first element, which has three properties; it becomes Stock[2].
        stock.elements.push_back(stock.elements[0]);
    });
    const std::string oldPath = WriteTemplate(dir, "old.tple", ShopLayout());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);

    const RunResult run = RunTple({"diff", oldPath, newPath});

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{
                  "class 0 \"Shop\", Stock[0].Amount (int): 2 -> 5",
                  "class 0 \"Shop\", Stock[1].ItemName (bCString): Dragon Scale -> Copper Kettle",
                  "class 0 \"Shop\", Stock[1].Items[0].Count (int): 5 -> 6",
                  "class 0 \"Shop\", Stock[1].Items[1] added (1 property)",
                  "class 0 \"Shop\", Stock[2] added (3 properties)",
              }));

    const RunResult json = RunTple({"diff", "--json", oldPath, newPath});
    ASSERT_EQ(json.status, 1) << json.err;
    const auto elements = nlohmann::json::parse(json.out)["properties"][0]["elements"];
    // One entry for each listing line, in the same order; the first and the last stand for the
    // rest.
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_EQ(elements[0]["path"], "Stock[0].Amount");
    EXPECT_EQ(elements[0]["change"], "changed");
    EXPECT_EQ(elements[0]["type"], "int");
    EXPECT_EQ(elements[0]["old"]["text"], "2");
    EXPECT_EQ(elements[0]["new"]["text"], "5");
    EXPECT_EQ(elements[0]["new"]["hex"], "05000000");
    EXPECT_EQ(elements[4]["path"], "Stock[2]");
    EXPECT_EQ(elements[4]["change"], "added");
    EXPECT_EQ(elements[4]["properties"], 3);
}

// Two arrays that cannot be compared element by element differ as a whole, and say why.
TEST(DiffCommand, ArraysThatDifferOnlyAsAWholeSayWhy) {
    TempDir dir;
    const std::string oldPath = WriteTemplate(dir, "old.tple", ShopLayout());
    // The first two arrays still show as Array[2] on both sides, so only the reason in brackets
    // tells what differs. The third claims nine elements but holds two, and decoding fails at the
    // next one, which the message counts from one as element 3.
    const struct {
        std::function<void(ObjectArrayLayout&)> change;
        std::string line;
    } cases[] = {
        {[](ObjectArrayLayout& s) { s.activeFlag = 0; },
         "class 0 \"Shop\", property 0 \"Stock\" (bTObjArray<class gCStock>): Array[2] -> "
         "Array[2] (the active flag differs (1 -> 0))"},
        {[](ObjectArrayLayout& s) { s.trailing = "x"; },
         "class 0 \"Shop\", property 0 \"Stock\" (bTObjArray<class gCStock>): Array[2] -> "
         "Array[2] (the bytes after the last element differ)"},
        {[](ObjectArrayLayout& s) { s.elementCountField = 9; },
         "class 0 \"Shop\", property 0 \"Stock\" (bTObjArray<class gCStock>): Array[2] -> "
         "Array[9] (NEW does not decode as an object array (Damaged object array: element 3, the "
         "header runs past the end of the value))"},
    };
    for (const auto& c : cases) {
        const RunResult run =
            RunTple({"diff", oldPath, WriteTemplate(dir, "new.tple", ShopLayout(c.change))});
        EXPECT_EQ(run.status, 1) << run.err;
        // The whole output is compared, so no line for a single element may appear beside the one
        // for the array.
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{c.line});
    }
}

// A second file that diff cannot use, with a part of the message expected on standard error.
struct TroubleCase {
    const char* name;
    Bytes content; // of the second file; empty: no file at all
    const char* message;
    friend void PrintTo(const TroubleCase& c, std::ostream* os) { *os << c.name; }
};

class DiffTrouble : public ::testing::TestWithParam<TroubleCase> {};

// Status 2 keeps trouble apart from 1, which means that the files differ. The bad file is tried on
// both sides and in each output form, and standard output must stay empty, so a script never gets
// half a result.
TEST_P(DiffTrouble, AFileThatCannotBeReadExitsTwo) {
    TempDir dir;
    const std::string good = WriteTemplate(dir, "good.tple", HeroLayout());
    const std::string other = (dir / "other.tple").string();
    // With no content the file is not written, and the path then names a file that does not exist.
    if (!GetParam().content.empty()) WriteFile(other, GetParam().content);
    for (const auto& arguments : {std::vector<std::string>{"diff", good, other},
                                  std::vector<std::string>{"diff", "--json", other, good},
                                  std::vector<std::string>{"diff", "--edits", good, other}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(GetParam().message));
    }
}

// A template that opens but whose read stops at the end of Villain, after Hero has been read. diff
// must refuse it and not compare the part it got.
TemplateLayout Stopped() {
    TemplateLayout layout = HeroLayout();
    layout.classes[1].endMarker = 0x12345678;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(Files, DiffTrouble,
                         ::testing::Values(TroubleCase{"Missing", {}, "other.tple"},
                                           TroubleCase{"NotATemplate", "hello", "Not Duzov File!"},
                                           TroubleCase{"StoppedRead", BuildTemplate(Stopped()),
                                                       "class end marker of class 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One path is too few, and --json and --edits exclude each other. The status is the same as for an
// unreadable file, so the help hint is what shows that the arguments were refused; none of the
// named files exist.
TEST(DiffCommand, WrongUsageExitsTwo) {
    for (const auto& arguments :
         {std::vector<std::string>{"diff", "only-one.tple"},
          std::vector<std::string>{"diff", "--json", "--edits", "a", "b"}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr("Run 'tple diff --help' for help."));
    }
}

} // namespace
} // namespace brenvik::testing

// tple diff --edits and tple apply with the lines it writes: portable patches.

#include "cli_fixtures.h"

#include "document/little_endian.h"
#include "document/object_array_codec.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Hero, Villain, Empty with their strings spelled out, a spare string at the end, a second
// class named Hero and a property of a type that takes no text.
TemplateLayout Base() {
    // The second Hero is pushed before the table is gathered, so its new names get strings too:
    // Blob is string 17. The spare string follows as the last of 20, at index 19, and the next one
    // added is 20.
    TemplateLayout layout = HeroLayout();
    ClassLayout second{.name = "Hero"};
    second.properties = {{.name = "Count", .type = "int", .value = I32(1)},
                         {.name = "Count", .type = "int", .value = I32(2)},
                         {.name = "Blob", .type = "gCBlob", .value = Hex("01 02")}};
    layout.classes.push_back(second);
    layout.strings = StringTableOf(layout);
    layout.strings.push_back("spare");
    return layout;
}

// One row of the round trip: change turns Base() into the new file, and edits are the exact lines
// that diff must write for it, in order.
struct PatchCase {
    const char* name;
    std::function<void(TemplateLayout&)> change;
    std::vector<std::string> edits; // the lines after the comment line
    friend void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }
};

class Patch : public ::testing::TestWithParam<PatchCase> {};

// Goes both ways in one test: diff writes the edits between two files, and apply on the old file
// must give the new one byte for byte. Equal values would not be enough, as a string in another
// place or a value of another length would pass unseen.
TEST_P(Patch, EditsTurnOldIntoTheVeryBytesOfNew) {
    TempDir dir;
    TemplateLayout changed = Base();
    GetParam().change(changed);
    const std::string oldPath = WriteTemplate(dir, "old.tple", Base());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);
    const std::string out = (dir / "out.tple").string();
    std::filesystem::create_directories(dir / "data");
    // Both runs get the same empty folder as --data-dir.
    const std::vector<std::string> data{"--data-dir", (dir / "data").string()};

    std::vector<std::string> arguments = data;
    arguments.insert(arguments.end(), {"diff", "--edits", oldPath, newPath});
    const RunResult made = RunTple(arguments);
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> lines = Lines(made.out);
    // An assertion that ends the test, because front() and erase() below need at least one line.
    // Even a diff without changes writes the comment line.
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), ::testing::StartsWith("#"));
    lines.erase(lines.begin());
    EXPECT_EQ(lines, GetParam().edits);

    // The output is saved whole, with the comment line that was cut from lines above, so apply has
    // to skip it.
    WriteFile(dir / "edits.txt", made.out);
    arguments = data;
    arguments.insert(arguments.end(), {"apply", oldPath, (dir / "edits.txt").string(), "-o", out});
    const RunResult applied = RunTple(arguments);
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(ReadFile(out), ReadFile(newPath));
}

// Two classes are named Hero, so edits that address one begin with an @classes line giving a
// layout for each of the two. After it, Hero means the first and Hero#2 the second. The layout
// values are the same in all rows because no row changes a name or a type; edits of strings and
// header references address no class and go without the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Patch,
    ::testing::Values(
        PatchCase{"Nothing", [](TemplateLayout&) {}, {}},
        PatchCase{
            "IntAsText",
            [](TemplateLayout& t) { t.classes[0].properties[0].value = I32(-50); },
            {"@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce", "@text\tHero\tCount\tint\t-50"}},
        PatchCase{"FloatAsTextWithAFullStop",
                  [](TemplateLayout& t) { t.classes[0].properties[1].value = F32(0.1f); },
                  {"@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce",
                   "@text\tHero\tSpeed\tfloat\t0.100000001490116"}},
        PatchCase{
            "EnumAsText",
            [](TemplateLayout& t) { t.classes[0].properties[4].value = Hex("C9 00 05 00 00 00"); },
            {"@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce",
             "@text\tHero\tMood\tbTPropertyContainer<enum Mood>\t5"}},
        PatchCase{"TextThatWouldNotGiveTheBytesBackIsHex",
                  [](TemplateLayout& t) {
                      // The byte 02 reads as "true", but that text would be stored as 01. In the
                      // same way the text 5 would store four bytes and not the five below, so both
                      // go as hex.
                      t.classes[0].properties[3].value = U8(2);                 // bool "true"
                      t.classes[1].properties[0].value = Hex("05 00 00 00 00"); // 5-byte int
                  },
                  {// Villain is the source's only class of its name: no layout
                   "@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce",
                   "@hex\tHero\tAlive\tbool\t02", "@hex\tVillain\tHealth\tint\t0500000000"}},
        PatchCase{"OtherTypesAsHexAlsoWhenTheLengthChanges",
                  [](TemplateLayout& t) {
                      // 17 is stored low byte first as 11 00, hence 1100 in the edit, and string
                      // 17 is Blob, the text that goes with it. The second value grows from two
                      // bytes to five.
                      t.classes[0].properties[2].value = U16(17);
                      t.classes[3].properties[2].value = Hex("AA BB CC DD EE");
                  },
                  {"@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce",
                   // a string reference goes by its string's text
                   "@ref\tHero\tTitle\tbCString\t1100\tBlob",
                   "@hex\tHero#2\tBlob\tgCBlob\tAABBCCDDEE"}},
        PatchCase{"RepeatedNamesTakeTheirOccurrence",
                  [](TemplateLayout& t) { t.classes[3].properties[1].value = I32(20); },
                  {"@classes\tHero\tdbf10119c36f354e\t8191d97a3f64c6ce",
                   "@text\tHero#2\tCount#2\tint\t20"}},
        PatchCase{"StringsChangedAddedAndEscaped",
                  [](TemplateLayout& t) {
                      // Covers the ways a character is written. Tab and backslash are escaped, E9
                      // is é in Windows-1252 and comes out as UTF-8, and 81 has no character
                      // there, so it stays as the escape \x81.
                      t.strings[0] = "Dame\t\\ \xE9\x81";
                      t.strings.push_back("more");
                  },
                  {"@string\t0\tSir \\t\\\\ caf\xC3\xA9\tDame\\t\\\\ \xC3\xA9\\x81",
                   "@string-add\t20\tmore"}},
        PatchCase{"StringsRemovedAtTheEnd",
                  [](TemplateLayout& t) { t.strings.pop_back(); },
                  {"@string-remove\tspare"}},
        PatchCase{"HeaderReferences",
                  [](TemplateLayout& t) {
                      // Both references change at once, so each must get a line of its own with
                      // the whole new reference.
                      t.guid1 = Bytes(20, '\0');
                      t.guid2 = SampleGuid();
                  },
                  {"@guid1\t{00000000-0000-0000-0000-000000000000}:0",
                   "@guid2\t{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Class and property positions differ between the two files, so a patch that used numbers would
// hit the wrong rows. The edits have to find Villain's Health and the second Count of the second
// Hero by name.
TEST(PatchPortability, APatchAppliesToAnotherVersionWhereTheNamesExist) {
    TempDir dir;
    TemplateLayout changed = Base();
    changed.classes[1].properties[0].value = I32(7);
    changed.classes[3].properties[1].value = I32(8);
    const std::string oldPath = WriteTemplate(dir, "old.tple", Base());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);
    // Another version: a class in front, Villain's properties in another order.
    TemplateLayout other = Base();
    // The new class in front moves the others by one, so Villain goes from 1 to 2 and the second
    // Hero from 3 to 4. It has a Count too, which must stay 0.
    ClassLayout front{.name = "Front"};
    front.properties = {{.name = "Count", .type = "int", .value = I32(0)}};
    other.classes.insert(other.classes.begin(), front);
    // Index 2 is Villain only because Front is already in place. Armor in front of Health moves
    // Health from row 0 to row 1.
    other.classes[2].properties.insert(other.classes[2].properties.begin(),
                                       {.name = "Armor", .type = "int", .value = I32(3)});
    const std::string otherPath = WriteTemplate(dir, "other.tple", other);

    const RunResult made = RunTple({"diff", "--edits", oldPath, newPath});
    ASSERT_EQ(made.status, 0) << made.err;
    WriteFile(dir / "edits.txt", made.out);
    // There is no -o here, so the result is written to the target itself, which is read back
    // below.
    const RunResult applied = RunTple({"apply", otherPath, (dir / "edits.txt").string()});

    ASSERT_EQ(applied.status, 0) << applied.err;
    const TemplateDocument doc = ReadBack(otherPath);
    EXPECT_EQ(doc.ClassProperties.Item(2, 0).Data(), I32(3)); // Armor untouched
    EXPECT_EQ(doc.ClassProperties.Item(2, 1).Data(), I32(7)); // Health
    EXPECT_EQ(doc.ClassProperties.Item(4, 1).Data(), I32(8)); // the second Hero's second Count
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), I32(0));
}

// One row for a change that edits cannot express. why is the part of the message that says where
// the files differ.
struct StructureCase {
    const char* name;
    std::function<void(TemplateLayout&)> change;
    const char* why;
    friend void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }
};

class PatchRefused : public ::testing::TestWithParam<StructureCase> {};

// Nothing may appear on stdout, since that is where the edits go: a reader who saves it must not
// end up with part of a patch.
TEST_P(PatchRefused, DifferentStructureWritesNothingAndSaysWhy) {
    TempDir dir;
    TemplateLayout changed = Base();
    GetParam().change(changed);
    const RunResult run = RunTple({"diff", "--edits", WriteTemplate(dir, "old.tple", Base()),
                                   WriteTemplate(dir, "new.tple", changed)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("differ in structure"));
    EXPECT_THAT(run.err, HasSubstr(GetParam().why));
}

// The added class is called spare and the retyped property becomes int, texts the table already
// has. The structure is thus what differs in these rows, not a missing string.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchRefused,
    ::testing::Values(
        StructureCase{"ClassAdded",
                      [](TemplateLayout& t) { t.classes.push_back({.name = "spare"}); },
                      "the number of classes differs (4 and 5)"},
        StructureCase{"PropertyRemoved",
                      [](TemplateLayout& t) { t.classes[0].properties.pop_back(); },
                      "class 0 has another number of properties (6 and 5)"},
        StructureCase{"PropertyRetyped",
                      [](TemplateLayout& t) { t.classes[0].properties[5].type = "int"; },
                      "property 5 of class 0 has another type"},
        StructureCase{"LeadWord", [](TemplateLayout& t) { t.classes[2].leadWord = 3; },
                      "class 2 has another lead word"},
        StructureCase{"OpaqueData", [](TemplateLayout& t) { t.classes[1].tail = "x"; },
                      "the opaque data differs in the tail of class 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Modders share patches: one made from A to B is applied to C, another copy of A that has
// strings of its own, one of them in use.
TEST(PatchPortability, APatchAddsItsStringsBesideTheTargetsOwnAndPointsAtThem) {
    TempDir dir;
    const TemplateLayout a = Base();
    // 20, the index that both the patch's "Mace" and the target's "New A" have in their own files.
    // The test is about this clash.
    const auto count = static_cast<std::uint16_t>(a.strings.size());
    TemplateLayout b = a;
    b.strings.push_back("Mace");
    // In B the Title refers to string 20, "Mace". Copied as a number into C, it would point at
    // "New A".
    b.classes[0].properties[2].value = U16(count); // Hero's Title
    TemplateLayout c = a;
    c.strings.insert(c.strings.end(), {"New A", "New B"});
    // The retyped row makes C's second Hero unlike the one in A. The first Hero is still as it
    // was, and the edit for its Title must find it.
    c.classes[3].properties[2].type = "bCString"; // the second Hero's last row: "New A"
    c.classes[3].properties[2].value = U16(count);
    TemplateLayout cAsBefore = a;
    cAsBefore.classes[3].properties[2].type = "bCString";
    const std::string aPath = WriteTemplate(dir, "a.tple", a);
    const std::string bPath = WriteTemplate(dir, "b.tple", b);
    const std::string cPath = WriteTemplate(dir, "c.tple", c);
    const std::string out = (dir / "out.tple").string();

    const RunResult made = RunTple({"diff", "--edits", aPath, bPath});
    ASSERT_EQ(made.status, 0) << made.err;
    // The edits carry the index the string had in B. It tells where the string came from, not
    // where it must go in the target.
    EXPECT_THAT(made.out, HasSubstr("@string-add\t" + std::to_string(count) + "\tMace\n"));
    WriteFile(dir / "edits.txt", made.out);
    const RunResult applied = RunTple({"apply", cPath, (dir / "edits.txt").string(), "-o", out});

    ASSERT_EQ(applied.status, 0) << applied.err;
    const TemplateDocument result = ReadBack(out);
    std::vector<std::string> expected = c.strings;
    expected.push_back("Mace");
    // The strings of C keep their places, 20 and 21, and "Mace" is appended after them as 22.
    EXPECT_EQ(result.StringTable, expected);
    // The reference follows the text: written as 20 in B, it becomes 22 in C.
    EXPECT_EQ(result.ClassProperties.Item(0, 2).Data(), U16(count + 2));
    EXPECT_EQ(result.ClassProperties.Item(3, 2).Data(), U16(count)); // "New A" still in use
}

TEST(PatchPortability, ALineWithACharacterWindows1252HasNotWritesNothing) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", Base());
    const Bytes original = ReadFile(path);
    WriteFile(dir / "edits.txt", "@string-add\t30\tok\n"
                                 "@string-add\t30\t中文 Ωmega\n");

    const RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  (dir / "edits.txt").string() +
                      ": line 2: '中' (U+4E2D) at position 16 cannot be stored: a template "
                      "holds Windows-1252 characters only",
                  "1 of 2 edits failed; nothing was written"}));
    EXPECT_EQ(ReadFile(path), original);
}

TEST(ApplyLines, EachLineThatDoesNotFitIsNamedAndNothingIsWritten) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", Base());
    const Bytes original = ReadFile(path);
    // Lines count from 1 in the messages. The last line differs from the first just in saying Hero
    // instead of Hero#1: with two classes of that name and no @classes line, @text refuses to
    // choose.
    WriteFile(dir / "edits.txt", "@text\tHero#1\tCount\tint\t5\n"
                                 "@text\tWizard\tCount\tint\t5\n"
                                 "@text\tHero#1\tLuck\tint\t5\n"
                                 "@text\tHero#3\tCount\tint\t5\n"
                                 "@text\tHero#1\tCount\tfloat\t5\n"
                                 "@text\tHero#1\tCount\tint\tfive\n"
                                 "@text\tHero#1\tTitle\tbCString\tx\n"
                                 "@hex\tHero#1\tTitle\tbCString\t0G00\n"
                                 "@hex\tHero#1\tTitle\tbCString\t100\n"
                                 "@hex\tHero\tTitle\n"
                                 "@string\t99\tx\n"
                                 "@string\t0\tbad \\q\n"
                                 "@string-count\t30\n"
                                 "@guid1\tnot a guid\n"
                                 // two classes Hero and no layout for them
                                 "@text\tHero\tCount\tint\t5\n");

    const RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});

    EXPECT_EQ(run.status, 1);
    // Written without the path of the edits file, which is known only at run time. The loop below
    // puts it before the entries that start with "line ", so the closing summary stays bare.
    std::vector<std::string> expected{
        "line 2: No class \"Wizard\": give an index from 0 to 3 or a class name",
        "line 3: No property \"Luck\" in class \"Hero\"",
        "line 4: No class \"Hero#3\": give an index from 0 to 3 or a class name",
        "line 5: Property \"Count\" of class \"Hero#1\" has type \"int\", not \"float\"",
        "line 6: 'five' is not a valid integer value",
        "line 7: Type \"bCString\" takes no typed text (only int, float, long, bool and enum "
        "types do); use sethex for its bytes",
        "line 8: bad hex \"0G00\": 'G' at position 2 is not a hex digit",
        "line 9: bad hex \"100\": 3 hex digits: every byte needs two",
        "line 10: expected @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX",
        "line 11: No string 99: there are 20",
        // Quoted as every message quotes a text: the backslash shows doubled.
        "line 12: bad escape in \"bad \\\\q\": a backslash must be followed by another one, t, "
        "n, r, 0 or x and two hex digits",
        "line 13: @string-count 30 would add strings (there are 20); add them with @string-add "
        "lines",
        "line 14: 'not a guid' is not a header reference "
        "({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)",
        "line 15: Class \"Hero\" cannot be told apart: this template has 2 classes of that "
        "name, and the edits give no layout for it (name one with NAME#N or its index)",
        "14 of 15 edits failed; nothing was written",
    };
    // Each failing line names the edits file first.
    for (std::string& line : expected)
        if (line.starts_with("line ")) line = (dir / "edits.txt").string() + ": " + line;
    EXPECT_EQ(Lines(run.err), expected);
    EXPECT_EQ(ReadFile(path), original);
}

// The first form has no @ word, just class, property and text. Unlike @text, it takes a bare Hero
// for the first class of that name, and upper and lower case do not matter: hero#2 and count are
// found.
TEST(ApplyLines, OldAndNewFormsMixAndAddressByIndexOrName) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", Base());
    WriteFile(dir / "edits.txt", "# both forms\n"
                                 "Hero\tCount\t11\n"           // first form, property by name
                                 "3\t1\t12\n"                  // first form, by index
                                 "hero#2\tcount\t13\n"         // first form, NAME#N
                                 "@text\t1\t0\t\t14\n"         // empty TYPE: not checked
                                 "@hex\tEmpty#1\t0\tint\t00\n" // fails: Empty has no rows
    );
    RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});
    EXPECT_EQ(run.status, 1);
    // The comment in the first line is counted too, so the sixth line is the one that fails.
    // Empty#1 is found as a class; what is missing is a row in it.
    EXPECT_EQ(Lines(run.err).front(),
              (dir / "edits.txt").string() +
                  ": line 6: No row 0 in class \"Empty\": it has 0 properties");

    // The same lines without the failing one. They start from the unchanged file, since the run
    // before wrote nothing.
    WriteFile(dir / "edits.txt",
              "Hero\tCount\t11\n3\t1\t12\nhero#2\tcount\t13\n@text\t1\t0\t\t14\n");
    run = RunTple({"apply", path, (dir / "edits.txt").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const TemplateDocument doc = ReadBack(path);
    // Four edits and four addresses: Hero is class 0, 3 and 1 are plain indexes, hero#2 is class 3
    // again with its first Count, and the last line goes to row 0 of class 1.
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), I32(11));
    EXPECT_EQ(doc.ClassProperties.Item(3, 1).Data(), I32(12));
    EXPECT_EQ(doc.ClassProperties.Item(3, 0).Data(), I32(13));
    EXPECT_EQ(doc.ClassProperties.Item(1, 0).Data(), I32(14));
}

// The first edit renames the string that names the class, and the second still addresses it as
// Villain. Addresses must therefore be settled for all lines before any line changes the document.
TEST(ApplyLines, AddressesAreResolvedAgainstTheFileAsRead) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", Base());
    const std::size_t villainName = 14; // the string that names class Villain
    // Guards the number above: if the sample's table changes, the test stops here instead of
    // renaming some other string.
    ASSERT_EQ(StringTableOf(Base())[villainName], "Villain");
    WriteFile(dir / "edits.txt", "@string\t" + std::to_string(villainName) +
                                     "\tVillain\tRogue\n@text\tVillain\tHealth\tint\t1\n");

    const RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});

    ASSERT_EQ(run.status, 0) << run.err;
    const TemplateDocument doc = ReadBack(path);
    EXPECT_EQ(doc.StringTable[villainName], "Rogue");
    EXPECT_EQ(doc.ClassProperties.Item(1, 0).Data(), I32(1));
}

// A merchant's stock: an object array whose elements hold an amount, an item's name (a string
// reference) and a price, in a file with a second class.
struct StockItem {
    // The meaning of an element with its item as text, so stocks from files with different string
    // tables can be compared. The prices used are exact as floats, which lets == compare them.
    std::int32_t amount;
    std::string item;
    float price;
    friend bool operator==(const StockItem&, const StockItem&) = default;
    friend void PrintTo(const StockItem& s, std::ostream* os) {
        *os << s.amount << " " << s.item << " " << s.price;
    }
};

const std::string StockType = "bTObjArray<class gCStockItem>";

// Gives the position of the first equal text, for example 7 for "Price" in MerchantStrings. A text
// that is missing fails the test, but the function goes on and returns the index just past the
// end, so the tables must hold the texts the layouts use.
std::uint16_t IndexOf(const std::vector<std::string>& table, const std::string& text) {
    const auto at = std::find(table.begin(), table.end(), text);
    EXPECT_NE(at, table.end()) << text;
    return static_cast<std::uint16_t>(at - table.begin());
}

// The names, types and items refer to the entries of table that hold their texts.
Bytes StockValue(const std::vector<std::string>& table, const std::vector<StockItem>& items) {
    // Names, types and items are stored as indexes, so the same items give other bytes for another
    // table. "ItemName" is 5 in MerchantStrings and 10 in the other version.
    ObjectArrayLayout array;
    for (const StockItem& item : items)
        array.elements.push_back(Element(
            Hex("C9 00 53 54 4B 31 C9 00"),
            {ElementProperty(IndexOf(table, "Amount"), IndexOf(table, "int"), I32(item.amount)),
             ElementProperty(IndexOf(table, "ItemName"), IndexOf(table, "bCString"),
                             U16(IndexOf(table, item.item))),
             ElementProperty(IndexOf(table, "Price"), IndexOf(table, "float"), F32(item.price))}));
    return BuildObjectArray(array);
}

// The positions show up in the expected edits: "Dragon Scale" is 10, written 0A00, and a string
// added after these 13 gets index 13, written 0D00.
const std::vector<std::string> MerchantStrings = {
    "gCMerchant",    "Stock",        "bTObjArray<class gCStockItem>",
    "Amount",        "int",          "ItemName",
    "bCString",      "Price",        "float",
    "Copper Kettle", "Dragon Scale", "gCChest",
    "Gold"};

// classes: the order of the two classes; strings: the whole table.
TemplateLayout MerchantLayout(const std::vector<std::string>& strings,
                              const std::vector<StockItem>& items, bool chestFirst = false) {
    // The table is set from outside and not gathered from the classes, so that a test can choose
    // its order. It must hold the names, types and items used here, because StockValue looks the
    // element texts up in it.
    TemplateLayout layout;
    layout.strings = strings;
    ClassLayout merchant{.name = "gCMerchant"};
    merchant.properties = {
        {.name = "Stock", .type = StockType, .value = StockValue(strings, items)}};
    ClassLayout chest{.name = "gCChest"};
    chest.properties = {{.name = "Gold", .type = "int", .value = I32(40)}};
    // Just the order differs: the merchant is class 0, or class 1 when the chest comes first.
    layout.classes = chestFirst ? std::vector{chest, merchant} : std::vector{merchant, chest};
    return layout;
}

// The state from which the patch is made. The tests with a refusal change one thing in it: an
// amount, an item or the number of elements.
const std::vector<StockItem> BaseStock = {{2, "Copper Kettle", 0.5f}, {1, "Dragon Scale", 3.0f}};

// Another version of the file: "ItemName" and "Dragon Scale" have changed places in its table,
// it has a string of its own, and its classes come in the other order.
std::vector<std::string> OtherVersionStrings() {
    std::vector<std::string> strings = MerchantStrings;
    // After the swap index 5 is "Dragon Scale" and index 10 is "ItemName". A patch that copied the
    // index 0A00 would therefore read a property name where it means an item.
    std::swap(strings[5], strings[10]);
    // Takes index 13, the one "Silver Ladle" has in the patch, so the new string must get another
    // index in this version.
    strings.push_back("Brass Lantern");
    return strings;
}

// The stock as it reads by meaning: each element's properties found by their names' texts.
std::vector<StockItem> StockOf(const TemplateDocument& doc) {
    std::vector<StockItem> items;
    const StringList& names = doc.StringTable;
    // Looks at the first property of each class, which both classes of this file have, and skips
    // the chest because its first property is Gold. The order of the classes therefore does not
    // matter.
    for (int i = 0; i < static_cast<int>(doc.ClassProperties.RowCount()); ++i) {
        const TProperty& stock = doc.ClassProperties.Item(i, 0);
        if (names.at(stock.NameIndex()) != "Stock") continue;
        for (const ArrayElementView& element : DecodeObjectArrayView(stock.Data()).Elements) {
            std::vector<std::string> seen;
            // Starts from zeros, so a property missing from the element leaves 0 or an empty text
            // that shows in the comparison.
            StockItem item{};
            for (const ArrayPropertyView& property : element.Properties) {
                const std::string& name = names.at(property.NameIndex());
                seen.push_back(name + ":" + names.at(property.TypeIndex()));
                if (name == "Amount") item.amount = LoadI32(property.Value().data());
                // The stored value is an index of two bytes; looking it up in this document's own
                // table turns it into the text that is compared.
                if (name == "ItemName") item.item = names.at(LoadU16(property.Value().data()));
                if (name == "Price")
                    item.price = std::bit_cast<float>(LoadU32(property.Value().data()));
            }
            // Besides the values, the order and the types of the three properties must have
            // survived, read through the table like the names.
            EXPECT_EQ(seen,
                      (std::vector<std::string>{"Amount:int", "ItemName:bCString", "Price:float"}));
            items.push_back(item);
        }
    }
    return items;
}

class StockPatch : public ::testing::Test {
protected:
    // Makes the patch once for each test: the amount of element 0 goes from 2 to 5 and the item of
    // element 1 to "Silver Ladle", a string the base does not have. The tests then apply this one
    // patch to different targets.
    void SetUp() override {
        std::vector<std::string> mineStrings = MerchantStrings;
        mineStrings.push_back("Silver Ladle");
        const std::string base =
            WriteTemplate(dir_, "base.tple", MerchantLayout(MerchantStrings, BaseStock));
        const std::string mine = WriteTemplate(
            dir_, "mine.tple",
            MerchantLayout(mineStrings, {{5, "Copper Kettle", 0.5f}, {1, "Silver Ladle", 3.0f}}));
        const RunResult made = RunTple({"diff", "--edits", base, mine});
        // A failed assertion in SetUp keeps the test body from running, so no test works with a
        // missing patch.
        ASSERT_EQ(made.status, 0) << made.err;
        patch_ = made.out;
        WriteFile(dir_ / "stock.patch", patch_);
    }

    // Writes to a separate file, so a refused patch can be told by the absence of out. The target
    // is always target.tple in the same folder.
    RunResult ApplyTo(const TemplateLayout& target, const std::string& out) {
        const std::string path = WriteTemplate(dir_, "target.tple", target);
        return RunTple(
            {"apply", path, (dir_ / "stock.patch").string(), "-o", (dir_ / out).string()});
    }

    TempDir dir_;
    std::string patch_;
};

// Element 0's amount and element 1's item, by their paths; the new item's string by its text.
TEST_F(StockPatch, TheEditsNameEachChangedElementPropertyByItsPath) {
    // After the type come the number of elements in the source, the old value and the new one: 2,
    // 2 and 5 for the amount. A reference gives each value twice, as stored bytes and as text. The
    // count and the old value are what apply checks in the target before it changes anything.
    EXPECT_EQ(Lines(patch_),
              (std::vector<std::string>{
                  "# tple edits: apply with tple apply FILE EDITS", "@string-add\t13\tSilver Ladle",
                  "@element-text\tgCMerchant\tStock[0].Amount\tint\t2\t2\t5",
                  "@element-ref\tgCMerchant\tStock[1].ItemName\tbCString\t2\t0A00\t"
                  "Dragon Scale\t0D00\tSilver Ladle"}));
}

TEST_F(StockPatch, AnotherVersionGetsTheChangesByMeaning) {
    // Classes, names and items all have other positions in this target, so the edits fit only if
    // they are looked up by text.
    const RunResult run =
        ApplyTo(MerchantLayout(OtherVersionStrings(), BaseStock, /*chestFirst=*/true), "out.tple");

    ASSERT_EQ(run.status, 0) << run.err;
    const TemplateDocument result = ReadBack((dir_ / "out.tple").string());
    std::vector<std::string> strings = OtherVersionStrings();
    strings.push_back("Silver Ladle");
    // "Brass Lantern" already sits at 13 here, so "Silver Ladle" is appended at 14, and the
    // changed item must refer to 14 and not to the 13 of the patch.
    EXPECT_EQ(result.StringTable, strings); // the new string appended, and used
    EXPECT_EQ(StockOf(result),
              (std::vector<StockItem>{{5, "Copper Kettle", 0.5f}, {1, "Silver Ladle", 3.0f}}));
    // The chest comes first in this target, so it is class 0. An edit that went by the class's old
    // position would have landed on its Gold.
    EXPECT_EQ(result.ClassProperties.Item(0, 0).Data(), I32(40)); // gCChest's Gold untouched
}

// The target's own edit of a property the edits do not name stays.
TEST_F(StockPatch, AnElementPropertyTheEditsDoNotNameKeepsTheTargetsValue) {
    // The price of element 1 is 9 here and 3 in the source. The edits change the item of that
    // element, not its price, so the result has the new item beside the 9, where copying the whole
    // array would bring back the 3.
    const RunResult run =
        ApplyTo(MerchantLayout(OtherVersionStrings(),
                               {{2, "Copper Kettle", 0.5f}, {1, "Dragon Scale", 9.0f}}),
                "out.tple");

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(StockOf(ReadBack((dir_ / "out.tple").string())),
              (std::vector<StockItem>{{5, "Copper Kettle", 0.5f}, {1, "Silver Ladle", 9.0f}}));
}

// One row for a target that the patch must not change. The failures stand in the order of the edit
// lines and are also counted for the summary.
struct StockRefusal {
    const char* name;
    std::vector<StockItem> target;
    std::vector<std::string> failures; // after the edits file's path
    friend void PrintTo(const StockRefusal& c, std::ostream* os) { *os << c.name; }
};

// StockPatch already is a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. This keeps SetUp and ApplyTo, and each row starts with the same patch.
class StockPatchRefused : public StockPatch, public ::testing::WithParamInterface<StockRefusal> {};

// Elements are paired by position, and the target's own edits are never overwritten: such lines
// are refused, each naming its line and path, and nothing is written.
TEST_P(StockPatchRefused, NamingTheLineAndThePath) {
    const RunResult run =
        ApplyTo(MerchantLayout(OtherVersionStrings(), GetParam().target), "out.tple");

    EXPECT_EQ(run.status, 1);
    std::vector<std::string> expected;
    for (const std::string& failure : GetParam().failures)
        expected.push_back((dir_ / "stock.patch").string() + ": " + failure);
    expected.push_back(std::to_string(GetParam().failures.size()) +
                       " of 3 edits failed; nothing was written");
    EXPECT_EQ(Lines(run.err), expected);
    // Not even the edits that fit may leave a file behind: in the first two rows two of the three
    // would have gone through.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.tple"));
}

// The first two rows break one old value each, so just the line that names it fails. In the last
// row both old values still match, but a third element is there, and since elements have no name
// to go by, both element lines are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockPatchRefused,
    ::testing::Values(
        StockRefusal{"ItemChangedInTheTarget",
                     {{2, "Copper Kettle", 0.5f}, {1, "Brass Lantern", 3.0f}},
                     {"line 4: Stock[1].ItemName (class \"gCMerchant\") is \"Brass Lantern\" here, "
                      "not \"Dragon Scale\" as the edits expect; it is not changed"}},
        StockRefusal{"AmountChangedInTheTarget",
                     {{3, "Copper Kettle", 0.5f}, {1, "Dragon Scale", 3.0f}},
                     {"line 3: Stock[0].Amount (class \"gCMerchant\") is 3 here, not 2 as the "
                      "edits expect; it is not changed"}},
        StockRefusal{
            "AnotherElementCount",
            {{2, "Copper Kettle", 0.5f}, {1, "Dragon Scale", 3.0f}, {4, "Brass Lantern", 1}},
            {"line 3: Stock[0].Amount (class \"gCMerchant\"): Stock has 3 elements here, "
             "and had 2 where the edits were made: elements are paired by position, so "
             "which one is meant cannot be told",
             "line 4: Stock[1].ItemName (class \"gCMerchant\"): Stock has 3 elements "
             "here, and had 2 where the edits were made: elements are paired by "
             "position, so which one is meant cannot be told"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace brenvik::testing

// tple textconv: the stable listing git diffs.

#include "cli_fixtures.h"

#include "listing/stable_listing.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Expected digests are computed with the program's own Digest64 and DigestText instead of being
// typed in. The tests therefore pin which bytes a line digests, and say nothing about the digest
// function itself.
std::string DigestOf(ByteView bytes) {
    return DigestText(Digest64(bytes));
}

// Passes the path as the command's one argument and hands back exit status, standard output and
// standard error together, since trouble with the input is told in the listing and not by the
// status.
RunResult Textconv(const std::string& path) {
    return RunTple({"textconv", path});
}

TEST(Textconv, ListsHeaderClassesValuesAndStringsWithoutOffsets) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    // Three optional parts are filled so that each shows its size and digest: a 4-byte tail for
    // Villain, 2 bytes after the classes and 2 after the strings. Hero and Empty have no tail and
    // are listed with "tail: 0 bytes" and no digest.
    layout.classes[1].tail = "tail";
    layout.finalRun = Hex("01 02");
    layout.trailing = "zz";
    const RunResult run = Textconv(WriteTemplate(dir, "hero.tple", layout));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = Lines(run.out);
    // The first 17 lines are what comes before the string table: 2 GUIDs, 3 header runs, the class
    // count, 7 lines for Hero, 2 for Villain, 1 for Empty and 1 for the bytes after the classes.
    // The copy needs a listing at least that long; the ASSERT above ends the test on a failed run
    // before it gets here.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 17);
    // Comparing the block as a whole pins the order too, and leaves no room for an extra line in
    // between. HeroLayout's values are written out here, so a change to that fixture has to be
    // carried over.
    EXPECT_EQ(head,
              (std::vector<std::string>{
                  "GUID1: {03020100-0504-0706-0809-0A0B0C0D0E0F}:2A",
                  "GUID2: {00000000-0000-0000-0000-000000000000}:0",
                  "header run 1: 16 bytes, digest " + DigestOf(Bytes(16, '\0')),
                  "header run 2: 68 bytes, digest " + DigestOf(Bytes(68, '\0')),
                  "header run 3: 62 bytes, digest " + DigestOf(Bytes(62, '\0')),
                  "classes: 3",
                  "Hero#1: lead word 1, lead-in: 21 bytes, digest " + DigestOf(Bytes(21, '\0')) +
                      ", properties: 6, tail: 0 bytes",
                  "Hero#1 / Count: int = 42",
                  "Hero#1 / Speed: float = 1.5",
                  "Hero#1 / Title: bCString = Sir \\t\\\\ caf\xC3\xA9",
                  "Hero#1 / Alive: bool = true",
                  "Hero#1 / Mood: bTPropertyContainer<enum Mood> = 2",
                  "Hero#1 / Gold: long = 7",
                  "Villain#1: lead word 7, lead-in: 21 bytes, digest " + DigestOf(Bytes(21, '\0')) +
                      ", properties: 1, tail: 4 bytes, digest " + DigestOf("tail"),
                  "Villain#1 / Health: int = 100",
                  "Empty#1: lead word 1, lead-in: 21 bytes, digest " + DigestOf(Bytes(21, '\0')) +
                      ", properties: 0, tail: 0 bytes",
                  "after the classes: 2 bytes, digest " + DigestOf(Hex("01 02")),
              }));
    // The index follows from the 17 lines checked above; that the table also holds 17 entries is a
    // coincidence. Entry i stands at lines[18 + i].
    EXPECT_EQ(lines[17], "strings: 17");
    // Tab and backslash are escaped, so an entry cannot break its line, while the accented letter
    // passes through as its two UTF-8 bytes C3 A9. Hero's Title line shows the same text.
    EXPECT_EQ(lines[18], "string 0: Sir \\t\\\\ caf\xC3\xA9");
    EXPECT_EQ(lines[19], "string 1: Hero");
    EXPECT_EQ(lines.back(), "after the strings: 2 bytes, digest " + DigestOf("zz"));
    // 18 lines up to and including the count, 17 entries and the closing digest line make 36.
    EXPECT_EQ(lines.size(), 18u + 17u + 1u);
    // An offset would shift whenever something before it grows, and a diff would then mark lines
    // whose content is the same.
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("0x")));
}

TEST(Textconv, AnInsertedClassChangesNoOtherLine) {
    TempDir dir;
    TemplateLayout before = HeroLayout();
    // Both push_back here and insert below are given an element of the very vector they change.
    // The standard library requires such single-element calls to work even when the storage is
    // reallocated.
    before.classes.push_back(before.classes[1]); // a second Villain
    before.classes.back().properties[0].value = I32(5);
    TemplateLayout after = before;
    // The copy goes in front, so the order becomes Villain (1), Hero, Villain (100), Empty,
    // Villain (5), and the bytes of the four older classes all move. From here on classes[0] is
    // the new Villain.
    after.classes.insert(after.classes.begin(), after.classes[1]);
    after.classes[0].properties[0].value = I32(1);
    const std::string oldText = Textconv(WriteTemplate(dir, "a.tple", before)).out;
    const std::string newText = Textconv(WriteTemplate(dir, "b.tple", after)).out;

    // The number counts classes of one name in file order: here the Villain with 100 is #1 and the
    // one with 5 is #2.
    EXPECT_THAT(oldText, HasSubstr("Villain#2 / Health: int = 5\n"));
    // The new Villain comes first: it is Villain#1 now, the others count on.
    EXPECT_THAT(newText, HasSubstr("Villain#1 / Health: int = 1\n"));
    // The insertion moves 100 from #1 to #2 and 5 from #2 to #3. As the count is kept per name,
    // Hero stays #1.
    EXPECT_THAT(newText, HasSubstr("Villain#2 / Health: int = 100\n"));
    EXPECT_THAT(newText, HasSubstr("Villain#3 / Health: int = 5\n"));
    // Hero's lines do not move or change although Hero's offsets did.
    EXPECT_THAT(newText, HasSubstr("Hero#1 / Count: int = 42\nHero#1 / Speed: float = 1.5\n"));
}

// An array that decodes is listed element by element, every byte of it in some line; one that
// does not stays one line with its bytes.
TEST(Textconv, ListsObjectArraysElementByElementToAnyDepth) {
    TempDir dir;
    TemplateLayout layout;
    // Names, types and string values below are indexes into this table: 3 is Amount, 4 is int, 11
    // is Copper Kettle. A new entry belongs at the end, or the ElementProperty calls have to be
    // renumbered.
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
    // The inner array departs from the defaults in three places, and each has to surface in the
    // listing: active flag 0, 2 bytes after its elements, and trailer 7 on its element. With flag
    // 0 it is still listed element by element.
    ObjectArrayLayout items;
    items.activeFlag = 0;
    items.trailing = "zz";
    items.elements = {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(13, 4, I32(5))})};
    items.elements[0].trailer = 7;
    const Bytes header = Hex("C9 00 53 54 4B 31 C9 00");
    ObjectArrayLayout stock;
    // The second element carries the inner array as the value of its Items property, encoded at
    // this point, so items must be complete before it.
    stock.elements = {
        Element(header, {ElementProperty(3, 4, I32(2)), ElementProperty(5, 6, F32(0.5f)),
                         ElementProperty(7, 8, U16(11))}),
        Element(header,
                {ElementProperty(3, 4, I32(1)), ElementProperty(5, 6, F32(0.75f)),
                 ElementProperty(7, 8, U16(12)), ElementProperty(9, 10, BuildObjectArray(items))})};
    // One word off the default makes the element's line print the words of all four properties,
    // "words 30 30 7 30". Element 0, left at the defaults, prints none.
    stock.elements[1].properties[2].word = 7;
    // Broken claims 9 elements (01, then 09 00 00 00 as a little-endian count) but holds no bytes
    // for them, so its line gives the claimed count and the raw bytes.
    layout.classes = {ClassLayout{
        .name = "Shop",
        .properties = {
            {.name = "Stock", .type = layout.strings[2], .value = BuildObjectArray(stock)},
            {.name = "Broken", .type = layout.strings[2], .value = Hex("01 09 00 00 00")}}}};

    const RunResult run = Textconv(WriteTemplate(dir, "shop.tple", layout));

    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    // Cuts out Shop's property lines. The class's own line starts with "Shop#1:" and so stays
    // outside. The second search begins at first, which keeps the range valid, if empty, when
    // nothing is found.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("Shop#1 / ");
    });
    const auto last = std::find_if(first, lines.end(), [](const std::string& l) {
        return l.starts_with("after the classes");
    });
    EXPECT_EQ(std::vector<std::string>(first, last),
              (std::vector<std::string>{
                  "Shop#1 / Stock: bTObjArray<class gCStock> = Array[2]",
                  "Shop#1 / Stock[0]: element <C90053544B31C900>, 3 properties",
                  "Shop#1 / Stock[0].Amount: int = 2",
                  "Shop#1 / Stock[0].Price: float = 0.5",
                  "Shop#1 / Stock[0].ItemName: bCString = Copper Kettle",
                  "Shop#1 / Stock[1]: element <C90053544B31C900>, 4 properties, words 30 30 7 30",
                  "Shop#1 / Stock[1].Amount: int = 1",
                  "Shop#1 / Stock[1].Price: float = 0.75",
                  "Shop#1 / Stock[1].ItemName: bCString = Dragon Scale",
                  "Shop#1 / Stock[1].Items: bTObjArray<class gCItem> = Array[1], active flag 0, "
                  "after the elements: 2 bytes, digest " +
                      DigestOf("zz"),
                  "Shop#1 / Stock[1].Items[0]: element <C9004954454DC900>, 1 property, trailer 7",
                  "Shop#1 / Stock[1].Items[0].Count: int = 5",
                  "Shop#1 / Broken: bTObjArray<class gCStock> = Array[9] <0109000000>",
              }));
}

// Element property names as paths write them: a name repeated in its element numbered, the
// path's own characters escaped, an index past the table by its number, and "@INDEX" where
// another entry holds the same text.
TEST(Textconv, NamesElementPropertiesAsPathsDo) {
    TempDir dir;
    TemplateLayout layout;
    // Entries 0 and 1 hold the same text, entry 3 contains the dot that separates the parts of a
    // path, and index 900, used below, lies past these 8 entries.
    layout.strings = {"twin", "twin", "int", "a.b", "Solo", "bTObjArray<class gCX>", "C", "P"};
    ObjectArrayLayout array;
    // Repeats are counted by text, not by index: the second property refers to entry 1 but is the
    // second "twin" in its element, so it gets both marks, "twin@1#2". Solo has a single entry and
    // needs only "#2" on its second use.
    array.elements = {Element(Hex("C9 00 01 02 03 04 C9 00"),
                              {ElementProperty(0, 2, I32(1)), ElementProperty(1, 2, I32(2)),
                               ElementProperty(3, 2, I32(3)), ElementProperty(900, 2, I32(4)),
                               ElementProperty(4, 2, I32(5)), ElementProperty(4, 2, I32(6))})};
    layout.classes = {ClassLayout{
        .name = "C",
        .properties = {
            {.name = "P", .type = layout.strings[5], .value = BuildObjectArray(array)}}}};
    const RunResult run = Textconv(WriteTemplate(dir, "names.tple", layout));
    ASSERT_EQ(run.status, 0) << run.err;
    // The dot in "a.b" appears as its hex code 2E; left bare, it would read as a property b inside
    // a.
    for (const char* line : {"C#1 / P[0].twin@0: int = 1\n", "C#1 / P[0].twin@1#2: int = 2\n",
                             "C#1 / P[0].a\\x2Eb: int = 3\n", "C#1 / P[0].#900: int = 4\n",
                             "C#1 / P[0].Solo: int = 5\n", "C#1 / P[0].Solo#2: int = 6\n"})
        EXPECT_THAT(run.out, HasSubstr(line));
}

// One property value and how it should be listed. The type text selects the decoding, and value
// holds the bytes as stored, so a case can use bytes that no ordinary value would have.
struct HiddenBytesCase {
    const char* name;
    std::string type;
    Bytes value;
    std::string expected; // the text after "= "
    // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in its
    // messages; without it the struct would show up as a dump of bytes.
    friend void PrintTo(const HiddenBytesCase& c, std::ostream* os) { *os << c.name; }
};

class TextconvValues : public ::testing::TestWithParam<HiddenBytesCase> {};

// Bytes follow the text in angle brackets where the text alone does not settle them. Bool 1 reads
// "true", and 2 would read the same, so it becomes "true <02>" and a diff between the two still
// shows a changed line.
TEST_P(TextconvValues, ShowBytesWhereTheTextHidesThem) {
    const HiddenBytesCase& c = GetParam();
    TempDir dir;
    TemplateLayout layout;
    // Entry 0 and 1 hold the same text: a reference to either reads alike.
    layout.strings = {"twin", "twin", "Solo"};
    layout.classes = {
        ClassLayout{.name = "C", .properties = {{.name = "P", .type = c.type, .value = c.value}}}};
    const RunResult run = Textconv(WriteTemplate(dir, "v.tple", layout));
    ASSERT_EQ(run.status, 0);
    // The line breaks on both sides make this match a full line. A search for "= true" alone would
    // also succeed on "= true <02>" and miss bytes that do not belong there.
    EXPECT_THAT(run.out, HasSubstr("\nC#1 / P: " + c.type + " = " + c.expected + "\n"));
}

// Negative zero prints as 0, so its bytes tell the sign. A five-byte int leaves its 07 untold, and
// index 900, stored as 84 03, has no text at all. One NaN in a vector brings out all 12 bytes. A
// bCBlob is listed as bytes, 200 of them as a count and digest. The lambda makes each name part of
// a test name, so names must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextconvValues,
    ::testing::Values(
        HiddenBytesCase{"BoolOne", "bool", U8(1), "true"},
        HiddenBytesCase{"BoolTwo", "bool", U8(2), "true <02>"},
        HiddenBytesCase{"IntOfFiveBytes", "int", Hex("01 00 00 00 07"), "1 <0100000007>"},
        HiddenBytesCase{"Float", "float", F32(-2.5f), "-2.5"},
        HiddenBytesCase{"NegativeZero", "float", Hex("00 00 00 80"), "0 <00000080>"},
        HiddenBytesCase{"QuietNaN", "float", Hex("00 00 C0 7F"), "NAN <0000C07F>"},
        HiddenBytesCase{"OtherNaN", "float", Hex("01 00 C0 7F"), "NAN <0100C07F>"},
        HiddenBytesCase{"UniqueString", "bCString", U16(2), "Solo"},
        HiddenBytesCase{"TwinString", "bCString", U16(1), "twin <0100>"},
        HiddenBytesCase{"StringPastTheTable", "bCString", U16(900), " <8403>"},
        HiddenBytesCase{"ActiveEntity", "eCEntityProxy",
                        Hex("01 00 01") + Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F") +
                            U32(7),
                        "{03020100-0504-0706-0809-0A0B0C0D0E0F}:7"},
        HiddenBytesCase{"EntityFlagTwo", "eCEntityProxy",
                        Hex("01 00 02") + Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F") +
                            U32(7),
                        "{03020100-0504-0706-0809-0A0B0C0D0E0F}:7 "
                        "<010002000102030405060708090A0B0C0D0E0F07000000>"},
        HiddenBytesCase{"InactiveEntity", "eCEntityProxy", Hex("01 00 00"), ""},
        HiddenBytesCase{"InactiveEntityOtherWord", "eCEntityProxy", Hex("05 00 00"), " <050000>"},
        HiddenBytesCase{"Enum", "bTPropertyContainer<enum Mood>", Hex("C9 00 03 00 00 00"), "3"},
        HiddenBytesCase{"EnumOtherWord", "bTPropertyContainer<enum Mood>", Hex("05 00 03 00 00 00"),
                        "3 <050003000000>"},
        HiddenBytesCase{"ScriptProxy", "eCScriptProxyScript", Hex("01 00 01 02 00"), "Solo"},
        HiddenBytesCase{"ScriptProxyToTwin", "eCScriptProxyScript", Hex("01 00 01 00 00"),
                        "twin <0100010000>"},
        HiddenBytesCase{"Vector", "bCVector", F32(1) + F32(2) + F32(3), "(1; 2; 3)"},
        HiddenBytesCase{"VectorWithNaN", "bCVector", F32(1) + Hex("00 00 C0 7F") + F32(3),
                        "(1; NAN; 3) <0000803F0000C07F00004040>"},
        HiddenBytesCase{"OtherType", "bCBlob", Hex("0A 0B"), "<0A0B>"},
        HiddenBytesCase{"LongOtherType", "bCBlob", Bytes(200, 'x'),
                        "<200 bytes, digest " + DigestOf(Bytes(200, 'x')) + ">"}),
    [](const auto& info) { return std::string(info.param.name); });

// git gives up on a diff when its textconv program fails, so status 0 with the trouble told in a
// note keeps such a file diffable.
TEST(Textconv, UnreadableFilesAreListedAsFarAsTheyGoWithStatusZero) {
    TempDir dir;
    Bytes damaged = BuildTemplate(HeroLayout());
    // XOR with a nonzero value changes the byte whatever it held, so the damage does not depend on
    // the size HeroLayout happens to give.
    damaged[204 + 4 + 1] ^= 0x7F; // the first class's block size: its end marker is missed
    const Bytes foreign = "plain text\n";
    const std::string damagedPath = (dir / "damaged.tple").string();
    const std::string foreignPath = (dir / "foreign.tple").string();
    WriteFile(damagedPath, damaged);
    WriteFile(foreignPath, foreign);
    // Size and digest cover the whole file, so a change in a part that could not be listed still
    // alters the output. The missing file has no bytes to digest; the loop holds it to status 0
    // and a note.
    const struct {
        std::string path;
        std::vector<std::string> expected; // lines the listing must hold
    } cases[] = {
        {damagedPath,
         {"GUID1: {03020100-0504-0706-0809-0A0B0C0D0E0F}:2A", "classes: 3",
          "file: " + std::to_string(damaged.size()) + " bytes, digest " + DigestOf(damaged)}},
        {foreignPath,
         {"note: not a template: Not Duzov File!",
          "note: file: 11 bytes, digest " + DigestOf(foreign)}},
        {(dir / "missing.tple").string(), {}},
    };
    for (const auto& c : cases) {
        const RunResult run = Textconv(c.path);
        EXPECT_EQ(run.status, 0) << c.path;
        EXPECT_THAT(run.out, HasSubstr("note: ")) << c.path;
        for (const std::string& line : c.expected)
            EXPECT_THAT(run.out, HasSubstr(line)) << c.path;
    }
    // These tell the kinds of failure apart, which the loop's plain "note: " does not.
    EXPECT_THAT(Textconv(damagedPath).out, HasSubstr("note: the read stopped"));
    EXPECT_THAT(Textconv(damagedPath).out, HasSubstr("note: file: "));
    EXPECT_THAT(Textconv((dir / "missing.tple").string()).out,
                HasSubstr("note: cannot read the file: "));
}

} // namespace
} // namespace brenvik::testing

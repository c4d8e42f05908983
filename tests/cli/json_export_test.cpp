// tple export and tple import: lossless JSON, and edits made in it.

#include "cli_fixtures.h"
#include "object_array_builder.h"

#include "document/object_array_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// One alteration of the usual layout, made before the file is written. PrintTo makes a failing
// test show the case's name; GoogleTest would otherwise print the raw bytes of the struct.
struct LosslessCase {
    const char* name;
    std::function<void(TemplateLayout&)> change;
    friend void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.name; }
};

// The smallest array with something in it: one element with one int property of value 5. The first
// two arguments of ElementProperty are string table indices for the name and the type, so they fit
// only a layout whose strings stand at those places.
Bytes OneElementArray() {
    ObjectArrayLayout array;
    array.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(1, 3, I32(5))})};
    return BuildObjectArray(array);
}

// Hero's strings: 2 Count, 3 int, 4 Speed, 5 float, 6 Title, 7 bCString, 14 Villain; Villain's
// Stock array appends 16 Stock and 17 its type. Its second element holds a Stock of its own.
ObjectArrayLayout StockItems() {
    // Two elements with only a Count each, 3 and 1. The values differ so that a check can tell
    // which of the two an edit reached.
    ObjectArrayLayout items;
    items.elements = {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(2, 3, I32(3))}),
                      Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(2, 3, I32(1))})};
    return items;
}

// Builds the deepest value of these tests: Villain gets a Stock of two slots, and the second slot
// holds a Stock again. The indices 14, 16 and 17 are written out by hand, so a string added to
// HeroLayout before them means changing them here.
TemplateLayout WithStock() {
    ObjectArrayLayout stock;
    stock.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"),
                              {ElementProperty(6, 7, U16(0)), ElementProperty(2, 3, I32(2)),
                               ElementProperty(4, 5, F32(12.5f))}),
                      Element(Hex("07 00 11 22 33 44 05 00"),
                              {ElementProperty(6, 7, U16(14)), ElementProperty(2, 3, I32(10)),
                               ElementProperty(4, 5, F32(0.75f)),
                               ElementProperty(16, 17, BuildObjectArray(StockItems()))})};
    // The trailer word and the byte after the array are set to values other than zero, so that an
    // export which dropped them could not pass by writing zeros back.
    stock.elements[1].trailer = 7;
    stock.trailing = Hex("EE");
    TemplateLayout layout = HeroLayout();
    // Stock goes behind Health and so becomes property 1 of class 1. StockElement and InStock
    // below count on that place.
    layout.classes[1].properties.push_back({.name = "Stock",
                                            .type = "bTObjArray<class gCStockSlot>",
                                            .value = BuildObjectArray(stock)});
    return layout;
}

class Lossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, ImportOfAnUneditedExportGivesBackTheVeryBytes) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    GetParam().change(layout);
    const std::string path = WriteTemplate(dir, "in.tple", layout);
    const std::string json = (dir / "in.json").string(), out = (dir / "out.tple").string();
    // tple gets an empty data folder of the test's own, so the enum lists of the machine that runs
    // the test cannot change a text in the JSON.
    std::filesystem::create_directories(dir / "data");
    const std::vector<std::string> data{"--data-dir", (dir / "data").string()};

    // The option stands before the command word, so each argument list starts from data and has
    // the command appended.
    std::vector<std::string> arguments = data;
    arguments.insert(arguments.end(), {"export", path, "-o", json});
    const RunResult exported = RunTple(arguments);
    ASSERT_EQ(exported.status, 0) << exported.err;
    arguments = data;
    arguments.insert(arguments.end(), {"import", json, "-o", out});
    const RunResult imported = RunTple(arguments);

    ASSERT_EQ(imported.status, 0) << imported.err;
    // Whole files are compared, so a difference in a field that no listing shows still fails the
    // case.
    EXPECT_EQ(ReadFile(out), ReadFile(path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, Lossless,
    ::testing::Values(LosslessCase{"Plain", [](TemplateLayout&) {}},
                      LosslessCase{
                          "FixedFieldsWordsAndBytesAfterTheStrings",
                          [](TemplateLayout& t) {
                              // None of these fields follows from the rest of the file. The JSON
                              // has to carry each one, or the import would have no way to give it
                              // back.
                              t.headerWord = 9;
                              t.sectionByte = 0xFE;
                              t.trailing = Hex("00 FF 10");
                              t.classes[0].properties[2].word = 7;
                              t.classes[1].properties[0].word = 0xFFFF;
                          },
                      },
                      LosslessCase{"OpaqueRuns",
                                   [](TemplateLayout& t) {
                                       t.run0 = Bytes(16, '\x11');
                                       t.run1[3] = '\x80';
                                       t.run2[61] = '\xFF';
                                       // Index 20 is the last byte of a lead-in of 21 bytes, so a
                                       // copy that stops one short shows here.
                                       t.classes[0].leadIn[20] = '\x01';
                                       t.classes[1].tail = Hex("DE AD C0 DE 00");
                                       t.finalRun = "between";
                                   }},
                      LosslessCase{"EveryByteInStrings",
                                   [](TemplateLayout& t) {
                                       Bytes all;
                                       // The counter is an int because an unsigned char would wrap
                                       // from 255 to 0 and the loop would not end. The string then
                                       // holds the zero byte, control characters and the bytes to
                                       // which Windows-1252 gives no character, all of which JSON
                                       // text has to bring back.
                                       for (int b = 0; b < 256; ++b)
                                           all += static_cast<char>(b);
                                       // Replaces the extra strings. Quotes and backslashes need
                                       // escaping in JSON, and the empty string must keep its
                                       // place, since strings are referred to by index.
                                       t.strings = {all, "\"quoted\" \\", ""};
                                   }},
                      LosslessCase{"DamagedLookingValues",
                                   [](TemplateLayout& t) {
                                       // One byte where an int takes four: no number can be read
                                       // from it, so only the hex can bring the value back. The
                                       // same holds for the empty float and the cut enum below.
                                       t.classes[0].properties[0].value = Hex("01"); // short int
                                       t.classes[0].properties[1].value = Bytes();   // empty float
                                       t.classes[0].properties[4].value =
                                           Hex("C9 00 02"); // short enum
                                       // Takes the place of whatever properties class 2 had,
                                       // leaving an object array as its only one.
                                       t.classes[2].properties = {
                                           {.name = "Arr",
                                            .type = "bTObjArray<class gCItem>",
                                            .value = OneElementArray()}};
                                   }},
                      LosslessCase{"NoClasses", [](TemplateLayout& t) { t.classes.clear(); }},
                      // The reader shows an empty name or type for them; nothing to refuse.
                      LosslessCase{"PropertyIndicesPastTheStrings",
                                   [](TemplateLayout& t) {
                                       // The JSON has to keep the index itself. With no string at
                                       // 1000 to name, the number could not be found again from
                                       // the empty name. 0xFFFF is the highest value a 16-bit
                                       // index can take.
                                       t.classes[0].properties[0].nameIndex = 1000;
                                       t.classes[0].properties[0].typeIndex = 1001;
                                       t.classes[0].properties[3].typeIndex = 0xFFFF;
                                       t.classes[1].properties[0].nameIndex = 0xFFFF;
                                   }},
                      // Villain's content is 39 bytes: lead-in, count, one int.
                      LosslessCase{"BlockSizesShorterThanTheContent",
                                   [](TemplateLayout& t) {
                                       // The stored size must be exported as it stands. One
                                       // computed from the content would be 39 and would change
                                       // the file. The 0 in class 2 covers a size that leaves no
                                       // room for any content.
                                       t.classes[1].blockSizeField = 30;
                                       t.classes[2].blockSizeField = 0;
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Object arrays with arrays in their elements and what the editor would write otherwise.
INSTANTIATE_TEST_SUITE_P(Arrays, Lossless,
                         ::testing::Values(LosslessCase{
                             "ObjectArraysInsideElements",
                             [](TemplateLayout& t) { t = WithStock(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One edit of an exported JSON and its outcome. Exactly one of check and message is used: a null
// check means the import must fail with message in its error text, and otherwise message is null
// and is not read.
struct JsonEdit {
    const char* name;
    std::function<void(Json&)> edit;
    std::function<void(const TemplateDocument&)> check; // null: refused
    const char* message;                                // for a refusal
    friend void PrintTo(const JsonEdit& c, std::ostream* os) { *os << c.name; }
};

// Exports layout with tple, edits the JSON, imports it with tple and checks the outcome.
void ExportEditImport(const TemplateLayout& layout, const JsonEdit& edit) {
    // The export goes to standard output and is parsed in memory, so only the edited JSON reaches
    // the folder. The ASSERT macros return from this function alone, which is enough because each
    // caller does nothing after it.
    TempDir dir;
    const std::string path = WriteTemplate(dir, "in.tple", layout);
    std::filesystem::create_directories(dir / "data");
    const std::vector<std::string> data{"--data-dir", (dir / "data").string()};
    std::vector<std::string> arguments = data;
    arguments.insert(arguments.end(), {"export", path});
    const RunResult exported = RunTple(arguments);
    ASSERT_EQ(exported.status, 0) << exported.err;
    Json json = Json::parse(exported.out);
    edit.edit(json);
    // nlohmann::json keeps the keys of an object sorted, so they are written in alphabetical order
    // whatever order tple used. The import therefore must not depend on the order of fields.
    WriteFile(dir / "edited.json", json.dump(1));
    const std::string out = (dir / "out.tple").string();

    arguments = data;
    arguments.insert(arguments.end(), {"import", (dir / "edited.json").string(), "-o", out});
    const RunResult run = RunTple(arguments);

    if (edit.check) {
        ASSERT_EQ(run.status, 0) << run.err;
        edit.check(ReadBack(out)); // reads completely: sizes followed the values
    } else {
        // Status 1 is a refusal of the content; a wrong command line gives 2. The output must not
        // exist afterwards, not even in part.
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.err, HasSubstr(edit.message));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

class ImportEdits : public ::testing::TestWithParam<JsonEdit> {};

TEST_P(ImportEdits, TakesChangedTextOrHexAndNamesThePathOfEveryError) {
    ExportEditImport(HeroLayout(), GetParam());
}

// Returns a reference into the document, so assigning through it edits the JSON in place.
// Assigning to a key that is not there adds it, which the cases with unknown fields make use of.
Json& Property(Json& json, int c, int p) {
    return json["classes"][c]["properties"][p];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportEdits,
    ::testing::Values(
        JsonEdit{"TextEnteredAsTheGridWould", [](Json& j) { Property(j, 0, 0)["text"] = "$10"; },
                 [](const TemplateDocument& d) {
                     // A dollar sign marks hexadecimal, so "$10" is stored as 16 and not as 10.
                     EXPECT_EQ(d.ClassProperties.Item(0, 0).Data(), I32(16));
                 },
                 nullptr},
        JsonEdit{"HexTakenAsTheNewBytesAlsoOfAnotherLength",
                 [](Json& j) { Property(j, 1, 0)["hex"] = "0100000000"; },
                 [](const TemplateDocument& d) {
                     // Five bytes replace the four of an int. The file must still read completely
                     // afterwards, so the sizes around the value have to grow by one; the check of
                     // Hero's property 5 shows that another class was left alone.
                     EXPECT_EQ(d.ClassProperties.Item(1, 0).Data(), Hex("01 00 00 00 00"));
                     EXPECT_EQ(d.ClassProperties.Item(0, 5).Data(), U32(7));
                 },
                 nullptr},
        JsonEdit{"BothChangedAndAgreeing",
                 [](Json& j) {
                     // Both spell the same float. Read lowest byte first, the hex is 0x40200000:
                     // exponent field 128 gives a factor of 2 and the fraction is 0.25, so the
                     // value is 1.25 * 2 = 2.5. Changing both is accepted only because they agree.
                     Property(j, 0, 1)["hex"] = "00002040";
                     Property(j, 0, 1)["text"] = "2.5";
                 },
                 [](const TemplateDocument& d) {
                     EXPECT_EQ(d.ClassProperties.Item(0, 1).Data(), F32(2.5f));
                 },
                 nullptr},
        JsonEdit{"StringsTakenByIndex", [](Json& j) { j["strings"][0] = "Lady \xC3\xA9"; },
                 [](const TemplateDocument& d) { EXPECT_EQ(d.StringTable[0], "Lady \xE9"); },
                 nullptr},
        JsonEdit{"BothChangedAndDisagreeing",
                 [](Json& j) {
                     // The hex says 1 and the text says 2, while the exported value was 42.
                     // Neither equals the old value, so the import cannot pick the one that was
                     // edited and has to refuse.
                     Property(j, 0, 0)["hex"] = "01000000";
                     Property(j, 0, 0)["text"] = "2";
                 },
                 nullptr,
                 "$.classes[0].properties[0].text: the text and the hex were both changed and "
                 "disagree (the hex shows as \"1\")"},
        JsonEdit{"BadText", [](Json& j) { Property(j, 0, 0)["text"] = "abc"; }, nullptr,
                 "$.classes[0].properties[0].text: 'abc' is not a valid integer value"},
        JsonEdit{"TextOfATypeThatTakesNone", [](Json& j) { Property(j, 0, 2)["text"] = "x"; },
                 nullptr, "$.classes[0].properties[2].text: type \"bCString\" takes no typed text"},
        JsonEdit{"BadHex", [](Json& j) { Property(j, 0, 3)["hex"] = "0x"; }, nullptr,
                 "$.classes[0].properties[3].hex: 'x' is no hex digit"},
        JsonEdit{"MissingField", [](Json& j) { j["classes"][1].erase("leadWord"); }, nullptr,
                 "$.classes[1]: the field \"leadWord\" is missing"},
        JsonEdit{"WrongKind", [](Json& j) { j["classes"][0]["nameIndex"] = "one"; }, nullptr,
                 "$.classes[0].nameIndex: expected a whole number"},
        JsonEdit{"OutOfRange", [](Json& j) { Property(j, 0, 0)["typeIndex"] = 70000; }, nullptr,
                 "$.classes[0].properties[0].typeIndex: 70000 is not from 0 to 65535"},
        JsonEdit{"LeadInOfAnotherLength", [](Json& j) { j["classes"][2]["leadIn"] = "00"; },
                 nullptr, "$.classes[2].leadIn: 1 bytes where a template has 21"},
        JsonEdit{"BadHeaderReference", [](Json& j) { j["guid1"] = "{1234}"; }, nullptr,
                 "$.guid1: '{1234}' is not a header reference"},
        JsonEdit{"PropertyIndexBeyondTheStringsWithAnEmptyName",
                 [](Json& j) {
                     // The index may point past the strings as long as the name is empty, which is
                     // how the export shows such a property. The next case leaves "Health" in
                     // place and is refused.
                     Property(j, 1, 0)["nameIndex"] = 999;
                     Property(j, 1, 0)["name"] = "";
                 },
                 [](const TemplateDocument& d) {
                     EXPECT_EQ(d.ClassProperties.Item(1, 0).NameIndex(), 999);
                     EXPECT_EQ(d.ClassProperties.Item(1, 0).Data(), I32(100));
                 },
                 nullptr},
        JsonEdit{"PropertyIndexBeyondTheStringsWithAName",
                 [](Json& j) { Property(j, 1, 0)["nameIndex"] = 999; }, nullptr,
                 "$.classes[1].properties[0].name: \"Health\" is not string 999"},
        JsonEdit{"TextOfAPropertyWithoutAType",
                 [](Json& j) {
                     // Name and type are treated alike, so the empty type makes the index
                     // acceptable. What remains to refuse is the text, since without a type
                     // nothing says how "5" becomes bytes.
                     Property(j, 0, 0)["typeIndex"] = 999;
                     Property(j, 0, 0)["type"] = "";
                     Property(j, 0, 0)["text"] = "5";
                 },
                 nullptr,
                 "$.classes[0].properties[0].text: typeIndex 999 is past the string table, so "
                 "the property has no type and takes no typed text; change its hex"},
        JsonEdit{"BoolTextOtherThanTrueOrFalse",
                 [](Json& j) { Property(j, 0, 3)["text"] = "False"; }, nullptr,
                 "$.classes[0].properties[3].text: 'False' is not a valid bool value: write true "
                 "or false"},
        JsonEdit{"BoolTextFalse", [](Json& j) { Property(j, 0, 3)["text"] = "false"; },
                 [](const TemplateDocument& d) {
                     EXPECT_EQ(d.ClassProperties.Item(0, 3).Data(), U8(0));
                 },
                 nullptr},
        JsonEdit{"UnknownKeyInAProperty", [](Json& j) { Property(j, 0, 0)["value"] = "50"; },
                 nullptr,
                 "$.classes[0].properties[0].value: no such field in a property (its fields are "
                 "name, type, nameIndex, typeIndex, word, and hex, text, sum or, for an object "
                 "array, activeFlag, elements, afterElements)"},
        JsonEdit{"KeyOfAnotherLetterCase",
                 [](Json& j) {
                     // The right key is removed as well, so the edit looks like a slip in letter
                     // case. The import has to stop at the unknown "Text" and must not go on as if
                     // the optional text were merely absent.
                     Property(j, 0, 0)["Text"] = "50";
                     Property(j, 0, 0).erase("text");
                 },
                 nullptr,
                 "$.classes[0].properties[0].Text: no such field in a property (letter case "
                 "counts: the field is \"text\")"},
        JsonEdit{"ClassNameIndexBeyondTheStrings",
                 [](Json& j) { j["classes"][0]["nameIndex"] = 500; }, nullptr,
                 "$.classes[0].nameIndex: there is no string 500"}),
    [](const auto& info) { return std::string(info.param.name); });

// Property 1 of class 1 is the Stock that WithStock appends, so this fits only exports of that
// layout.
Json& StockElement(Json& json, int element) {
    return Property(json, 1, 1)["elements"][element];
}

// The value of element property p of element e of the Stock read back, and of its items.
Bytes InStock(const TemplateDocument& doc, std::size_t e, std::size_t p) {
    // at() throws for an index that is not there, so a lost element or property fails the test
    // instead of reading past the end. The result is copied into Bytes and does not depend on the
    // view, which ends with this function.
    const ObjectArrayView stock = DecodeObjectArrayView(doc.ClassProperties.Item(1, 1).Data());
    return Bytes(stock.Elements.at(e).Properties.at(p).Value());
}
Bytes InItems(const TemplateDocument& doc, std::size_t i) {
    // Property 3 of element 1 is the inner Stock. Its bytes stay in a named variable while items
    // is in use, in case the view refers to them instead of holding copies.
    const Bytes value = InStock(doc, 1, 3);
    const ObjectArrayView items = DecodeObjectArrayView(value);
    return Bytes(items.Elements.at(i).Properties.at(0).Value());
}

class ImportElementEdits : public ::testing::TestWithParam<JsonEdit> {};

TEST_P(ImportElementEdits, TakesAnElementsTextOrHexAsAPropertys) {
    ExportEditImport(WithStock(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportElementEdits,
    ::testing::Values(
        JsonEdit{"ElementText",
                 [](Json& j) { StockElement(j, 1)["properties"][2]["text"] = "0.5"; },
                 [](const TemplateDocument& d) {
                     // The edited Speed was 0.75. The 12.5 of the other element shows that the
                     // edit went to element 1 alone.
                     EXPECT_EQ(InStock(d, 1, 2), F32(0.5f));
                     EXPECT_EQ(InStock(d, 0, 2), F32(12.5f));
                 },
                 nullptr},
        JsonEdit{"NestedElementText",
                 [](Json& j) {
                     // The path runs through the second slot, its inner Stock, the second item and
                     // that item's Count, which changes from 1 to 7. The first item has to keep
                     // its 3.
                     StockElement(j, 1)["properties"][3]["elements"][1]["properties"][0]["text"] =
                         "7";
                 },
                 [](const TemplateDocument& d) {
                     EXPECT_EQ(InItems(d, 1), I32(7));
                     EXPECT_EQ(InItems(d, 0), I32(3));
                 },
                 nullptr},
        JsonEdit{"ElementHexOfAnotherLength",
                 [](Json& j) { StockElement(j, 0)["properties"][1]["hex"] = "0500"; },
                 [](const TemplateDocument& d) {
                     // Two bytes stand where the int had four, so what follows moves forward by
                     // two. The 7 found in the next element's trailer shows that the array still
                     // decodes in step behind the shortened value.
                     EXPECT_EQ(InStock(d, 0, 1), Hex("05 00"));
                     EXPECT_EQ(d.ClassProperties.Item(1, 0).Data(), I32(100));
                     EXPECT_EQ(DecodeObjectArrayView(d.ClassProperties.Item(1, 1).Data())
                                   .Elements.at(1)
                                   .TrailerWord(),
                               7);
                 },
                 nullptr},
        JsonEdit{"ElementTextOfAStringReference",
                 [](Json& j) { StockElement(j, 0)["properties"][0]["text"] = "Villain"; }, nullptr,
                 "$.classes[1].properties[1].elements[0].properties[0].text: type \"bCString\" "
                 "takes no typed text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportCommand, RefusesAFileWhoseStringSectionLiesInsideTheClasses) {
    // Such a file reads, but no template written from its parts could be the same again: it
    // is refused as every command that writes refuses it.
    TempDir dir;
    // InnerSectionLayout fills in both numbers through references. They go into the expected
    // message, so it must be called before that text is put together.
    std::int64_t offset = 0, classesEnd = 0;
    const std::string path =
        WriteTemplate(dir, "inner.tple", InnerSectionLayout(offset, classesEnd));
    const std::string out = (dir / "out.json").string();
    const RunResult run = RunTple({"export", path, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              path + ": Cannot save: the string section at offset " + std::to_string(offset) +
                  " lies inside the classes, which end at offset " + std::to_string(classesEnd) +
                  "; written back, the header would point into them instead of at "
                  "the strings\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ImportCommand, BadJsonIsRefusedInOurOwnWordsAndNothingWritten) {
    TempDir dir;
    WriteFile(dir / "bad.json", "{\"tpleExport\": 1,\n  \"strings\": [\"a\"\n  \"b\"]}");
    const std::string out = (dir / "out.tple").string();
    const std::string json = (dir / "bad.json").string();
    const RunResult run = RunTple({"import", json, "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, json + ": line 3, column 3: expected ',' or ']'\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    RunOptions input;
    // The text is 18 characters long and ends after a comma and a space. The error therefore
    // stands at column 19, one past the last character, where the next key was expected.
    input.input = "{\"tpleExport\": 1, ";
    const RunResult early = RunTple({"import", "-", "-o", out}, input);
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(early.err, "standard input: line 1, column 19: the text ends early: expected a key "
                         "in double quotes\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// What is no export is told apart from a damaged one: a byte-order mark first, or a listing of
// tple dump --json.
TEST(ImportCommand, NamesAByteOrderMarkAndAListingOfDump) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "in.tple", HeroLayout());
    const std::string out = (dir / "out.tple").string();
    const RunResult exported = RunTple({"export", path});
    const RunResult dumped = RunTple({"dump", "--json", path});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    // The three bytes of the mark go in front of a valid export, so nothing but the mark can be
    // the reason for the refusal.
    WriteFile(dir / "marked.json", "\xEF\xBB\xBF" + exported.out);
    WriteFile(dir / "dump.json", dumped.out);
    const std::string marked = (dir / "marked.json").string(), dump = (dir / "dump.json").string();

    const RunResult markRun = RunTple({"import", marked, "-o", out});
    EXPECT_EQ(markRun.status, 1);
    EXPECT_EQ(markRun.err, marked + ": line 1, column 1: the text begins with a UTF-8 byte-order "
                                    "mark (EF BB BF), which JSON does not take: save it without "
                                    "one\n");
    const RunResult dumpRun = RunTple({"import", dump, "-o", out});
    EXPECT_EQ(dumpRun.status, 1);
    // The "$" is the root of the document: the listing is well-formed JSON, so the complaint is
    // about the whole of it and has no line or column.
    EXPECT_EQ(dumpRun.err, dump + ": $: this is a listing by tple dump --json, not an export: tple "
                                  "import takes the JSON that tple export FILE writes\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Text a template cannot hold is refused with its path, and the file it would have replaced
// stays as it was.
TEST(ImportCommand, RefusesWhatWindows1252CannotHoldAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "in.tple", HeroLayout());
    const RunResult exported = RunTple({"export", path});
    ASSERT_EQ(exported.status, 0) << exported.err;
    Json json = Json::parse(exported.out);
    json["strings"][3] =
        "\xC5\xBB\xC3\xB3\xC5\x82w"; // a Polish word, two letters of no single byte
    WriteFile(dir / "edited.json", json.dump(1));
    const std::string edited = (dir / "edited.json").string();

    // The output is the very template the JSON came from, so a program that opened it before
    // checking the strings would already have emptied it.
    const RunResult run = RunTple({"import", edited, "-o", path});
    EXPECT_EQ(run.status, 1);
    // Positions count from 1, and the first character that does not fit is the one reported. The
    // second letter exists in Windows-1252; the third does not, but the import has stopped before
    // it.
    EXPECT_EQ(run.err, edited + ": $.strings[3]: '\xC5\xBB' (U+017B) at position 1 cannot be "
                                "stored: a template holds Windows-1252 characters only\n");
    // Compared with a fresh build of the layout and not with an earlier reading, so the expected
    // bytes do not come from the file under test.
    EXPECT_EQ(ReadFile(path), BuildTemplate(HeroLayout()));

    // From standard input, an unedited export comes back whole.
    const std::string out = (dir / "out.tple").string();
    RunOptions input;
    input.input = exported.out;
    const RunResult piped = RunTple({"import", "-", "-o", out}, input);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ReadFile(out), ReadFile(path));
}

// The locale fixture of the listing tests, for the JSON's own suite.
class CommaLocaleJson : public CommaLocale {};

// The JSON is the same text under every locale, and each locale imports the other's files.
TEST_F(CommaLocaleJson, ExportAndImportTakeAFullStopUnderAnyLocale) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "in.tple", HeroLayout());
    const RunResult local = RunTple({"export", path}, Options());
    const RunResult plain = RunTple({"export", path});
    ASSERT_EQ(local.status, 0) << local.err;
    // The locale is really in force: a listing shows its comma.
    ASSERT_THAT(RunTple({"dump", "--class", "Hero", path}, Options()).out, HasSubstr("\t1,5\n"));
    // Both exports are of the same file, so a decimal comma or a grouped number from the locale
    // would show as a difference.
    EXPECT_EQ(local.out, plain.out);
    EXPECT_EQ(Json::parse(local.out)["classes"][0]["properties"][1]["text"], "1.5");

    Json json = Json::parse(plain.out);
    json["classes"][0]["properties"][1]["text"] = "2.5";
    WriteFile(dir / "edited.json", json.dump(1));
    const std::string out = (dir / "out.tple").string();
    // The import runs under the comma locale as well. A conversion that follows the locale would
    // stop at the full stop in "2.5" and read 2.
    const RunResult imported =
        RunTple({"import", (dir / "edited.json").string(), "-o", out}, Options());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(ReadBack(out).ClassProperties.Item(0, 1).Data(), F32(2.5f));

    const std::string back = (dir / "back.tple").string();
    WriteFile(dir / "local.json", local.out);
    // The other direction: exported under the comma locale, imported without it.
    ASSERT_EQ(RunTple({"import", (dir / "local.json").string(), "-o", back}).status, 0);
    EXPECT_EQ(ReadFile(back), ReadFile(path));
}

TEST(ExportCommand, EnumTextsComeFromTheListsOfTheDataFolder) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    // Mood becomes property 1 of Villain, behind Health, with the value 3 in its last four bytes,
    // lowest byte first. The third class gets it as property 0 with the value 2.
    layout.classes[1].properties.push_back(
        {.name = "Mood", .type = MoodType, .value = Hex("C9 00 03 00 00 00")});
    layout.classes[2].properties.push_back(
        {.name = "Mood", .type = MoodType, .value = Hex("C9 00 02 00 00 00")});
    // The list must be in the folder before tple runs. A line pairs a number with its name, and
    // the export shows the whole pair, so 3 becomes "3=Angry".
    WriteEnumList(dir / "data", "Mood", "2=Calm\n3=Angry\n");
    const RunResult run = RunTple(
        {"--data-dir", (dir / "data").string(), "export", WriteTemplate(dir, "in.tple", layout)});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json json = Json::parse(run.out);
    // Hero already has an enum of this type as property 4, so its text comes from the same list as
    // those of the two added properties.
    EXPECT_EQ(json["classes"][0]["properties"][4]["text"], "2=Calm");
    EXPECT_EQ(json["classes"][1]["properties"][1]["text"], "3=Angry");
    EXPECT_EQ(json["classes"][2]["properties"][0]["text"], "2=Calm");
}

TEST(ExportCommand, WritesToStandardOutputAndRefusesAPartlyReadFile) {
    TempDir dir;
    const RunResult good = RunTple({"export", WriteTemplate(dir, "in.tple", HeroLayout())});
    ASSERT_EQ(good.status, 0) << good.err;
    const Json json = Json::parse(good.out);
    // The template keeps the accented letter as one Windows-1252 byte, E9. JSON is UTF-8, where
    // the same letter takes the two bytes C3 A9.
    EXPECT_EQ(json["classes"][0]["properties"][2]["text"], "Sir \t\\ caf\xC3\xA9");
    // Bytes are written in file order, lowest first: 2A is 2 * 16 + 10 = 42, the value of Count.
    EXPECT_EQ(json["classes"][0]["properties"][0]["hex"], "2A000000");
    EXPECT_EQ(json["classes"][1]["leadWord"], 7);

    TemplateLayout stopped = HeroLayout();
    // A wrong end marker in the first class stops the read there, so the classes behind it are not
    // known.
    stopped.classes[0].endMarker = 1;
    const RunResult refused = RunTple({"export", WriteTemplate(dir, "bad.tple", stopped)});
    EXPECT_EQ(refused.status, 1);
    // The refusal has to come before the first byte of output, or a program reading from the pipe
    // would be left with half an export.
    EXPECT_EQ(refused.out, "");
    EXPECT_THAT(refused.err, HasSubstr("Damaged template: the read stopped"));
}

} // namespace
} // namespace brenvik::testing

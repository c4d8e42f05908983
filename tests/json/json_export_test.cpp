/*
 * Checks that a template exported to JSON imports to the same bytes, and that an import which must
 * fail does so in exact words. The usual path is a layout made into a document by ReadLayout,
 * turned into text by Export, perhaps edited, then given to ImportTemplate, whose bytes are
 * compared with BuildTemplate of the layout expected. Two tables of cases go through RefusalOf
 * instead, which turns the outcome into a string. The ReadAhead tests share one large template,
 * made once for the suite, and import it with both kinds of source.
 */
#include "json/json_export.h"
#include "test_documents.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "template_generator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using Json = nlohmann::json;

// A layout that uses the fields the document does not keep.
TemplateLayout Unusual() {
    TemplateLayout layout = HeroLayout();
    layout.headerWord = 3;
    layout.sectionByte = 9;
    layout.trailing = "after";
    layout.classes[0].properties[2].word = 31;
    // Comes out in the JSON as hex under "beforeStrings": the five characters f, i, n, a, l are 66
    // 69 6E 61 6C.
    layout.finalRun = "final";
    return layout;
}

// Joins the pieces the exporter hands to its sink into one text. The count is added to and not
// reset, so a caller that passes pieces must set it to zero first.
std::string Export(const TemplateDocument& doc, std::size_t* pieces = nullptr) {
    std::string json;
    ExportTemplate(doc, NoDataSettings(), [&](std::string_view piece) {
        json += piece;
        if (pieces != nullptr) ++*pieces;
    });
    return json;
}

// The byte comparison shows that nothing is lost on the way through JSON. The lookups after it
// show that the unusual values stand in the text under their own keys, so that a user can see and
// edit them.
TEST(JsonExport, AnUneditedExportImportsToTheVeryBytesOfTheFile) {
    const TemplateLayout layout = Unusual();
    const std::string json = Export(ReadLayout(layout));
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(layout));

    const Json parsed = Json::parse(json);
    EXPECT_EQ(parsed["headerWord"], 3);
    EXPECT_EQ(parsed["sectionByte"], 9);
    EXPECT_EQ(parsed["classes"][0]["properties"][1]["text"], "1.5");
    // Index 2 is the one property whose word Unusual changed, so 31 here shows that the word is
    // written for each property by itself.
    EXPECT_EQ(parsed["classes"][0]["properties"][2]["word"], 31);
    EXPECT_EQ(parsed["beforeStrings"], "66696E616C");
}

// Only "text" is changed. The "hex" beside it still holds the old value, 2A000000 for 42, so the
// import has to see that the text was edited and build the new value, 50, from it by the
// property's type.
TEST(JsonExport, AChangedTextIsEnteredAsTheGridWould) {
    const TemplateLayout layout = HeroLayout();
    Json json = Json::parse(Export(ReadLayout(layout)));
    json["classes"][0]["properties"][0]["text"] = "50";

    TemplateLayout expected = layout;
    expected.classes[0].properties[0].value = I32(50);
    EXPECT_EQ(ImportTemplate(json.dump(), NoDataSettings()), BuildTemplate(expected));

    // Overwrites the 50 set above. The refusal must name the field by its path in the JSON, with
    // both indices counted from zero, and quote the text that was given.
    json["classes"][0]["properties"][0]["text"] = "fifty";
    try {
        (void)ImportTemplate(json.dump(), NoDataSettings());
        // FAIL ends the test here. Without it an import that took "fifty" would leave the try
        // block quietly and the test would pass.
        FAIL() << "imported";
    } catch (const Refusal& refusal) {
        // Made into a std::string so that the characters are compared; two plain char pointers
        // would be compared by address.
        EXPECT_EQ(std::string(refusal.what()),
                  "$.classes[0].properties[0].text: 'fifty' is not a valid integer value");
    }
}

// A large export reaches the sink in several pieces that together are the document.
TEST(JsonExport, StreamsALargeTemplateInPieces) {
    TemplateLayout layout;
    // All the properties share one name and one type, so the string table stays tiny and the size
    // of the export comes from its 3000 property records.
    ClassLayout wide{.name = "Wide"};
    for (int j = 0; j < 3000; ++j)
        wide.properties.push_back({.name = "P", .type = "int", .value = I32(j)});
    layout.classes = {wide};
    std::size_t pieces = 0;
    const std::string json = Export(ReadLayout(layout), &pieces);
    // One piece would mean that the whole text was gathered before the sink saw it. The exact
    // number is left open, since it depends on how large the exporter makes its pieces.
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(Json::parse(json)["classes"][0]["properties"].size(), 3000u);
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(layout));
}

// The message of the refusal of json, or "imported".
std::string RefusalOf(const std::string& json) {
    // Another kind of exception passes through and fails the test that called.
    try {
        (void)ImportTemplate(json, NoDataSettings());
    } catch (const Refusal& refusal) {
        return refusal.what();
    } catch (const ConversionError& error) {
        // The prefix keeps this kind of error apart from a Refusal. The expected messages in the
        // tables do not carry it, so a conversion error that leaves the import unwrapped fails the
        // comparison even if its words are right.
        return std::string("ConversionError: ") + error.what();
    }
    return "imported";
}

// Replaces the first from in text (which must hold it) by to.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE records the failure but goes on, and replace with npos as its position would throw
    // std::out_of_range, so the text is then returned unchanged.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One row of the refusal table: a change to the exported text of HeroLayout, and the whole message
// the import must give for it.
struct Refused {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::function<std::string(const std::string&)> edit; // of the export's text
    const char* message;
    // GoogleTest finds this by argument-dependent lookup and prints the case by its name. Without
    // it a failure would show the raw bytes of the struct.
    friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
};

// Turns an edit of the parsed JSON into an edit of text. The library keeps object keys sorted, so
// the result has its fields in alphabetical order and not in the export's. It also keeps one value
// for a repeated key and throws when it dumps invalid UTF-8, so cases about duplicate keys, bad
// bytes or exact columns must edit the text itself with ReplaceFirst.
std::function<std::string(const std::string&)> Edited(std::function<void(Json&)> edit) {
    return [edit](const std::string& text) {
        Json json = Json::parse(text);
        edit(json);
        return json.dump(1);
    };
}

// Both indices count from zero. The operator[] of a non-const Json adds what it does not find, as
// null, so a wrong index here makes a new entry and does not fail.
Json& PropertyOf(Json& json, int c, int p) {
    return json["classes"][c]["properties"][p];
}

// Holds no state: each case exports a fresh HeroLayout, so no edit carries over to the next.
class ImportRefusal : public ::testing::TestWithParam<Refused> {};

// Hero's strings: 0 Sword, 1 Hero, 2 Count, 3 int, 4 Speed, 5 float, 6 Title, 7 bCString,
// 8 Alive, 9 bool, 10 Gold, 11 long, 12 Blob, 13 gCBlob, 14 Villain, 15 Health.
TEST_P(ImportRefusal, NamesWhereAndWhat) {
    const std::string json = GetParam().edit(Export(ReadLayout(HeroLayout())));
    EXPECT_EQ(RefusalOf(json), GetParam().message);
}

// Each row breaks one rule and gives the full message, so a change of wording in the import has to
// be made here too. The string numbers in the messages are those of the list above; with 16
// strings, 15 is the last valid index and 16 the first past the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefusal,
    ::testing::Values(
        // A property's index past the table is kept (see PropertyIndicesPastTheStrings...), but
        // the name or type shown beside it must be the empty one a reader shows.
        Refused{"NameIndexPastTheStringsWithItsOldName",
                Edited([](Json& j) { PropertyOf(j, 1, 0)["nameIndex"] = 16; }),
                "$.classes[1].properties[0].name: \"Health\" is not string 16: $.strings has 16 "
                "entries, so a reader shows an empty name for it; this field is for reading "
                "only: write \"\" here, or change \"nameIndex\" to use a string of the table"},
        Refused{"TypeIndexPastTheStringsWithItsOldType",
                Edited([](Json& j) { PropertyOf(j, 0, 3)["typeIndex"] = 900; }),
                "$.classes[0].properties[3].type: \"bool\" is not string 900: $.strings has 16 "
                "entries, so a reader shows an empty type for it; this field is for reading "
                "only: write \"\" here, or change \"typeIndex\" to use a string of the table"},
        Refused{"ClassNameIndexPastTheStrings",
                Edited([](Json& j) { j["classes"][1]["nameIndex"] = 65535; }),
                "$.classes[1].nameIndex: there is no string 65535: $.strings has 16 entries"},
        Refused{"ClassNameIndexPastTheStringsThatAPropertyUsesFirst", Edited([](Json& j) {
                    // A property may keep an index past the table if its name is shown as empty,
                    // so this use of 20 is allowed. The class uses the same index later and must
                    // still be refused: that a property was let through with it settles nothing
                    // for a class.
                    PropertyOf(j, 0, 0)["nameIndex"] = 20;
                    PropertyOf(j, 0, 0)["name"] = "";
                    j["classes"][1]["nameIndex"] = 20;
                    // With no name left to compare with the table, the index alone must bring the
                    // refusal.
                    j["classes"][1].erase("name");
                }),
                "$.classes[1].nameIndex: there is no string 20: $.strings has 16 entries"},
        // The first use of a removed string is named, wherever the strings stand.
        Refused{"StringRemovedWhileUsed", Edited([](Json& j) { j["strings"].erase(15); }),
                "$.classes[1].properties[0].name: \"Health\" is not string 15: $.strings has 15 "
                "entries, so a reader shows an empty name for it; this field is for reading "
                "only: write \"\" here, or change \"nameIndex\" to use a string of the table"},
        Refused{"StringRemovedWhileAClassUsesIt", Edited([](Json& j) {
                    // The higher index goes first. Erasing 14 first would move "Health" down to
                    // 14, and erasing 15 would then be out of range.
                    j["strings"].erase(15);
                    j["strings"].erase(14);
                    // The property still has index 15, now past the 14 strings left, and the empty
                    // name makes that acceptable. The refusal then falls on the class, whose index
                    // 14 is past the table as well.
                    PropertyOf(j, 1, 0)["name"] = "";
                }),
                "$.classes[1].nameIndex: there is no string 14: $.strings has 14 entries"},
        Refused{"StringRemovedFromTheMiddle", Edited([](Json& j) { j["strings"].erase(4); }),
                "$.classes[0].properties[1].name: \"Speed\" is not string 4 (\"float\"); this "
                "field is for reading only: change \"nameIndex\" to use another string"},
        Refused{"EditedName", Edited([](Json& j) { PropertyOf(j, 0, 4)["name"] = "Silver"; }),
                "$.classes[0].properties[4].name: \"Silver\" is not string 10 (\"Gold\"); this "
                "field is for reading only: change \"nameIndex\" to use another string"},
        Refused{"EditedType", Edited([](Json& j) { PropertyOf(j, 0, 0)["type"] = "long"; }),
                "$.classes[0].properties[0].type: \"long\" is not string 3 (\"int\"); this field "
                "is for reading only: change \"typeIndex\" to use another string"},
        Refused{"EditedClassName", Edited([](Json& j) { j["classes"][1]["name"] = "Rogue"; }),
                "$.classes[1].name: \"Rogue\" is not string 14 (\"Villain\"); this field is for "
                "reading only: change \"nameIndex\" to use another string"},
        Refused{"DuplicateKeyInAProperty",
                [](const std::string& t) {
                    // Changes the first property of the first class, since ReplaceFirst takes the
                    // first match. The two values differ, so taking either of them without a word
                    // would lose the other.
                    return ReplaceFirst(t, "\"word\": 30,", "\"word\": 30, \"word\": 31,");
                },
                "$.classes[0].properties[0].word: the key appears twice in its object (line 11, "
                "column 84)"},
        Refused{"DuplicateKeyAtTheTop",
                [](const std::string& t) {
                    // The position given is that of the second key. After two spaces of indent the
                    // first pair with its comma fills columns 3 to 18, a space is at 19, and the
                    // repeated key starts at 20.
                    return ReplaceFirst(t, "\"tpleExport\": 2,",
                                        "\"tpleExport\": 2, \"tpleExport\": 2,");
                },
                "$.tpleExport: the key appears twice in its object (line 2, column 20)"},
        Refused{"DuplicateKeyInAClass",
                [](const std::string& t) {
                    // The first "leadWord" of 7 in the text is that of the second class, which is
                    // why the path says classes[1].
                    return ReplaceFirst(t, "\"leadWord\": 7,", "\"leadWord\": 7, \"leadWord\": 8,");
                },
                "$.classes[1].leadWord: the key appears twice in its object (line 18, column "
                "57)"},
        Refused{"StringWindows1252CannotHold",
                Edited([](Json& j) { j["strings"][0] = "\xC5\xBB\xC3\xB3\xC5\x82w"; }),
                "$.strings[0]: '\xC5\xBB' (U+017B) at position 1 cannot be stored: a template "
                "holds Windows-1252 characters only"},
        Refused{"TextWindows1252CannotHold",
                Edited([](Json& j) { PropertyOf(j, 0, 0)["text"] = "4\xE2\x82\x82"; }),
                "$.classes[0].properties[0].text: '\xE2\x82\x82' (U+2082) at position 2 cannot "
                "be stored: a template holds Windows-1252 characters only"},
        Refused{"StringNotUtf8",
                [](const std::string& t) {
                    // The byte FF occurs nowhere in valid UTF-8. Positions count from 1 inside the
                    // string: S is 1, w is 2 and the bad byte is 3.
                    return ReplaceFirst(t, "\n    \"Sword\"", "\n    \"Sw\xFFord\"");
                },
                "$.strings[0]: byte 0xFF at position 3 is not UTF-8"},
        Refused{"AnEscapedControlByteIsKeptButAnOverlongFormIsNot",
                [](const std::string& t) {
                    // The escape is six characters of JSON but one character of the string, so the
                    // bad byte after it is at position 2. C0 AF is a two-byte form of the slash,
                    // which UTF-8 allows only as the single byte 2F.
                    return ReplaceFirst(t, "\n    \"Sword\"", "\n    \"\\u0001\xC0\xAF\"");
                },
                "$.strings[0]: byte 0xC0 at position 2 is not UTF-8"},
        // A field misspelt or of another form is refused, never passed over with its edit.
        Refused{"UnknownKeyInAProperty",
                Edited([](Json& j) { PropertyOf(j, 0, 0)["value"] = "50"; }),
                "$.classes[0].properties[0].value: no such field in a property (its fields are "
                "name, type, nameIndex, typeIndex, word, and hex, text, sum or, for an object "
                "array, activeFlag, elements, afterElements)"},
        Refused{"KeyInAnotherLetterCase", Edited([](Json& j) {
                    // Adding "Text" and removing "text" amounts to renaming the key. Since only
                    // the case differs from a known field, the message names that field and leaves
                    // out the full list.
                    PropertyOf(j, 0, 0)["Text"] = "50";
                    PropertyOf(j, 0, 0).erase("text");
                }),
                "$.classes[0].properties[0].Text: no such field in a property (letter case "
                "counts: the field is \"text\")"},
        Refused{"UnknownKeyInAClass", Edited([](Json& j) { j["classes"][1]["comment"] = 1; }),
                "$.classes[1].comment: no such field in a class (its fields are name, nameIndex, "
                "leadWord, leadIn, properties, tail, blockSize, contentSize)"},
        Refused{"UnknownKeyAtTheTop", Edited([](Json& j) {
                    // Capital letters sort before small ones, so "Strings" becomes the first key
                    // of the dumped text and is met before any class.
                    j["Strings"] = j["strings"];
                    j.erase("strings");
                }),
                "$.Strings: no such field in the export (letter case counts: the field is "
                "\"strings\")"},
        Refused{"ExportOfAnotherVersion",
                [](const std::string& t) {
                    // The unknown field stands right after the version. The message must be about
                    // the version, because a newer export may well have fields that this one does
                    // not know, and "no such field" would mislead the user.
                    return ReplaceFirst(t, "\"tpleExport\": 2,",
                                        "\"tpleExport\": 3, \"newField\": true,");
                },
                "$.tpleExport: this tple reads exports of versions 1 to 2"},
        Refused{"BlockSizeOfTheWrongKind",
                Edited([](Json& j) { j["classes"][0]["blockSize"] = "big"; }),
                "$.classes[0].blockSize: expected a whole number, found a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the syntax table. Here json is the whole text to import, not an edit of an export,
// and it ends at its first zero byte because it is a plain C string.
struct SyntaxCase {
    const char* name;
    const char* json;
    const char* message;
    friend void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }
};

class ImportSyntax : public ::testing::TestWithParam<SyntaxCase> {};

// In our own words, with line and column (in characters), never the parser's tags.
TEST_P(ImportSyntax, NamesLineAndColumn) {
    EXPECT_EQ(RefusalOf(GetParam().json), GetParam().message);
}

// Columns count from 1 and count characters, not bytes. In ColumnsCountCharacters the opening part
// fills columns 1 to 13 and the string with its quotes 14 to 17, so the semicolon is at 18;
// counted in bytes it would be at 20. When the text ends early the column is one past its end:
// EndsEarly has 18 characters and names column 19. A bad escape is placed at the letter after the
// backslash, a lone surrogate just after its four digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportSyntax,
    ::testing::Values(
        SyntaxCase{"MissingComma", "{\n  \"tpleExport\": 1\n  \"classes\": []\n}",
                   "line 3, column 3: expected ',' or '}'"},
        SyntaxCase{"MissingCommaInAnArray", "{\"strings\": [\"a\" \"b\"]}",
                   "line 1, column 18: expected ',' or ']'"},
        SyntaxCase{"ColumnsCountCharacters", "{\"strings\": [\"\xC3\xA9\xC3\xA9\"; 1]}",
                   "line 1, column 18: expected ',' or ']'"},
        SyntaxCase{"EndsEarly", "{\"tpleExport\": 1, ",
                   "line 1, column 19: the text ends early: expected a key in double quotes"},
        SyntaxCase{"EmptyText", "",
                   "line 1, column 1: the text ends early: expected '{' at the "
                   "start of the export"},
        SyntaxCase{"NotAnObject", "[1]",
                   "line 1, column 1: expected '{' at the start of the export"},
        SyntaxCase{"UnquotedKey", "{tpleExport: 1}",
                   "line 1, column 2: expected a key in double quotes"},
        SyntaxCase{"MissingColon", "{\"tpleExport\" 1}", "line 1, column 15: expected ':'"},
        SyntaxCase{"BadEscape", "{\"strings\": [\"a\\q\"]}",
                   "line 1, column 17: \\q is no escape of JSON"},
        SyntaxCase{"LoneSurrogate", "{\"strings\": [\"\\uDC00\"]}",
                   "line 1, column 21: a \\u escape of a lone low surrogate"},
        SyntaxCase{"RawLineEndInAString", "{\"strings\": [\"a\nb\"]}",
                   "line 1, column 16: a control character in a string must be written as an "
                   "escape"},
        SyntaxCase{"BadNumber", "{\"tpleExport\": -x}", "line 1, column 17: expected a digit"},
        SyntaxCase{"ByteOrderMark", "\xEF\xBB\xBF{\"tpleExport\": 1}",
                   "line 1, column 1: the text begins with a UTF-8 byte-order mark (EF BB BF), "
                   "which JSON does not take: save it without one"},
        SyntaxCase{"ByteOrderMarkCutShort", "\xEF\xBB{}",
                   "line 1, column 1: expected '{' at the start of the export"},
        // A "file" first is looked into, to tell a listing of tple from an export.
        SyntaxCase{"BadWordInAListingsField", "{\"file\": tru}",
                   "line 1, column 13: expected a value"},
        SyntaxCase{"DuplicateKeyInAListingsField", "{\"file\": {\"a\": 1, \"a\": 2}}",
                   "line 1, column 19: the key \"a\" appears twice in one object"},
        SyntaxCase{"UnknownFieldFirst", "{\"note\": tru}",
                   "$.note: no such field in the export (its fields are tpleExport, headerWord, "
                   "afterFixedFields, guid1, afterGuid1, guid2, afterGuid2, classes, "
                   "beforeStrings, sectionByte, strings, trailing)"},
        SyntaxCase{"FileFirstButNoListing", "{\"file\": \"x\", \"tpleExport\": 1}",
                   "$.file: no such field in the export (its fields are tpleExport, headerWord, "
                   "afterFixedFields, guid1, afterGuid1, guid2, afterGuid2, classes, "
                   "beforeStrings, sectionByte, strings, trailing)"},
        SyntaxCase{"ListingOfDump", "{\"file\": \"w.tple\", \"complete\": true, \"strings\": []}",
                   "$: this is a listing by tple dump --json, not an export: tple import takes "
                   "the JSON that tple export FILE writes"},
        SyntaxCase{"LineOfFind", "{\"file\": \"w.tple\", \"class\": \"Hero\"}",
                   "$: this is a line of tple find --json, not an export: tple import takes the "
                   "JSON that tple export FILE writes"},
        SyntaxCase{"TextAfterTheEnd", "{\"tpleExport\": 1}\n{}",
                   "line 2, column 1: more text after the end of the document"}),
    [](const auto& info) { return std::string(info.param.name); });

// A class whose block size is not the length of its content comes back as read; an edit of
// its content moves it by as much as the content moved, as a save would.
TEST(JsonExport, ABlockSizeThatDiffersFromTheContentIsKept) {
    // Three distances, so that the size is seen to be kept as a number and not fitted to the
    // content, whether it is nearly right or far off.
    for (const int shortBy : {1, 5, 40}) {
        TemplateLayout layout = HeroLayout();
        // Hero's content: lead-in, count, records; nothing beyond.
        const std::int32_t content = 21 + 4 + 6 * 10 + 4 + 4 + 2 + 1 + 4 + 2;
        // The content is 102 bytes: 21 of lead-in, 4 of count, 10 for each of six records, and
        // values of 4, 4, 2, 1, 4 and 2 bytes in the order of the properties. The stored sizes
        // tried are therefore 101, 97 and 62.
        layout.classes[0].blockSizeField = content - shortBy;
        const Bytes file = BuildTemplate(layout);
        const std::string json = Export(ReadLayout(layout));
        EXPECT_EQ(ImportTemplate(json, NoDataSettings()), file) << shortBy;

        Json edited = Json::parse(json);
        // The last property's value grows from two bytes to three, so the content grows by one and
        // the stored size must too: 101 becomes 102 while the true content is 103. The gap between
        // them stays as it was.
        edited["classes"][0]["properties"][5]["hex"] = "010203";
        const TemplateDocument back = [&] {
            TemplateLayout expected = layout;
            expected.classes[0].properties[5].value = Hex("01 02 03");
            expected.classes[0].blockSizeField = content - shortBy + 1;
            EXPECT_EQ(ImportTemplate(edited.dump(), NoDataSettings()), BuildTemplate(expected));
            return ReadLayout(expected);
        }();
        // Reads the size back from the rebuilt file, to show that the reader reports the number
        // stored there and not one it worked out from the content.
        EXPECT_EQ(back.ClassHeaders[0].BlockSize, content - shortBy + 1);
    }
}

// An export made before block sizes were written has none: they follow the content.
TEST(JsonExport, AnExportWithoutBlockSizesImportsWithComputedOnes) {
    TemplateLayout layout = HeroLayout();
    layout.classes[1].blockSizeField = 3;
    Json json = Json::parse(Export(ReadLayout(layout)));
    // Makes sure that the odd size did reach the export. Otherwise removing the key below would
    // prove nothing.
    ASSERT_EQ(json["classes"][1]["blockSize"], 3);
    json["classes"][1].erase("blockSize");
    json["classes"][1].erase("contentSize");
    // Compared with a plain HeroLayout and not with layout: once both size fields are gone,
    // nothing in the JSON can bring the 3 back, and the size is computed.
    EXPECT_EQ(ImportTemplate(json.dump(), NoDataSettings()), BuildTemplate(HeroLayout()));
}

// The JSON takes a full stop whatever the separator the listings use.
TEST(JsonExport, NumbersTakeAFullStopWhateverTheSeparator) {
    ValueSettings comma = NoDataSettings();
    comma.DecimalSeparator = ',';
    std::string json;
    ExportTemplate(ReadLayout(HeroLayout()), comma, [&](std::string_view piece) { json += piece; });
    // The whole text is compared, so the separator setting may not show anywhere in the export,
    // not only in this one number.
    EXPECT_EQ(json, Export(ReadLayout(HeroLayout())));
    EXPECT_EQ(Json::parse(json)["classes"][0]["properties"][1]["text"], "1.5");

    Json edited = Json::parse(json);
    edited["classes"][0]["properties"][1]["text"] = "2.25";
    TemplateLayout expected = HeroLayout();
    // A float holds 2.25 exactly, so the expected bytes do not depend on rounding.
    expected.classes[0].properties[1].value = F32(2.25f);
    EXPECT_EQ(ImportTemplate(edited.dump(), comma), BuildTemplate(expected));
    edited["classes"][0]["properties"][1]["text"] = "2,25";
    EXPECT_EQ(RefusalOf(edited.dump()),
              "$.classes[0].properties[1].text: '2,25' is not a valid floating point value");
}

// Fields may come in any order: the strings first, a class's tail before its properties.
TEST(JsonExport, FieldsAreTakenInAnyOrder) {
    // The text is put together by hand because a Json object would sort its keys again. The
    // strings come first and the classes last, with the version somewhere between, so the import
    // can rely on no field having come before another.
    const Json json = Json::parse(Export(ReadLayout(HeroLayout())));
    std::string text = "{\"strings\": " + json["strings"].dump();
    for (const auto& [key, value] : json.items())
        if (key != "strings" && key != "classes") text += ", \"" + key + "\": " + value.dump();
    text += ", \"classes\": [";
    for (std::size_t i = 0; i < json["classes"].size(); ++i) {
        const Json& cls = json["classes"][i];
        // The tail and the properties come before the name, the indices and the sizes of their own
        // class, so the import has to hold them until the rest is known.
        text += std::string(i ? ", " : "") + "{\"tail\": " + cls["tail"].dump() +
                ", \"properties\": " + cls["properties"].dump();
        for (const auto& [key, value] : cls.items())
            if (key != "tail" && key != "properties") text += ", \"" + key + "\": " + value.dump();
        text += "}";
    }
    text += "]}";
    EXPECT_EQ(ImportTemplate(text, NoDataSettings()), BuildTemplate(HeroLayout()));
}

// Read a byte at a time, every token is split between reads somewhere.
TEST(JsonExport, ImportReadsTheTextInPiecesOfAnySize) {
    TemplateLayout layout = HeroLayout();
    // The byte E9 is one character in Windows-1252 but two bytes in UTF-8, and the quote,
    // backslash, tab and control byte all need an escape in JSON. Small reads therefore cut
    // through the middle of characters and escapes too.
    layout.strings = {"caf\xE9 \"\\\t\x01"};
    const std::string json = Export(ReadLayout(layout));
    // One byte cuts everywhere, three bytes cut at places that shift against the tokens, and 4096
    // is nearer to an ordinary read.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
        std::size_t taken = 0;
        Bytes bytes;
        ImportTemplate(
            [&](char* buffer, std::size_t capacity) {
                // Never more than the buffer holds, the piece size or what is left. Once all is
                // taken this is 0, which tells the import that the text has ended.
                const std::size_t n = std::min({capacity, piece, json.size() - taken});
                json.copy(buffer, n, taken);
                taken += n;
                return n;
            },
            "in.json", NoDataSettings(), [&](ByteView b) { bytes += b; });
        EXPECT_EQ(bytes, BuildTemplate(layout)) << piece;
    }
}

// A property's name or type index past the string table reads as an empty name or type; the
// export shows it so and the import keeps the index. Such a property takes no typed text.
TEST(JsonExport, PropertyIndicesPastTheStringsComeBackByteForByte) {
    TemplateLayout layout = HeroLayout();
    // Count, gCBlob and Health no longer enter the table: it keeps 13 strings.
    layout.classes[0].properties[0].nameIndex = 13; // the first index past the table
    // The highest index that 16 bits can hold, with the name of the same property still valid. The
    // first property has the opposite mix, and Health has both indices past the table.
    layout.classes[0].properties[5].typeIndex = 0xFFFF;
    layout.classes[1].properties[0].nameIndex = 300;
    layout.classes[1].properties[0].typeIndex = 301;
    // The test rests on this size: with one more string, index 13 would be inside the table and
    // would read as a real name.
    ASSERT_EQ(StringTableOf(layout).size(), 13u);
    const std::string json = Export(ReadLayout(layout));
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(layout));

    Json parsed = Json::parse(json);
    const Json& health = PropertyOf(parsed, 1, 0);
    EXPECT_EQ(health["name"], "");
    EXPECT_EQ(health["type"], "");
    EXPECT_EQ(health["nameIndex"], 300);
    EXPECT_EQ(health["typeIndex"], 301);
    EXPECT_EQ(PropertyOf(parsed, 0, 0)["name"], "");
    EXPECT_EQ(PropertyOf(parsed, 0, 5)["type"], "");

    // Its hex is taken; a typed text has no type to be entered by.
    Json edited = parsed;
    // The bytes are written as they stand. Two bytes are accepted although nothing says what the
    // property holds, since hex needs no type to be understood.
    PropertyOf(edited, 1, 0)["hex"] = "0500";
    TemplateLayout expected = layout;
    expected.classes[1].properties[0].value = Hex("05 00");
    EXPECT_EQ(ImportTemplate(edited.dump(), NoDataSettings()), BuildTemplate(expected));
    // Uses parsed, where the hex is untouched, so the refusal can only be about the text.
    PropertyOf(parsed, 1, 0)["text"] = "5";
    EXPECT_EQ(RefusalOf(parsed.dump()),
              "$.classes[1].properties[0].text: typeIndex 301 is past the string table, so the "
              "property has no type and takes no typed text; change its hex");
}

// Text given to import is taken as tple takes typed text: a bool is true or false.
TEST(JsonExport, ABoolTextIsTrueOrFalse) {
    Json json = Json::parse(Export(ReadLayout(HeroLayout())));
    PropertyOf(json, 0, 3)["text"] = "false";
    TemplateLayout expected = HeroLayout();
    expected.classes[0].properties[3].value = U8(0);
    EXPECT_EQ(ImportTemplate(json.dump(), NoDataSettings()), BuildTemplate(expected));
    // Near misses, one kind each: another letter case, a digit, other words for false, an empty
    // text and a trailing space. The text is matched exactly, without trimming.
    for (const char* text : {"False", "0", "no", "off", "", "true "}) {
        PropertyOf(json, 0, 3)["text"] = text;
        EXPECT_EQ(RefusalOf(json.dump()), "$.classes[0].properties[3].text: '" + std::string(text) +
                                              "' is not a valid bool value: write true or false");
    }
}

// A property in the very form an export writes is read by a quick path; one in any other
// form (here a space before its closing brace) by the full parser. The two take every
// property alike: the same template, or the same refusal in the same words.
TEST(JsonExport, APropertyInTheExportsFormReadsAsInAnyOtherForm) {
    const std::string json = Export(ReadLayout(HeroLayout()));
    const std::size_t begin = json.find("{\"name\": \"Count\"");
    ASSERT_NE(begin, std::string::npos);
    // Cuts out the whole property, from its opening brace to the first quote followed by a closing
    // brace. That works because the last field, "sum", is a quoted string.
    const std::string count = json.substr(begin, json.find("\"}", begin) + 2 - begin);
    // Guards the table below: each "from" must occur in this text, and the text must be in the
    // export's exact form, or the quick path would not be the one tested.
    ASSERT_NE(count.find("\"nameIndex\": 2, \"typeIndex\": 3, \"word\": 30, \"hex\": "
                         "\"2A000000\", \"text\": \"42\", \"sum\": \""),
              std::string::npos)
        << count;
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"\"text\": \"42\"", "\"text\": \"42\""},
        {"\"text\": \"42\"", "\"text\": \"43\""},
        {"\"hex\": \"2A000000\"", "\"hex\": \"2B000000\""},
        {"\"hex\": \"2A000000\"", "\"hex\": \"2a000000\""},
        {"\"hex\": \"2A000000\"", "\"hex\": \"2A00000\""},
        {"\"hex\": \"2A000000\"", "\"hex\": \"2G000000\""},
        {"\"hex\": \"2A000000\"", "\"hex\": \"\""},
        {"\"word\": 30", "\"word\": 030"},
        {"\"word\": 30", "\"word\": 3e1"},
        {"\"word\": 30", "\"word\": 3.0"},
        {"\"word\": 30", "\"word\": 70000"},
        {"\"word\": 30", "\"word\": 65535"},
        {"\"word\": 30", "\"word\": 0"},
        {"\"nameIndex\": 2", "\"nameIndex\": -2"},
        {"\"nameIndex\": 2", "\"nameIndex\": 3"},
        {"\"name\": \"Count\"", "\"name\": \"Co\\u0075nt\""},
        {"\"name\": \"Count\"", "\"name\": \"Counter\""},
        {"\"name\": \"Count\"", "\"name\": \"\""},
        {"\"type\": \"int\"", "\"type\": \"in\\t\""},
        {"\"text\": \"42\"", "\"text\": \"4\\u0032\""},
        {"\"text\": \"42\"", "\"text\": \"caf\xC3\xA9\""},
        {"\"sum\": \"", "\"sum\": \"XY"},
        {"\"sum\": \"", "\"sum\": \"0"},
        {"\"type\": \"int\"", "\"type\": \"int\", \"extra\": 1"},
    };
    // The prefix "bytes " keeps a template from being taken for a message, and hex keeps a failure
    // readable. An exception other than a Refusal leaves the lambda and fails the test.
    auto outcome = [](const std::string& text) -> std::string {
        try {
            return "bytes " + std::string(HexEncode(ImportTemplate(text, NoDataSettings())));
        } catch (const Refusal& refusal) {
            return refusal.what();
        }
    };
    for (const Case& c : cases) {
        const std::string property = ReplaceFirst(count, c.from, c.to);
        // Drops the closing brace and puts back a space and a brace. The meaning is the same, but
        // the text no longer has the form an export writes.
        const std::string otherForm = property.substr(0, property.size() - 1) + " }";
        // The two forms are compared with each other and not with a fixed result, so a row need
        // not say whether it is accepted. What counts is that the user cannot tell which path was
        // taken.
        EXPECT_EQ(outcome(ReplaceFirst(json, count, property)),
                  outcome(ReplaceFirst(json, count, otherForm)))
            << c.to;
    }
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(HeroLayout()));
}

// A text many blocks long is read ahead of the import when its source never waits, its blocks
// worked through on other threads. That takes every text as reading it on request does: the
// same template, or the same refusal in the same words, wherever the text was changed.
class ReadAhead : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because generating and exporting a template of
    // this size for every test would be slow.
    static void SetUpTestSuite() {
        const TempDir dir;
        const auto path = dir / "generated.tple";
        bench::WriteLargeTemplate(path, 600'000, 3, bench::LargeShape::SmallProperties);
        // The file's own bytes are kept as the measure, so the comparison does not lean on the
        // exporter or the reader being right.
        file_ = new Bytes(ReadFile(path));
        TemplateDocument doc;
        ASSERT_EQ(ReadTemplate(doc, path.string()).Outcome, ReadOutcome::Completed);
        json_ = new std::string(Export(doc));
    }
    static void TearDownTestSuite() {
        delete file_;
        delete json_;
    }
    // The template, or the message of what refused it; the source hands over whole blocks, as
    // a file does, and fails with "the disk went away" at failAt.
    static std::string Imported(const std::string& text, SourceWaits waits,
                                std::size_t failAt = std::string::npos) {
        std::size_t taken = 0;
        std::string bytes;
        try {
            ImportTemplate(
                [&](char* buffer, std::size_t capacity) {
                    // Checked before each read, so the failure comes at the first request after
                    // failAt characters have been handed over. The default, npos, is never
                    // reached.
                    if (taken >= failAt) throw IoError("the disk went away");
                    const std::size_t n = std::min(capacity, text.size() - taken);
                    text.copy(buffer, n, taken);
                    taken += n;
                    return n;
                },
                "in.json", NoDataSettings(), [&](ByteView piece) { bytes += piece; }, waits);
        } catch (const Error& error) {
            // Whatever the sink had received by then is dropped: the result is either a whole
            // template or a message, never a mix.
            return error.what();
        }
        return bytes;
    }
    // text with the first from at or after at (which must be there) replaced by to.
    static std::string ReplacedAfter(std::size_t at, const std::string& from,
                                     const std::string& to) {
        // Works on a copy, since json_ is shared by all the tests of the suite.
        std::string text = *json_;
        const std::size_t found = text.find(from, at);
        EXPECT_NE(found, std::string::npos) << from;
        if (found != std::string::npos) text.replace(found, from.size(), to);
        return text;
    }
    // Both are null until SetUpTestSuite fills them, belong to the suite and are freed in
    // TearDownTestSuite. Tests may only read them, or the outcome would depend on the order in
    // which the tests run.
    static inline Bytes* file_ = nullptr;
    static inline std::string* json_ = nullptr;
};

TEST_F(ReadAhead, AnUneditedExportComesBackByteForByte) {
    // More than 4 MiB, that is 4,194,304 characters. A text of only a few blocks would hardly put
    // the reading ahead to work.
    ASSERT_GT(json_->size(), 4u << 20);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both values, megabytes of them,
    // when they differ.
    EXPECT_TRUE(Imported(*json_, SourceWaits::Never) == *file_);
    EXPECT_TRUE(Imported(*json_, SourceWaits::Maybe) == *file_);
}

TEST_F(ReadAhead, AnEditedTextIsTakenAsReadingOnRequestTakesIt) {
    // Three quarters of the way in, so that many unchanged blocks come before the edit and more
    // follow it.
    const std::size_t late = json_->size() * 3 / 4;
    // Some edits are harmless, such as a changed word or an extra space, and others must be
    // refused, such as a number out of range or a brace too many. The blank lines added at one
    // third shift every later line number, and the last text simply stops in the middle.
    const std::vector<std::string> texts = {
        ReplacedAfter(late, "\"word\": 30", "\"word\": 030"),
        ReplacedAfter(late, "\"word\": 30", "\"word\": 31"),
        ReplacedAfter(late, "\"word\": 30", "\"word\": 70000"),
        ReplacedAfter(late, ", \"hex\": \"", ", \"hex\": \"0"),
        ReplacedAfter(late, ", \"hex\": \"", ", \"hex\": \"0g"),
        ReplacedAfter(late, ", \"text\": \"", ", \"text\": \"7"),
        ReplacedAfter(late, "\"}", "\" }"),
        ReplacedAfter(late, "\"}", "\"}}"),
        ReplacedAfter(late, "\"name\": \"", "\"name\": \"\\u0041"),
        ReplacedAfter(late, ", \"word\"", ", \"other\": [1, {\"a\": null}], \"word\""),
        ReplacedAfter(json_->size() / 3, "\n", "\n\n  \t"),
        json_->substr(0, late),
    };
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string ahead = Imported(texts[k], SourceWaits::Never);
        const std::string asked = Imported(texts[k], SourceWaits::Maybe);
        // The sizes come first because two numbers are easy to read in a failure. Only 300
        // characters of the result are shown: enough for most messages, and a short start of a
        // template.
        EXPECT_EQ(ahead.size(), asked.size()) << k << ": " << asked.substr(0, 300);
        EXPECT_TRUE(ahead == asked) << k << ": " << asked.substr(0, 300);
    }
}

TEST_F(ReadAhead, TheSourcesErrorIsTheImportsError) {
    // The source fails halfway, with much of the text already taken. In either mode the import
    // must give the source's own error, not a complaint that the text ends early.
    for (const SourceWaits waits : {SourceWaits::Never, SourceWaits::Maybe})
        EXPECT_EQ(Imported(*json_, waits, json_->size() / 2), "the disk went away");
}

// Any template the generator makes, with what real files hold beyond what a save writes,
// comes back byte for byte.
TEST(JsonExport, EveryGeneratedTemplateComesBackByteForByte) {
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        const TemplateLayout layout = bench::UnusualSmallTemplate(seed);
        const Bytes back = ImportTemplate(Export(ReadLayout(layout)), NoDataSettings());
        // ASSERT stops at the first mismatch and names its seed, which is what one needs to run
        // that case alone.
        ASSERT_EQ(back, BuildTemplate(layout)) << "seed " << seed;
    }
}

} // namespace
} // namespace brenvik::testing

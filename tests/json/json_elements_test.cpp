// Object arrays in the JSON form: written as their elements, edited there, read back.

#include "object_array_builder.h"
#include "test_documents.h"
#include "json/json_export.h"
#include "json/json_form.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "template_generator.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using Json = nlohmann::json;

// 0 ItemName, 1 bCString, 2 Amount, 3 int, 4 Price, 5 float, 6 Items, 7 the items' array type,
// 8 Count, 9 bool, 10 Fresh, 11 Copper Kettle, 12 Rope; the class's names follow.
const std::vector<std::string> ShopStrings = {
    "ItemName", "bCString", "Amount", "int",
    "Price",    "float",    "Items",  "bTObjArray<class gCItem>",
    "Count",    "bool",     "Fresh",  "Copper Kettle",
    "Rope"};

// The array that goes inside the stock's second element. Its two elements share one header and
// differ in both values, Count 3 with Fresh true against Count 1 with Fresh false, so an edit that
// lands in the wrong item shows up in the bytes.
ObjectArrayLayout Items() {
    ObjectArrayLayout items;
    const Bytes header = Hex("C9 00 49 54 45 4D C9 00");
    // ElementProperty takes the index of the name, the index of the type and the raw value: (8, 3,
    // I32(3)) is string 8 "Count", string 3 "int" and the value 3.
    items.elements = {
        Element(header, {ElementProperty(8, 3, I32(3)), ElementProperty(10, 9, U8(1))}),
        Element(header, {ElementProperty(8, 3, I32(1)), ElementProperty(10, 9, U8(0))})};
    return items;
}

// Two elements, the second with what the editor would write otherwise (header words, a
// property word, a trailer) and the items array; bytes after the last element.
ObjectArrayLayout Stock(const ObjectArrayLayout& items = Items()) {
    ObjectArrayLayout stock;
    // A bCString value is itself a 16-bit index into the string table: U16(11) stands for "Copper
    // Kettle", U16(12) for "Rope".
    stock.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"),
                              {ElementProperty(0, 1, U16(11)), ElementProperty(2, 3, I32(2)),
                               ElementProperty(4, 5, F32(12.5f))}),
                      Element(Hex("07 00 11 22 33 44 05 00"),
                              {ElementProperty(0, 1, U16(12)), ElementProperty(2, 3, I32(10)),
                               ElementProperty(4, 5, F32(0.75f)),
                               ElementProperty(6, 7, BuildObjectArray(items))})};
    // These differ from what the builder gives by itself (a property's word is 30 unless set), so
    // an export that dropped them and an import that filled in the usual values would not give the
    // same bytes.
    stock.elements[1].trailer = 7;
    stock.elements[1].properties[1].word = 31;
    stock.trailing = Hex("AB CD");
    return stock;
}

// The array sits between two plain properties. Open comes after it, so when an edit changes the
// array's length the test also sees whether what follows is still in its place. The helpers and
// the expected paths rely on this order: class 0, property 1 is the stock.
TemplateLayout ShopLayout(const ObjectArrayLayout& stock = Stock()) {
    TemplateLayout layout;
    layout.strings = ShopStrings;
    layout.classes = {{.name = "gCShop",
                       .properties = {{.name = "Gold", .type = "int", .value = I32(50)},
                                      {.name = "Stock",
                                       .type = "bTObjArray<class gCStockSlot>",
                                       .value = BuildObjectArray(stock)},
                                      {.name = "Open", .type = "bool", .value = U8(1)}}}};
    return layout;
}

// The layout is read as a document first, so the export works from what the reader makes of the
// bytes. The exporter hands its text over in pieces, which are joined here in the order they come.
std::string Export(const TemplateLayout& layout) {
    std::string json;
    ExportTemplate(ReadLayout(layout), NoDataSettings(),
                   [&](std::string_view piece) { json += piece; });
    return json;
}

// Gives the refusal's words, or "imported" when nothing was refused, so that a comparison with an
// expected message fails readably in that case. An exception of another type passes through and
// fails the test.
std::string RefusalOf(const std::string& json) {
    try {
        (void)ImportTemplate(json, NoDataSettings());
    } catch (const Refusal& refusal) {
        return refusal.what();
    }
    return "imported";
}

// Returns a reference into the document, so that a case can edit through it. On a Json that is not
// const, operator[] adds a missing key as null; that is how cases put in fields an export does not
// write, such as "colour".
Json& StockOf(Json& json) {
    return json["classes"][0]["properties"][1];
}
// Element e's property p of the stock.
Json& InStock(Json& json, int e, int p) {
    // Properties 0 to 2 of either element are ItemName, Amount and Price; only element 1 has a
    // property 3, the items array.
    return StockOf(json)["elements"][e]["properties"][p];
}
// Item i's property p, inside the stock's second element.
Json& InItems(Json& json, int i, int p) {
    // Property 0 of an item is Count, property 1 is Fresh. InItems(json, 1, 0) is thus
    // classes[0].properties[1].elements[1].properties[3].elements[1].properties[0].
    return InStock(json, 1, 3)["elements"][i]["properties"][p];
}

// The round trip is compared first, on bytes. The form is looked at afterwards, since a
// symmetrical mistake in export and import would leave the bytes equal.
TEST(JsonElements, AnArrayIsWrittenAsItsElementsAndComesBackByteForByte) {
    const std::string text = Export(ShopLayout());
    EXPECT_EQ(ImportTemplate(text, NoDataSettings()), BuildTemplate(ShopLayout()));

    Json json = Json::parse(text);
    // Form 2 is the one that writes arrays as elements; form 1 gave them as hex.
    EXPECT_EQ(json["tpleExport"], 2);
    const Json& stock = StockOf(json);
    // An array given by its elements carries no hex or text of its own: the import refuses either
    // of them beside "elements".
    EXPECT_FALSE(stock.contains("hex"));
    EXPECT_FALSE(stock.contains("text"));
    EXPECT_EQ(stock["activeFlag"], 1);
    EXPECT_EQ(stock["afterElements"], "ABCD");
    ASSERT_EQ(stock["elements"].size(), 2u);
    EXPECT_EQ(stock["elements"][1]["header"], "0700112233440500");
    EXPECT_EQ(stock["elements"][1]["trailer"], 7);
    // The value holds only the index 11; the text shows the string found there.
    EXPECT_EQ(InStock(json, 0, 0)["text"], "Copper Kettle");
    EXPECT_EQ(InStock(json, 0, 0)["name"], "ItemName");
    EXPECT_EQ(InStock(json, 0, 0)["type"], "bCString");
    EXPECT_EQ(InStock(json, 1, 1)["word"], 31);
    EXPECT_EQ(InStock(json, 1, 2)["text"], "0.75");
    // The bytes stand in file order, lowest first: 0.75 is 0x3F400000 as a float, hence 00 00 40
    // 3F.
    EXPECT_EQ(InStock(json, 1, 2)["hex"], "0000403F");
    EXPECT_EQ(InStock(json, 1, 2)["sum"].get<std::string>().size(), 16u);
    // Fresh of the first item is the byte 1, which a bool shows as "true". Values two arrays deep
    // are thus formatted by their type as well.
    EXPECT_EQ(InItems(json, 0, 1)["text"], "true");
    EXPECT_EQ(InItems(json, 1, 0)["name"], "Count");
}

// One edit told twice: on the JSON, and on the layout whose bytes the import has to produce.
struct ElementEdit {
    const char* name;
    std::function<void(Json&)> edit;
    // The items come separately because the stock holds them only as encoded bytes. A case that
    // changes an item changes this layout, and the test encodes it again.
    std::function<void(ObjectArrayLayout& stock, ObjectArrayLayout& items)> expected;
    // Makes a failure print the case's name, where the framework would otherwise dump the bytes of
    // the struct.
    friend void PrintTo(const ElementEdit& c, std::ostream* os) { *os << c.name; }
};

class ElementEdits : public ::testing::TestWithParam<ElementEdit> {};

// Every byte the edit did not touch comes back as read; the sizes around the value follow.
TEST_P(ElementEdits, AreTakenAsAPropertysEditsAre) {
    // Each case starts from a fresh export, so no edit carries over to another.
    Json json = Json::parse(Export(ShopLayout()));
    GetParam().edit(json);
    ObjectArrayLayout items = Items(), stock;
    stock = Stock(items);
    GetParam().expected(stock, items);
    // Comes after the case's own changes: the value that Stock put here was encoded from the items
    // before them. It replaces whatever a case wrote to this property, and it needs the items
    // array to remain property 3 of element 1, so a case may append to the stock but not remove or
    // reorder its elements.
    stock.elements[1].properties[3].value = BuildObjectArray(items);
    // This Json type keeps object keys sorted, so dump writes them in another order and spacing
    // than the export did. The import has to find the fields by name.
    EXPECT_EQ(ImportTemplate(json.dump(1), NoDataSettings()), BuildTemplate(ShopLayout(stock)));
}

// The lambda at the end turns a case's name into part of the test's name, so each name must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementEdits,
    ::testing::Values(
        ElementEdit{"ElementText", [](Json& j) { InStock(j, 1, 2)["text"] = "0.5"; },
                    [](ObjectArrayLayout& s, ObjectArrayLayout&) {
                        // The hex in the JSON still says 0.75. As only the text was changed, the
                        // text decides.
                        s.elements[1].properties[2].value = F32(0.5f);
                    }},
        ElementEdit{"NestedElementText", [](Json& j) { InItems(j, 1, 0)["text"] = "$10"; },
                    [](ObjectArrayLayout&, ObjectArrayLayout& i) {
                        // A leading dollar sign makes an integer text hexadecimal: "$10" is 16,
                        // not 10.
                        i.elements[1].properties[0].value = I32(16);
                    }},
        ElementEdit{"ElementHex", [](Json& j) { InStock(j, 0, 0)["hex"] = "0C00"; },
                    [](ObjectArrayLayout& s, ObjectArrayLayout&) {
                        // "0C00" is 12 with its low byte first, so the reference moves from
                        // "Copper Kettle" to "Rope". The text keeps its old words, and that does
                        // not stop the changed hex from being taken.
                        s.elements[0].properties[0].value = U16(12);
                    }},
        ElementEdit{"ElementHexOfAnotherLength",
                    [](Json& j) { InItems(j, 0, 1)["hex"] = "010203"; },
                    [](ObjectArrayLayout&, ObjectArrayLayout& i) {
                        // Hex is not held to the length its type would have: a bool of one byte
                        // becomes three. The inner array grows by two bytes, and with it the
                        // element around it and the outer array, so the sizes at both levels have
                        // to follow.
                        i.elements[0].properties[1].value = Hex("01 02 03");
                    }},
        ElementEdit{"TextAndHexChangedAndAgreeing",
                    [](Json& j) {
                        // Changing both fields is accepted when they mean the same value: 07 00 00
                        // 00 is 7, as the text says. The refusal cases have the pair that
                        // disagrees.
                        InStock(j, 0, 1)["hex"] = "07000000";
                        InStock(j, 0, 1)["text"] = "7";
                    },
                    [](ObjectArrayLayout& s, ObjectArrayLayout&) {
                        s.elements[0].properties[1].value = I32(7);
                    }},
        ElementEdit{"TextsInTheArrayAndInTheArrayInside",
                    [](Json& j) {
                        // Changes at both depths in one import. The inner value has to be in place
                        // before the outer array's bytes are final, and the outer change must not
                        // undo it.
                        InItems(j, 0, 0)["text"] = "4";
                        InStock(j, 0, 2)["text"] = "-1.25";
                    },
                    [](ObjectArrayLayout& s, ObjectArrayLayout& i) {
                        i.elements[0].properties[0].value = I32(4);
                        s.elements[0].properties[2].value = F32(-1.25f);
                    }},
        ElementEdit{
            "ElementAdded",
            [](Json& j) { StockOf(j)["elements"].push_back(StockOf(j)["elements"][0]); },
            [](ObjectArrayLayout& s, ObjectArrayLayout&) { s.elements.push_back(s.elements[0]); }},
        ElementEdit{
            "NestedElementRemoved", [](Json& j) { InStock(j, 1, 3)["elements"].erase(0); },
            [](ObjectArrayLayout&, ObjectArrayLayout& i) { i.elements.erase(i.elements.begin()); }},
        ElementEdit{"HeaderTrailerFlagAndTheBytesAfter",
                    [](Json& j) {
                        // Only the length of a header is checked, not what is in it: eight bytes
                        // of other content are written as given.
                        StockOf(j)["elements"][0]["header"] = "C90099999999C900";
                        StockOf(j)["elements"][1]["trailer"] = 201;
                        StockOf(j)["activeFlag"] = 0;
                        // An empty string means that no bytes follow the last element. The field
                        // has to stay, as leaving it out is refused.
                        StockOf(j)["afterElements"] = "";
                    },
                    [](ObjectArrayLayout& s, ObjectArrayLayout&) {
                        s.elements[0].header = Hex("C9 00 99 99 99 99 C9 00");
                        s.elements[1].trailer = 201;
                        s.activeFlag = 0;
                        s.trailing.clear();
                    }},
        ElementEdit{"ArrayGivenAsHexInstead",
                    [](Json& j) {
                        // All three fields have to go before hex is given, since the import takes
                        // one form or the other, not a mixture. Text and sum are left out here,
                        // which is accepted.
                        Json& items = InStock(j, 1, 3);
                        for (const char* key : {"activeFlag", "elements", "afterElements"})
                            items.erase(key);
                        // The flag byte 1, then a four-byte count of 0: an array without elements,
                        // the same bytes that the cleared layout builds.
                        items["hex"] = "0100000000";
                    },
                    [](ObjectArrayLayout&, ObjectArrayLayout& i) { i.elements.clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The changed text of the plain properties is entered too (the case above checks its arrays).
TEST(JsonElements, PlainTextsBesideElementTextsAreEntered) {
    // One import changes Gold from 50 to 51 and, two arrays deep, the first item's Count from 3 to
    // 4; neither kind of edit may push out the other.
    Json json = Json::parse(Export(ShopLayout()));
    json["classes"][0]["properties"][0]["text"] = "51";
    InItems(json, 0, 0)["text"] = "4";
    TemplateLayout expected = ShopLayout();
    expected.classes[0].properties[0].value = I32(51);
    ObjectArrayLayout items = Items();
    items.elements[0].properties[0].value = I32(4);
    // Encoded from the inside out: the changed items go into a stock, and the stock into the
    // class's property.
    expected.classes[0].properties[1].value = BuildObjectArray(Stock(items));
    EXPECT_EQ(ImportTemplate(json.dump(), NoDataSettings()), BuildTemplate(expected));
}

// An element property in the very form an export writes is read by the import's quick path,
// as a class's property is; one in any other form (here a space before its closing brace) by
// the full parser. The two take every element property alike: the same template, or the same
// refusal in the same words. Stock[1].Price, and Count of the items inside that element.
TEST(JsonElements, AnElementPropertyInTheExportsFormReadsAsInAnyOtherForm) {
    // The edits here are made in the exported text itself. Parsing and dumping it would change its
    // spacing and key order, and the exact form an export writes would be lost.
    const std::string json = Export(ShopLayout());
    // Gives either result as one string, so both can be compared alike. The word "bytes" before
    // the hex keeps a template from being taken for a refusal.
    auto outcome = [](const std::string& text) -> std::string {
        try {
            return "bytes " + std::string(HexEncode(ImportTemplate(text, NoDataSettings())));
        } catch (const Refusal& refusal) {
            return refusal.what();
        }
    };
    // The first occurrence of from inside the property is replaced by to.
    struct Case {
        std::string from, to;
    };
    // begins is the start of the property as exported. It includes the value, because Price and
    // Count each occur in two elements: only the second Price is 0.75, and only the first Count is
    // 3.
    struct Place {
        const char* begins;
        std::vector<Case> cases;
    };
    const std::vector<Place> places = {
        {"{\"name\": \"Price\", \"type\": \"float\", \"nameIndex\": 4, \"typeIndex\": 5, "
         "\"word\": 30, \"hex\": \"0000403F\", \"text\": \"0.75\"",
         {{"\"text\": \"0.75\"", "\"text\": \"0.75\""},
          {"\"text\": \"0.75\"", "\"text\": \"0.5\""},
          {"\"text\": \"0.75\"", "\"text\": \"cheap\""},
          {"\"text\": \"0.75\"", "\"text\": \"0.7\\u0035\""},
          {"\"text\": \"0.75\"", "\"text\": \"caf\xC3\xA9\""},
          {"\"hex\": \"0000403F\"", "\"hex\": \"0000803F\""},
          {"\"hex\": \"0000403F\"", "\"hex\": \"0000403\""},
          {"\"hex\": \"0000403F\"", "\"hex\": \"0000403G\""},
          {"\"hex\": \"0000403F\"", "\"hex\": \"0000803F\", \"text\": \"2\""},
          {"\"word\": 30", "\"word\": 030"},
          {"\"word\": 30", "\"word\": 70000"},
          {"\"word\": 30", "\"word\": 65535"},
          {"\"nameIndex\": 4", "\"nameIndex\": 2"},
          {"\"nameIndex\": 4", "\"nameIndex\": 400"},
          {"\"typeIndex\": 5", "\"typeIndex\": 400"},
          {"\"typeIndex\": 5", "\"typeIndex\": 7"},
          {"\"name\": \"Price\"", "\"name\": \"Prize\""},
          {"\"name\": \"Price\"", "\"name\": \"\\u0050rice\""},
          {"\"type\": \"float\"", "\"type\": \"\""},
          {"\"type\": \"float\"", "\"type\": \"float\", \"elements\": []"}}},
        {"{\"name\": \"Count\", \"type\": \"int\", \"nameIndex\": 8, \"typeIndex\": 3, "
         "\"word\": 30, \"hex\": \"03000000\", \"text\": \"3\"",
         {{"\"text\": \"3\"", "\"text\": \"4\""},
          {"\"text\": \"3\"", "\"text\": \"many\""},
          {"\"hex\": \"03000000\"", "\"hex\": \"\""},
          {"\"sum\": \"", "\"sum\": \"XY"},
          {"\"sum\": \"", "\"sum\": \"0"},
          {"\"type\": \"int\"", "\"type\": \"int\", \"extra\": 1"}}},
    };
    for (const Place& place : places) {
        const std::size_t begin = json.find(place.begins);
        ASSERT_NE(begin, std::string::npos) << place.begins;
        // The property ends at the first quote followed directly by a brace, and the 2 takes in
        // both characters. This holds because its last field is a string.
        const std::string property = json.substr(begin, json.find("\"}", begin) + 2 - begin);
        for (const Case& c : place.cases) {
            std::string changed = property;
            const std::size_t at = changed.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            changed.replace(at, c.from.size(), c.to);
            // Made from the changed text, so both forms carry the same change and differ only in
            // the space: the final brace is cut off and " }" put in its place.
            const std::string otherForm = changed.substr(0, changed.size() - 1) + " }";
            auto in = [&](const std::string& replacement) {
                std::string text = json;
                // Cuts out the length of the original property, not of the replacement, which may
                // be longer or shorter. It works on a copy, so begin stays right for every case.
                text.replace(begin, property.size(), replacement);
                return text;
            };
            // The two results are compared with each other, not with a fixed one. This test says
            // that both ways of reading agree; which edits are accepted and in what words is
            // settled by the other tests.
            EXPECT_EQ(outcome(in(changed)), outcome(in(otherForm))) << c.to;
        }
    }
    // The loop edits copies, so this is the export as written; it has to give the template back,
    // which the comparisons above do not show.
    EXPECT_EQ(ImportTemplate(json, NoDataSettings()), BuildTemplate(ShopLayout()));
}

// An edit the import has to turn down, with the whole message expected, path included.
struct ElementRefusal {
    const char* name;
    std::function<void(Json&)> edit;
    const char* message;
    friend void PrintTo(const ElementRefusal& c, std::ostream* os) { *os << c.name; }
};

class ElementRefusals : public ::testing::TestWithParam<ElementRefusal> {};

// The message is compared in full: the path leads through each "elements" and "properties" down to
// the field, so a user can find the place in a long file.
TEST_P(ElementRefusals, NameThePathInsideTheArray) {
    Json json = Json::parse(Export(ShopLayout()));
    GetParam().edit(json);
    EXPECT_EQ(RefusalOf(json.dump(1)), GetParam().message);
}

// Several cases differ from an accepted edit in one detail: "afterElements" missing instead of
// empty, or hex beside the elements instead of in their place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElementRefusals,
    ::testing::Values(
        ElementRefusal{"TextOfAStringReference", [](Json& j) { InStock(j, 0, 0)["text"] = "Rope"; },
                       "$.classes[0].properties[1].elements[0].properties[0].text: type "
                       "\"bCString\" takes no typed text (only int, float, long, bool and enum "
                       "types do); change its hex"},
        ElementRefusal{"NestedTextThatIsNoNumber",
                       [](Json& j) { InItems(j, 0, 0)["text"] = "many"; },
                       "$.classes[0].properties[1].elements[1].properties[3].elements[0]."
                       "properties[0].text: 'many' is not a valid integer value"},
        ElementRefusal{"TextAndHexChangedAndDisagreeing",
                       [](Json& j) {
                           // 00 00 80 3F is 1.0 and the text says 2. Neither can be preferred, so
                           // the import names the value the hex stands for and leaves the choice
                           // to the user.
                           InStock(j, 1, 2)["hex"] = "0000803F";
                           InStock(j, 1, 2)["text"] = "2";
                       },
                       "$.classes[0].properties[1].elements[1].properties[2].text: the text and "
                       "the hex were both changed and disagree (the hex shows as \"1\")"},
        ElementRefusal{"TextOfAPropertyWithoutAType",
                       [](Json& j) {
                           InStock(j, 0, 1)["typeIndex"] = 999;
                           // The label has to be emptied along with the new index. A type name
                           // beside an index past the table would not match it, and the case is
                           // about the text, not the label.
                           InStock(j, 0, 1)["type"] = "";
                           InStock(j, 0, 1)["text"] = "5";
                       },
                       "$.classes[0].properties[1].elements[0].properties[1].text: typeIndex 999 "
                       "is past the string table, so the property has no type and takes no typed "
                       "text; change its hex"},
        ElementRefusal{"FirstRefusedTextInTheFileIsNamed",
                       [](Json& j) {
                           // Changed first but later in the file: Open is property 2, the stock
                           // property 1. The message follows the order of the file, so it names
                           // the text inside the array.
                           j["classes"][0]["properties"][2]["text"] = "yes";
                           InStock(j, 0, 1)["text"] = "x";
                       },
                       "$.classes[0].properties[1].elements[0].properties[1].text: 'x' is not a "
                       "valid integer value"},
        ElementRefusal{"NameThatIsNotItsString", [](Json& j) { InStock(j, 1, 2)["name"] = "Cost"; },
                       "$.classes[0].properties[1].elements[1].properties[2].name: \"Cost\" is "
                       "not string 4 (\"Price\"); this field is for reading only: change "
                       "\"nameIndex\" to use another string"},
        ElementRefusal{"UnknownKeyInAnElement",
                       [](Json& j) { StockOf(j)["elements"][0]["colour"] = 1; },
                       "$.classes[0].properties[1].elements[0].colour: no such field in an "
                       "element (its fields are header, properties, trailer)"},
        ElementRefusal{"UnknownKeyInAnElementsProperty",
                       [](Json& j) { InItems(j, 1, 1)["Hex"] = "00"; },
                       "$.classes[0].properties[1].elements[1].properties[3].elements[1]."
                       "properties[1].Hex: no such field in a property (letter case counts: the "
                       "field is \"hex\")"},
        ElementRefusal{"UnknownKeyInAnArrayProperty", [](Json& j) { StockOf(j)["count"] = 2; },
                       "$.classes[0].properties[1].count: no such field in a property (its "
                       "fields are name, type, nameIndex, typeIndex, word, and hex, text, sum or, "
                       "for an object array, activeFlag, elements, afterElements)"},
        ElementRefusal{"HeaderOfAnotherLength",
                       [](Json& j) { StockOf(j)["elements"][0]["header"] = "C900"; },
                       "$.classes[0].properties[1].elements[0].header: 2 bytes where an "
                       "element header has 8"},
        ElementRefusal{"TrailerMissing",
                       [](Json& j) { StockOf(j)["elements"][1].erase("trailer"); },
                       "$.classes[0].properties[1].elements[1]: the field \"trailer\" is missing"},
        ElementRefusal{"TrailerPastAWord",
                       [](Json& j) { StockOf(j)["elements"][1]["trailer"] = 65536; },
                       "$.classes[0].properties[1].elements[1].trailer: 65536 is not from 0 to "
                       "65535"},
        ElementRefusal{"ActiveFlagPastAByte", [](Json& j) { StockOf(j)["activeFlag"] = 256; },
                       "$.classes[0].properties[1].activeFlag: 256 is not from 0 to 255"},
        ElementRefusal{"ElementsNotAList",
                       [](Json& j) { InStock(j, 1, 3)["elements"] = Json::object(); },
                       "$.classes[0].properties[1].elements[1].properties[3].elements: expected "
                       "an array, found an object"},
        ElementRefusal{"HexBesideTheElements", [](Json& j) { StockOf(j)["hex"] = "00"; },
                       "$.classes[0].properties[1].hex: an object array given by its elements "
                       "has no \"hex\": give its hex, text and sum, or its activeFlag, elements "
                       "and afterElements"},
        ElementRefusal{"TextBesideTheElements",
                       [](Json& j) { InStock(j, 1, 3)["text"] = "Array[2]"; },
                       "$.classes[0].properties[1].elements[1].properties[3].text: an object "
                       "array given by its elements has no \"text\": give its hex, text and sum, "
                       "or its activeFlag, elements and afterElements"},
        ElementRefusal{"AfterElementsMissing", [](Json& j) { StockOf(j).erase("afterElements"); },
                       "$.classes[0].properties[1]: the field \"afterElements\" is missing"},
        ElementRefusal{"NeitherHexNorElements",
                       [](Json& j) {
                           // With none of the three array fields left, the property is read as a
                           // plain one, and what it lacks is then its hex.
                           for (const char* key : {"activeFlag", "elements", "afterElements"})
                               InStock(j, 1, 3).erase(key);
                       },
                       "$.classes[0].properties[1].elements[1].properties[3]: the field \"hex\" "
                       "is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// What version 1 wrote for the same file: every object array as hex, with its text and sum.
std::string VersionOneOf(const std::string& exported, const TemplateLayout& layout) {
    // Starts from a current export and rewrites only the arrays. The layout has to be the one the
    // text was exported from, as classes and properties are matched by their position.
    Json json = Json::parse(exported);
    json["tpleExport"] = 1;
    const TemplateDocument doc = ReadLayout(layout);
    const ValueContext context = ContextFor(NoDataSettings(), doc);
    for (std::size_t c = 0; c < json["classes"].size(); ++c)
        for (std::size_t p = 0; p < json["classes"][c]["properties"].size(); ++p) {
            Json& property = json["classes"][c]["properties"][p];
            // Plain properties, and arrays already exported as hex, stay as they are. Arrays
            // inside elements need no step of their own: they are part of the outer array's bytes
            // and disappear from the JSON along with its elements.
            if (!property.contains("elements")) continue;
            const TProperty& read = PropertyOf(doc, static_cast<int>(c), static_cast<int>(p));
            const std::string hex = HexEncode(ValueOf(read));
            const std::string text = FormatValue(TypeOf(doc, read), ValueOf(read), context);
            // Two 32-bit hashes of eight hexadecimal digits each, first of the hex and then of the
            // text, plus the terminating zero: 17 characters. Both are taken over the strings
            // exactly as they are stored below.
            char sum[17];
            std::snprintf(sum, sizeof sum, "%08X%08X", json_form::Fnv1a(hex),
                          json_form::Fnv1a(text));
            for (const char* key : {"activeFlag", "elements", "afterElements"})
                property.erase(key);
            property["hex"] = hex;
            property["text"] = text;
            property["sum"] = sum;
        }
    return json.dump(1);
}

TEST(JsonElements, AnExportOfVersionOneStillImports) {
    TemplateLayout layout = ShopLayout();
    // A second, equal class lets the edits below go to different classes, and an edit applied to
    // the wrong one would show.
    layout.classes.push_back(layout.classes[0]);
    const std::string versionOne = VersionOneOf(Export(layout), layout);
    // Makes sure the rewriting worked. If arrays were still given as elements, the import would
    // succeed without touching the older form.
    ASSERT_EQ(versionOne.find("\"elements\""), std::string::npos);
    // The stock's text as a whole value is its element count, two.
    ASSERT_NE(versionOne.find("\"Array[2]\""), std::string::npos);
    EXPECT_EQ(ImportTemplate(versionOne, NoDataSettings()), BuildTemplate(layout));

    // Its texts and hex are entered as they always were.
    Json edited = Json::parse(versionOne);
    edited["classes"][1]["properties"][0]["text"] = "7";
    // Its text still says "Array[2]" and its sum is the old one. Only the hex was changed, so it
    // is taken and the array becomes empty.
    edited["classes"][0]["properties"][1]["hex"] = "0100000000";
    TemplateLayout expected = layout;
    expected.classes[1].properties[0].value = I32(7);
    expected.classes[0].properties[1].value = Hex("01 00 00 00 00");
    EXPECT_EQ(ImportTemplate(edited.dump(), NoDataSettings()), BuildTemplate(expected));
}

// An array whose counts or sizes the layout does not account for stays hex, as any value.
TEST(JsonElements, AnArrayTheLayoutDoesNotAccountForStaysHex) {
    ObjectArrayLayout damaged = Stock();
    // The count field says 3 while two elements follow. Written as elements, the array would come
    // back with a count of 2, and the file would have changed.
    damaged.elementCountField = 3;
    const std::string text = Export(ShopLayout(damaged));
    EXPECT_EQ(ImportTemplate(text, NoDataSettings()), BuildTemplate(ShopLayout(damaged)));
    const Json json = Json::parse(text);
    const Json& stock = json["classes"][0]["properties"][1];
    EXPECT_FALSE(stock.contains("elements"));
    EXPECT_EQ(stock["hex"], HexEncode(BuildObjectArray(damaged)));
    // The text shows the count the bytes state, not how many elements are there.
    EXPECT_EQ(stock["text"], "Array[3]");
}

// Arrays inside elements inside arrays, deeper than the export writes as elements: the deep
// ones are hex, and an import that takes them as elements deeper still is refused.
TEST(JsonElements, ArraysNestedDeeperThanTheLimitAreHex) {
    // More than the 64 levels the export writes as elements, so that some arrays are left over
    // beyond the limit.
    constexpr int Depth = 70;
    Bytes value = BuildObjectArray({});
    // Wraps from the inside out. The empty array is the first level and the loop adds 69 around
    // it, which makes 70.
    for (int level = 1; level < Depth; ++level) {
        ObjectArrayLayout outer;
        outer.elements = {Element(Hex("C9 00 49 54 45 4D C9 00"), {ElementProperty(6, 7, value)})};
        value = BuildObjectArray(outer);
    }
    TemplateLayout layout;
    layout.strings = ShopStrings;
    layout.classes = {{.name = "gCDeep",
                       .properties = {{.name = "Nest", .type = ShopStrings[7], .value = value}}}};
    const std::string text = Export(layout);
    EXPECT_EQ(ImportTemplate(text, NoDataSettings()), BuildTemplate(layout));

    Json json = Json::parse(text);
    // A pointer, since the loop moves on to another node; assigning to a reference would overwrite
    // the document.
    Json* property = &json["classes"][0]["properties"][0];
    int levels = 0;
    std::string path = "$.classes[0].properties[0]";
    // Goes down through the first property of the first element and builds the path beside it, for
    // the message expected at the end. It stops at the first array not given by elements.
    while (property->contains("elements")) {
        ++levels;
        property = &(*property)["elements"][0]["properties"][0];
        path += ".elements[0].properties[0]";
    }
    // The outer 64 of the 70 arrays are elements; the 65th is hex and holds the remaining six.
    EXPECT_EQ(levels, 64);
    ASSERT_TRUE(property->contains("hex"));
    const Bytes deeperValue = Hex((*property)["hex"].get<std::string>());
    const ObjectArrayView deeper = DecodeObjectArrayView(deeperValue);
    // The hex decodes as a regular array with one element, so it was the depth that kept it from
    // being written as elements, not damage.
    ASSERT_EQ(deeper.Elements.size(), 1u);

    // Turns the 65th level into the other form. Even an empty list is refused here: the limit
    // counts the arrays around it, not what it contains.
    property->erase("hex");
    property->erase("text");
    property->erase("sum");
    (*property)["activeFlag"] = 1;
    (*property)["elements"] = Json::array();
    (*property)["afterElements"] = "";
    EXPECT_EQ(RefusalOf(json.dump()),
              path + ".elements: object arrays nest more than 64 deep here; give this one by its "
                     "hex");
}

// What the generated templates hold inside their arrays, made odder: element headers and
// trailers, property words and indices past the string table, active flags, bytes after the
// last element, and now and then a count the layout cannot account for. Arrays inside
// elements are changed in place, so that the sizes around them stay right.
void OddElements(Bytes& bytes, std::size_t at, std::size_t size,
                 const std::vector<std::string>& strings, bench::Rng& rng) {
    // Bytes that do not decode as an array are left alone. Positions in the view count from the
    // array's start, so at is added to reach them in the whole value.
    const auto view = TryDecodeObjectArrayView(ByteView(bytes.data() + at, size));
    if (!view) return;
    // Replaces bytes one for one and inserts none. Counts and sizes are not among the places it is
    // given, so the array keeps its structure however odd its contents become.
    auto overwrite = [&](std::size_t position, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            bytes[at + position + k] = static_cast<char>(rng.Below(256));
    };
    if (rng.Chance(5)) overwrite(0, array_layout::FlagSize);
    for (const ArrayElementView& element : view->Elements) {
        if (rng.Chance(10)) overwrite(element.At, array_layout::ElementHeaderSize);
        // The trailer is the last part of an element, so it is found by going back from the
        // element's end.
        if (rng.Chance(10)) overwrite(element.End - array_layout::TrailerSize, 2);
        for (const ArrayPropertyView& property : element.Properties) {
            // A property's fields stand directly before its value; going back by their size gives
            // the start of the record, where the name index is.
            const std::size_t record = property.ValueAt() - array_layout::PropertyFieldsSize;
            // The index is checked before it is used, as it may lie past the table. The inner
            // array is handled before this property's own indices are overwritten, while its type
            // still says that the value is an array.
            if (property.TypeIndex() < strings.size() &&
                IsObjectArrayType(strings[property.TypeIndex()]))
                OddElements(bytes, at + property.ValueAt(), property.Value().size(), strings, rng);
            if (rng.Chance(5)) overwrite(record + array_layout::PropertyWordInRecord, 2);
            // A random index may lie past the table or name any other string. The export has to
            // write the property all the same, and the import to give the same index back.
            if (rng.Chance(3)) overwrite(record, 2);
            if (rng.Chance(2)) overwrite(record + array_layout::PropertyTypeInRecord, 2);
        }
    }
}

TEST(JsonElements, EveryGeneratedTemplateWithOddElementsComesBackByteForByte) {
    int asElements = 0, nested = 0, asHex = 0;
    // Fixed seeds: every run tests the same thousand templates, and the seed in a failure message
    // is enough to make that template again.
    for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
        TemplateLayout layout = bench::UnusualSmallTemplate(seed);
        const std::vector<std::string> strings = StringTableOf(layout);
        // A generator for each seed, so the changes to one template do not depend on those before
        // it.
        bench::Rng rng(seed * 104729);
        for (ClassLayout& cls : layout.classes)
            for (PropertyLayout& property : cls.properties) {
                if (!IsObjectArrayType(property.type)) continue;
                OddElements(property.value, 0, property.value.size(), strings, rng);
                // Added after the elements were changed: 1 to 6 bytes beyond the last element,
                // which an export gives as "afterElements".
                if (rng.Chance(20)) property.value += bench::RandomBytes(rng, 1 + rng.Below(6));
                // Byte 0 is the flag, so byte 1 is the lowest byte of the count. A count of 2
                // becomes 3 with no third element there, and such an array has to be exported as
                // hex.
                if (rng.Chance(5)) property.value[1] = static_cast<char>(property.value[1] + 1);
            }
        const std::string text = Export(layout);
        const Bytes back = ImportTemplate(text, NoDataSettings());
        // Stops at the first template that differs, as later ones would only repeat the failure.
        ASSERT_EQ(back, BuildTemplate(layout)) << "seed " << seed;

        const Json json = Json::parse(text);
        for (const Json& cls : json["classes"])
            for (const Json& property : cls["properties"]) {
                if (!property["type"].get<std::string>().starts_with("bTObjArray")) continue;
                if (!property.contains("elements")) {
                    ++asHex;
                    continue;
                }
                ++asElements;
                // Looks one level down, for arrays directly inside an outer array's elements; each
                // one found adds 1.
                for (const Json& element : property["elements"])
                    for (const Json& inside : element["properties"])
                        nested += inside.contains("elements");
            }
    }
    // The cases above all occur.
    EXPECT_GT(asElements, 1000);
    // Without these lower bounds the test would still pass if the generator stopped making nested
    // or damaged arrays, and would then check much less than its name says.
    EXPECT_GT(nested, 1000);
    EXPECT_GT(asHex, 50);
}

} // namespace
} // namespace brenvik::testing

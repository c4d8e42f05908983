/*
 * Tests of the textual addresses of values inside object arrays. Names are made unique by
 * numbering repeats and escaping the characters a path uses itself, and the tests check that each
 * name leads back to its property and each path text back to its parts.
 */
#include "compare/element_path.h"

#include "object_array_builder.h"
#include "test_documents.h"

#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;

// An element whose names repeat (letter case ignored, as addresses are), hold the path's own
// characters, or lie past the string table.
const StringList Names = {"Price", "price", "a.b[1]#", "Item", ""};

// Seven properties in an order that differs from the table's: Price occurs at positions 0, 2 and
// 5, and index 300 has no text.
Bytes ElementValue() {
    ObjectArrayLayout layout;
    layout.elements = {Element(Hex("C9 00 01 02 03 04 C9 00"),
                               {ElementProperty(0, 3, U32(1)), ElementProperty(3, 3, U32(2)),
                                ElementProperty(1, 3, U32(3)), ElementProperty(2, 3, U32(4)),
                                ElementProperty(300, 3, U32(5)), ElementProperty(0, 3, U32(6)),
                                ElementProperty(4, 3, U32(7))})};
    return BuildObjectArray(layout);
}

TEST(ElementPath, NamesEachPropertySoThatTheNameFindsItAgain) {
    const Bytes value = ElementValue();
    const ObjectArrayView view = DecodeObjectArrayView(value);
    const ArrayElementView& element = view.Elements[0];
    const std::vector<std::string> parts = ElementPropertyNames(element, Names);
    // Repeats are numbered from the second on, in element order and across letter case: Price,
    // price#2, Price#3. An index past the table becomes "#300".
    EXPECT_EQ(parts, (std::vector<std::string>{"Price", "Item", "price#2",
                                               "a\\x2Eb\\x5B1\\x5D\\x23", "#300", "Price#3", ""}));
    for (std::size_t j = 0; j < parts.size(); ++j)
        EXPECT_EQ(FindElementProperty(element, Names, parts[j]), j) << parts[j];
    EXPECT_EQ(FindElementProperty(element, Names, "PRICE#2"), 2u);
    // "#3" fails because index 3 has a text, Item, and goes by that; numbers run up to the three
    // Prices there are, and 0 is none of them.
    for (const char* none : {"Cost", "Price#4", "#301", "#3", "Price#0", "bad\\q"})
        EXPECT_EQ(FindElementProperty(element, Names, none), std::nullopt) << none;
}

TEST(ElementPath, TextAndPartsGoBothWays) {
    const ElementPath path{"Loot#2", {{0, "Items"}, {12, "a\\x2Eb"}, {3, "#300"}}};
    const std::string text = ElementPathText(path);
    EXPECT_EQ(text, "Loot#2[0].Items[12].a\\x2Eb[3].#300");
    const auto parsed = ParseElementPath(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Base, "Loot#2");
    ASSERT_EQ(parsed->Steps.size(), 3u);
    EXPECT_EQ(parsed->Steps[1].Element, 12u);
    EXPECT_EQ(parsed->Steps[1].Name, "a\\x2Eb");
    EXPECT_EQ(ElementPathText(*parsed), text);
    // Refused: no step at all, an index that is no number, a missing dot, a bare dot or bracket in
    // a name, an index of ten digits, and an unclosed bracket.
    for (const char* notPath : {"Stock", "Stock[x].Price", "Stock[1]Price", "Stock[1].a.b",
                                "Stock[1].a]", "Stock[1234567890].Price", "Stock[1"})
        EXPECT_FALSE(ParseElementPath(notPath)) << notPath;
}

TEST(ElementPath, AClassPropertyNamesItsPathWithTheNumberOfItsName) {
    TemplateLayout layout;
    layout.classes = {
        ClassLayout{.name = "Shop",
                    .properties = {{.name = "Stock", .type = "int", .value = I32(1)},
                                   {.name = "Lamp.Oil", .type = "int", .value = I32(2)},
                                   {.name = "stock", .type = "int", .value = I32(3)}}}};
    const TemplateDocument doc = ReadLayout(layout);
    // The first of a repeated name stays plain; the third property is the second "stock", so it
    // gets #2.
    EXPECT_EQ(PropertyPathName(doc, 0, 0), "Stock");
    EXPECT_EQ(PropertyPathName(doc, 0, 1), "Lamp\\x2EOil");
    EXPECT_EQ(PropertyPathName(doc, 0, 2), "stock#2");
}

} // namespace
} // namespace brenvik::testing

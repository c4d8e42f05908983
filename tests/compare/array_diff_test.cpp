/*
 * Encodes pairs of object arrays to bytes, compares them and checks the exact list of changes,
 * then turns such positions back into readable paths. Stock describes one element, Array encodes a
 * list of them, and Diff hands both sides to DiffObjectArrays, each with its own string table. The
 * elements refer to names, types and texts by index into the shared Names, so its order must match
 * the numbers in Stock. A result without a value means the two cannot be compared as arrays; an
 * empty list means they are equal.
 */
#include "compare/array_diff.h"

#include "document/object_array_codec.h"

#include "object_array_builder.h"

#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using Kind = ArrayChange::Kind;

// 0 Amount, 1 int, 2 ItemName, 3 bCString, 4 Items, 5 the nested array's type, then texts.
const StringList Names = {"Amount",        "int",         "ItemName",
                          "bCString",      "Items",       "bTObjArray<class gCItem>",
                          "Copper Kettle", "Dragon Scale"};
// Shared by the elements Stock makes. Elements whose headers differ count as different classes and
// are not compared property by property.
const Bytes Header = Hex("C9 00 01 02 03 04 C9 00");

// Property 0 is Amount, 1 is ItemName and 2 is Items, the numbers expected positions use. The item
// argument is a string index, 6 or 7 for the two kettle and scale texts. Empty items leaves the
// third property out altogether, which changes the element's shape.
ElementLayout Stock(std::uint32_t amount, std::uint16_t item, Bytes items = {}) {
    std::vector<ElementPropertyLayout> properties = {ElementProperty(0, 1, U32(amount)),
                                                     ElementProperty(2, 3, U16(item))};
    if (!items.empty()) properties.push_back(ElementProperty(4, 5, items));
    return Element(Header, properties);
}

Bytes Array(std::vector<ElementLayout> elements) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    return BuildObjectArray(layout);
}

// Both tables are passed by address and are only needed during the call. Tests that rename a
// string give the new side its own table.
std::optional<std::vector<ArrayChange>> Diff(const Bytes& a, const Bytes& b,
                                             const StringList& newNames = Names) {
    return DiffObjectArrays({a, &Names}, {b, &newNames});
}

TEST(ArrayDiff, ElementsPairByPositionAndPropertiesWithinThem) {
    const Bytes base = Array({Stock(2, 6), Stock(1, 7)});
    EXPECT_EQ(Diff(base, base), std::vector<ArrayChange>{});
    // Each pair is an element and a property in it: {0, 0} is the first Amount, 2 to 5, and {1, 1}
    // the second ItemName, 7 to 6. The last number is the element's index for changes to whole
    // elements and 0 for values.
    EXPECT_EQ(Diff(base, Array({Stock(5, 6), Stock(1, 6)})),
              (std::vector<ArrayChange>{{Kind::Value, {{0, 0}}, 0}, {Kind::Value, {{1, 1}}, 0}}));
    EXPECT_EQ(Diff(base, Array({Stock(2, 6), Stock(1, 7), Stock(3, 6)})),
              (std::vector<ArrayChange>{{Kind::ElementAdded, {}, 2}}));
    EXPECT_EQ(Diff(base, Array({Stock(2, 6)})),
              (std::vector<ArrayChange>{{Kind::ElementRemoved, {}, 1}}));
}

TEST(ArrayDiff, AnElementOfAnotherClassOrShapeDiffersAsAWhole) {
    const Bytes base = Array({Stock(2, 6), Stock(1, 7)});
    ElementLayout otherClass = Stock(2, 6);
    otherClass.header = Hex("C9 00 09 09 09 09 C9 00");
    // A differing word belongs to no value, so the element is reported as replaced although its
    // amount and item are the same.
    ElementLayout otherWord = Stock(1, 7);
    otherWord.properties[0].word = 31;
    ElementLayout fewer = Stock(1, 7);
    fewer.properties.pop_back();
    EXPECT_EQ(
        Diff(base, Array({otherClass, otherWord})),
        (std::vector<ArrayChange>{{Kind::ElementReplaced, {}, 0}, {Kind::ElementReplaced, {}, 1}}));
    EXPECT_EQ(Diff(base, Array({Stock(2, 6), fewer})),
              (std::vector<ArrayChange>{{Kind::ElementReplaced, {}, 1}}));
    // A word changed along with a value: the value alone would not tell it.
    ElementLayout wordAndValue = Stock(9, 7);
    wordAndValue.properties[0].word = 31;
    EXPECT_EQ(Diff(base, Array({Stock(2, 6), wordAndValue})),
              (std::vector<ArrayChange>{{Kind::ElementReplaced, {}, 1}}));
}

TEST(ArrayDiff, ArraysInsideElementsAreComparedToAnyDepth) {
    const Bytes inner = Array({Stock(1, 6), Stock(2, 6)});
    const Bytes changedInner = Array({Stock(1, 6), Stock(9, 6)});
    // The pairs lead from the outside in: element 0, property 2 (Items), then element 1, property
    // 0 (Amount), where 2 became 9.
    EXPECT_EQ(Diff(Array({Stock(2, 6, inner)}), Array({Stock(2, 6, changedInner)})),
              (std::vector<ArrayChange>{{Kind::Value, {{0, 2}, {1, 0}}, 0}}));
    EXPECT_EQ(Diff(Array({Stock(2, 6, inner)}), Array({Stock(2, 6, Array({Stock(1, 6)}))})),
              (std::vector<ArrayChange>{{Kind::ElementRemoved, {{0, 2}}, 1}}));
}

// However deep a crafted value nests its arrays, the walk stops MaxNestedArrays levels down
// and compares what lies below as a value.
TEST(ArrayDiff, ArraysNestedTooDeepDifferAsValues) {
    // Wraps the innermost array MaxNestedArrays + 8 times, so the changed amount lies deeper than
    // the walk goes.
    auto nested = [](std::uint32_t amount) {
        Bytes value = Array({Stock(amount, 6)});
        for (int level = 0; level < MaxNestedArrays + 8; ++level)
            value = Array({Stock(1, 6, value)});
        return value;
    };
    const auto changes = Diff(nested(2), nested(3));
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->size(), 1u);
    EXPECT_EQ((*changes)[0].What, Kind::Value);
    // Followed to the amount itself, the position would hold MaxNestedArrays + 9 pairs.
    EXPECT_EQ((*changes)[0].Where.size(), static_cast<std::size_t>(MaxNestedArrays));
}

// A string reference means its text: the same index into a table where it names another text
// is another value; names and types go by their texts too.
TEST(ArrayDiff, StringsAreComparedByTheirText) {
    // The same bytes serve as both sides, so the differences found come from the tables alone.
    const Bytes value = Array({Stock(2, 6)});
    StringList renamed = Names;
    renamed[6] = "Zinc Kettle";
    EXPECT_EQ(Diff(value, value, renamed), (std::vector<ArrayChange>{{Kind::Value, {{0, 1}}, 0}}));
    StringList otherName = Names;
    otherName[0] = "Count";
    EXPECT_EQ(Diff(value, value, otherName),
              (std::vector<ArrayChange>{{Kind::ElementReplaced, {}, 0}}));
}

TEST(ArrayDiff, ValuesThatAreNoArraysDifferOnlyAsAWhole) {
    const Bytes value = Array({Stock(2, 6)});
    EXPECT_FALSE(Diff(value, Hex("01 05 00")));
    Bytes inactive = value;
    // The first byte is the active flag. A change to it, or bytes after the elements as below,
    // belongs to no element, and a list of element changes could not tell it.
    inactive[0] = '\0';
    EXPECT_FALSE(Diff(value, inactive));
    EXPECT_FALSE(Diff(value, value + "after"));
}

TEST(ArrayDiff, LevelsReadAsThePathTheyLeadTo) {
    const Bytes value = Array({Stock(2, 6), Stock(2, 6, Array({Stock(1, 6), Stock(9, 7)}))});
    // Follows {1, 2} to Items in the second element and {1, 0} to Amount in that array's second
    // element. The value is needed to look up which names the property numbers stand for.
    const auto path = PathAlongLevels("Stock", value, {{1, 2}, {1, 0}}, Names);
    ASSERT_TRUE(path);
    EXPECT_EQ(ElementPathText(*path), "Stock[1].Items[1].Amount");
    EXPECT_EQ(ElementText(*PathAlongLevels("Stock", value, {{1, 2}}, Names), 0),
              "Stock[1].Items[0]");
    // Without levels the path is the outer array itself. Element 3 is named although the value has
    // two, so the index is not checked against it.
    EXPECT_EQ(ElementText(*PathAlongLevels("Stock", value, {}, Names), 3), "Stock[3]");
    // The elements are 0 and 1, so a step into element 2 gives no path.
    EXPECT_FALSE(PathAlongLevels("Stock", value, {{2, 0}}, Names));
    EXPECT_FALSE(PathAlongLevels("Stock", value, {{0, 1}, {0, 0}}, Names)); // no array there
}

} // namespace
} // namespace brenvik::testing

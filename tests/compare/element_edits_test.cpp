/*
 * Tests of finding, changing and carrying elements of object arrays. Stock and Array build encoded
 * values whose names, types and item texts are indices into a string table, so a test can state
 * the exact bytes it expects. A place is found by names and then stands as levels, pairs of
 * element and property index with one pair for each array entered; the edits take the same pairs.
 * The carried-element tests lift an element out of one string table and set it into another by way
 * of its texts.
 */
#include "compare/element_edits.h"

#include "compare/template_access.h"
#include "document/errors.h"
#include "object_array_builder.h"
#include "test_documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// 0 Amount, 1 int, 2 ItemName, 3 bCString, 4 Items, 5 the nested array's type, then texts.
const StringList Names = {"Amount",        "int",         "ItemName",
                          "bCString",      "Items",       "bTObjArray<class gCItem>",
                          "Copper Kettle", "Dragon Scale"};
const Bytes Header = Hex("C9 00 01 02 03 04 C9 00");

// Amount is property 0 and ItemName property 1. Items follows as property 2 and is left out when
// items is empty, so Stock(2, 6) has no property 2. In Names, item 6 is Copper Kettle and item 7
// Dragon Scale.
ElementLayout Stock(std::uint32_t amount, std::uint16_t item, Bytes items = {}) {
    std::vector<ElementPropertyLayout> properties = {ElementProperty(0, 1, U32(amount)),
                                                     ElementProperty(2, 3, U16(item))};
    if (!items.empty()) properties.push_back(ElementProperty(4, 5, items));
    return Element(Header, properties);
}

Bytes Array(std::vector<ElementLayout> elements, Bytes trailing = {}) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    layout.trailing = std::move(trailing);
    return BuildObjectArray(layout);
}

TEST(ElementPlaces, APathLeadsByNamesToAnyDepthAndSaysWhereItStops) {
    const Bytes inner = Array({Stock(1, 6), Stock(9, 7)});
    const Bytes value = Array({Stock(2, 6), Stock(3, 7, inner)});

    // Outer element 1 has Items as property 2, and nested element 1 has ItemName as property 1,
    // hence the levels {1, 2} and {1, 1}. The step says "items": letter case is ignored, and the
    // printed path takes the table's spelling.
    const ElementPlace place =
        FindElementPlace(value, Names, {{1, "items"}, {1, "ItemName"}}, "Stock");

    EXPECT_EQ(place.Levels, (std::vector<ArrayLevel>{{1, 2}, {1, 1}}));
    // The number of elements in the array at each level, two outside and two inside.
    EXPECT_EQ(place.Counts, (std::vector<std::size_t>{2, 2}));
    EXPECT_EQ(place.Value, U16(7));
    EXPECT_EQ(place.Type, "bCString");
    EXPECT_EQ(ElementPathOf(value, Names, "Stock", place.Levels), "Stock[1].Items[1].ItemName");
    EXPECT_EQ(ElementPlaceAt(value, Names, place.Levels).Value, U16(7));

    // Three places to stop: an element index equal to the count, a name the element lacks, and a
    // step into a value that is no array. Each message gives the path as far as the walk came.
    const struct {
        std::vector<ElementStep> steps;
        std::string why;
    } refused[] = {
        {{{2, "Amount"}}, "Stock has 2 elements: there is no element 2"},
        {{{0, "Price"}}, "Stock[0] has no property \"Price\""},
        {{{0, "Amount"}, {0, "Amount"}},
         "Stock[0].Amount is of type \"int\", which holds no object array"},
    };
    for (const auto& c : refused) {
        try {
            (void)FindElementPlace(value, Names, c.steps, "Stock");
            // Reached only when nothing was thrown. The failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << c.why;
        } catch (const Refusal& refusal) {
            EXPECT_EQ(std::string(refusal.what()), c.why);
        }
    }
    try {
        (void)FindElementPlace(Hex("01 05 00"), Names, {{0, "Amount"}}, "Stock");
        ADD_FAILURE() << "a damaged array walked";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("Stock is an opaque value: the object array layout "
                                              "does not account for it (Damaged object array"));
    }
}

// Values set at any depth, an element left out and one appended, in one pass; the bytes no
// change touches (an odd word, an odd trailer, the bytes after the last element) as read.
TEST(ArrayEditsTest, ChangesAreMadeAtOnceAndTheRestStaysAsRead) {
    ElementLayout odd = Stock(4, 7);
    odd.properties[1].word = 77;
    odd.trailer = 5;
    const Bytes inner = Array({Stock(1, 6), Stock(9, 7)});
    const Bytes value = Array({Stock(2, 6), odd, Stock(3, 7, inner)}, "tail");

    ArrayEdits edits;
    EXPECT_TRUE(edits.Empty());
    edits.SetValue({{0, 0}}, U32(5));
    edits.SetValue({{2, 2}, {1, 0}}, U32(10));
    // Indices count the elements as read: leaving out nested element 0 does not shift the change
    // made to nested element 1, so the nested array ends as the single element Stock(10, 7).
    edits.RemoveElement({{2, 2}}, 0);
    // Empty levels mean the outermost array. The element lands after the last one but before the
    // bytes "tail". The 30 and 201 must give the bytes that ElementProperty and Element fill in by
    // themselves, or the comparison fails.
    edits.AppendElement({}, EncodeArrayElement(Header, {{0, 1, 30, U32(8)}}, 201));
    EXPECT_FALSE(edits.Empty());

    ElementLayout added = Element(Header, {ElementProperty(0, 1, U32(8))});
    EXPECT_EQ(edits.ApplyTo(value),
              Array({Stock(5, 6), odd, Stock(3, 7, Array({Stock(10, 7)})), added}, "tail"));
}

// The first three edits are taken by SetValue and refused in ApplyTo, the first moment the array
// itself is known: one element has no element 1, Stock without items has no property 2, and an int
// has no levels inside.
TEST(ArrayEditsTest, AChangeThatNamesWhatIsNotThereIsRefused) {
    const Bytes value = Array({Stock(2, 6)});
    ArrayEdits pastTheEnd;
    pastTheEnd.SetValue({{1, 0}}, U32(5));
    EXPECT_THROW((void)pastTheEnd.ApplyTo(value), Refusal);
    ArrayEdits noSuchProperty;
    noSuchProperty.SetValue({{0, 2}}, U32(5));
    EXPECT_THROW((void)noSuchProperty.ApplyTo(value), Refusal);
    ArrayEdits intoAnInt;
    intoAnInt.SetValue({{0, 0}, {0, 0}}, U32(5));
    EXPECT_THROW((void)intoAnInt.ApplyTo(value), Refusal);
    // One change replaces the whole value at {0, 2}, the other reaches inside that value. They
    // clash whatever the array holds, so the second SetValue refuses without waiting for ApplyTo.
    ArrayEdits both;
    both.SetValue({{0, 2}}, U32(5));
    EXPECT_THROW(both.SetValue({{0, 2}, {0, 0}}, U32(1)), Refusal);
}

TEST(ArrayEditsTest, AValueChangeAtAnElementPathIsMadeInTheDocument) {
    TemplateLayout layout = HeroLayout();
    layout.classes[1].properties.push_back(
        {.name = "Stock", .type = "bTObjArray<class gCStock>", .value = Array({Stock(2, 0)})});
    TemplateDocument doc = ReadLayout(layout);

    // Class 1, row 1 is the property just pushed. The place is given by levels, so it does not
    // matter what the indices in the array name in this document's table.
    SetElementValue(doc, 1, 1, {{0, 0}}, U32(7));

    EXPECT_EQ(ValueOf(PropertyOf(doc, 1, 1)), Array({Stock(7, 0)}));
    EXPECT_EQ(ValueOf(PropertyOf(doc, 1, 0)), ValueOf(PropertyOf(ReadLayout(layout), 1, 0)));
}

// An element goes to another table by the texts of its names, types and strings, nested
// arrays' among them.
TEST(CarriedElements, TheirStringsTravelByTheirText) {
    const Bytes value = Array({Stock(3, 7, Array({Stock(1, 6)}))});
    const ObjectArrayView view = DecodeObjectArrayView(value);
    const auto texts = ElementStrings(view.Elements[0], Names);
    ASSERT_TRUE(texts);
    // The order is that of the walk: a property's name, its type, then the text its value stands
    // for, or for an array the same again for its elements.
    EXPECT_EQ(*texts,
              (std::vector<std::string>{"Amount", "int", "ItemName", "bCString", "Dragon Scale",
                                        "Items", "bTObjArray<class gCItem>", "Amount", "int",
                                        "ItemName", "bCString", "Copper Kettle"}));
    const LoneElement carried(view.Elements[0].Span);
    EXPECT_EQ(CountStringPlaces(carried.View(), *texts), texts->size());
    // Two texts cannot cover the element's twelve places, so there is no count.
    EXPECT_EQ(CountStringPlaces(carried.View(), {"Amount", "int"}), std::nullopt);

    // The same texts in another order.
    const StringList other = {"Copper Kettle",
                              "Dragon Scale",
                              "bCString",
                              "ItemName",
                              "int",
                              "Amount",
                              "bTObjArray<class gCItem>",
                              "Items"};
    // The callback turns a text into its index in the new table: Amount goes from 0 to 5, Dragon
    // Scale from 7 to 1. An absent text would give 8, one past the end; here all of them are
    // present.
    const Bytes moved = RepointElement(carried, *texts, [&](std::uint16_t, const std::string& t) {
        return static_cast<std::uint16_t>(std::find(other.begin(), other.end(), t) - other.begin());
    });
    // Stock as it looks with the indices of the other table.
    const auto Moved = [](std::uint32_t amount, std::uint16_t item, Bytes items = {}) {
        std::vector<ElementPropertyLayout> properties = {ElementProperty(5, 4, U32(amount)),
                                                         ElementProperty(3, 2, U16(item))};
        if (!items.empty()) properties.push_back(ElementProperty(7, 6, items));
        return Element(Header, properties);
    };
    const Bytes expected = Array({Moved(3, 1, Array({Moved(1, 0)}))});
    EXPECT_EQ(moved, DecodeObjectArrayView(expected).Elements[0].Span);

    // What it means is the same in either table, and another text is another element.
    const ObjectArrayView there = DecodeObjectArrayView(expected);
    EXPECT_TRUE(SameElement(there.Elements[0], other, carried, *texts));
    StringList renamed = other;
    // Entry 0 is used only by the nested element's item, so a difference at depth is enough.
    renamed[0] = "Zinc Kettle";
    EXPECT_FALSE(SameElement(there.Elements[0], renamed, carried, *texts));
    // These bytes equal the carried ones, but through the other table index 0 reads Copper Kettle
    // instead of Amount.
    EXPECT_FALSE(SameElement(view.Elements[0], other, carried, *texts));
}

TEST(CarriedElements, AnIndexPastTheTableCannotTravel) {
    const Bytes value = Array({Stock(3, 40)});
    EXPECT_EQ(ElementStrings(DecodeObjectArrayView(value).Elements[0], Names), std::nullopt);
    // From ElementsStart on, the value is its one element. The added "x" makes it longer, and a
    // LoneElement must be exactly one element.
    EXPECT_THROW(LoneElement(Bytes(value).substr(array_layout::ElementsStart) + "x"), Refusal);
}

} // namespace
} // namespace brenvik::testing

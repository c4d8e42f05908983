/*
 * Checks how string-table indices are found inside raw property values and how they are rewritten
 * in place. References runs the visitor over a value and collects each hit with its byte position,
 * index, role and path, and the tests compare that list with offsets worked out by hand. Remapping
 * is then checked against the same positions. Types are looked up by index in Names, so the
 * numbers in the built elements depend on the order of that list.
 */
#include "compare/string_references.h"

#include "object_array_builder.h"

#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using Role = StringReference::Role;

// 0 Amount, 1 int, 2 ItemName, 3 bCString, 4 Items, 5 the nested array's type, 6 Script,
// 7 eCScriptProxyScript, then texts.
const StringList Names = {"Amount",       "int",
                          "ItemName",     "bCString",
                          "Items",        "bTObjArray<class gCItem>",
                          "Script",       "eCScriptProxyScript",
                          "Copper Kettle"};
const Bytes Header = Hex("C9 00 01 02 03 04 C9 00");

struct Found {
    std::size_t at;
    std::uint16_t index;
    Role role;
    std::vector<ArrayLevel> where;
    friend bool operator==(const Found&, const Found&) = default;
};
void PrintTo(const Found& f, std::ostream* os) {
    *os << "{at " << f.at << ", index " << f.index << ", role " << static_cast<int>(f.role)
        << ", levels " << f.where.size() << '}';
}

// Copies the levels out of ref.Where during the callback, so the results do not rely on what it
// points to afterwards.
std::vector<Found> References(std::string_view type, const Bytes& value, bool* complete = nullptr) {
    std::vector<Found> found;
    const bool all = ForEachStringReference(type, value, Names, [&](const StringReference& ref) {
        found.push_back({ref.At, ref.Index, ref.What, *ref.Where});
    });
    if (complete != nullptr) *complete = all;
    return found;
}

TEST(StringReferences, ValuesNameTheirEntryAtTheirIndex) {
    EXPECT_EQ(References("bCString", U16(8)), (std::vector<Found>{{0, 8, Role::Value, {}}}));
    EXPECT_EQ(References("eCScriptProxyScript", Hex("01 00 01 08 00")),
              (std::vector<Found>{{3, 8, Role::Value, {}}}));
    // A zero first word holds a character, not a reference.
    EXPECT_EQ(References("eCScriptProxyScript", Hex("00 00 41 08 00")), std::vector<Found>{});
    // Both halves of this int equal 8, a valid index, yet nothing is reported: the type decides,
    // not the bytes.
    EXPECT_EQ(References("int", U16(8) + U16(8)), std::vector<Found>{});
}

TEST(StringReferences, ArraysNameEntriesByElementNamesTypesAndValuesToAnyDepth) {
    ObjectArrayLayout inner;
    inner.elements = {Element(Header, {ElementProperty(6, 7, Hex("01 00 01 08 00"))})};
    ObjectArrayLayout outer;
    outer.elements = {Element(Header, {ElementProperty(0, 1, U32(2))}),
                      Element(Header, {ElementProperty(2, 3, U16(8)),
                                       ElementProperty(4, 5, BuildObjectArray(inner))})};
    const Bytes value = BuildObjectArray(outer);
    // Element 0 at 5: header 8, count 4, record at 17; element 1 at 17 + 10 + 4 + 2 = 33.
    const std::size_t second = 33 + 12, nested = second + 12 + 10;
    bool complete = false;
    // Here second is 45 and nested is 67. A record puts its name at +0, its type at +2 and its
    // value at +10, so the nested array's own record starts at 57. Each level pairs an element
    // with a property: {1, 1} is Items in element 1.
    EXPECT_EQ(References("bTObjArray<class gCStock>", value, &complete),
              (std::vector<Found>{
                  {17, 0, Role::ElementName, {{0, 0}}},
                  {19, 1, Role::ElementType, {{0, 0}}},
                  {second, 2, Role::ElementName, {{1, 0}}},
                  {second + 2, 3, Role::ElementType, {{1, 0}}},
                  {second + 10, 8, Role::Value, {{1, 0}}},
                  {nested - 10, 4, Role::ElementName, {{1, 1}}},
                  {nested - 8, 5, Role::ElementType, {{1, 1}}},
                  {nested + 17, 6, Role::ElementName, {{1, 1}, {0, 0}}},
                  {nested + 19, 7, Role::ElementType, {{1, 1}, {0, 0}}},
                  {nested + 27 + 3, 8, Role::Value, {{1, 1}, {0, 0}}},
              }));
    EXPECT_TRUE(complete);

    const Bytes moved =
        RemapStringReferences("bTObjArray<class gCStock>", value, Names, [](std::uint16_t index) {
            return static_cast<std::uint16_t>(index + 100);
        });
    ASSERT_EQ(moved.size(), value.size());
    // Positions come from the unmoved value, because shifted type indices such as 101 lie past the
    // nine Names and could not be looked up.
    for (const Found& f : References("bTObjArray<class gCStock>", value))
        EXPECT_EQ(LoadU16(moved.data() + f.at), f.index + 100) << "at " << f.at;
}

TEST(StringReferences, AnArrayThatDoesNotDecodeIsOpaque) {
    // Starts as true so that the check below proves it was set to false. The bytes announce five
    // elements and then end.
    bool complete = true;
    EXPECT_EQ(References("bTObjArray<class gCStock>", Hex("01 05 00 00 00"), &complete),
              std::vector<Found>{});
    EXPECT_FALSE(complete);
    const Bytes broken = Hex("01 05 00 00 00");
    EXPECT_EQ(RemapStringReferences(
                  "bTObjArray<class gCStock>", broken, Names,
                  [](std::uint16_t) { return std::uint16_t{0}; }, &complete),
              broken);
    EXPECT_FALSE(complete);
}

} // namespace
} // namespace brenvik::testing

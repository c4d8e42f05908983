/*
 * Checks how a property's type name decides the way its value is treated. One table lists type
 * names with the kind expected and the answers of the yes-or-no questions asked about them, so
 * that classification and predicates are tested against the same row. Two further tests use the
 * outcome: one finds the string table index inside a value of a given kind, the other cuts the
 * enum's name out of the type name.
 */
#include "values/type_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brenvik {
namespace {

struct TypeCase {
    std::string typeName;
    ValueKind kind;
    // True for StringRef and UncheckedStringRef alike: the two kinds differ, but both hold a
    // reference to a string.
    bool stringRef;
    bool entityRef;
    // In the table this holds for the four plain kinds, int, float, long and bool, and for enums.
    bool gridEditable;
};

// The first matching row decides; exact names are compared with letter case, the two
// families by their beginning only.
const TypeCase TypeCases[] = {
    {"int", ValueKind::Int, false, false, true},
    {"float", ValueKind::Float, false, false, true},
    {"long", ValueKind::Long, false, false, true},
    {"bool", ValueKind::Bool, false, false, true},
    {"bCString", ValueKind::StringRef, true, false, false},
    {"eCLocString", ValueKind::StringRef, true, false, false},
    {"gCBookLocString", ValueKind::StringRef, true, false, false},
    {"gCLetterLocString", ValueKind::StringRef, true, false, false},
    {"bCSpeedTreeResourceString", ValueKind::UncheckedStringRef, true, false, false},
    {"eCGuiBitmapProxy2", ValueKind::UncheckedStringRef, true, false, false},
    {"eCTemplateEntityProxy", ValueKind::EntityRef, false, true, false},
    {"eCEntityProxy", ValueKind::EntityRef, false, true, false},
    {"eCScriptProxyScript", ValueKind::ScriptProxy, false, false, false},
    {"gCScriptProxyAIState", ValueKind::ScriptProxy, false, false, false},
    {"bCVector", ValueKind::Vector, false, false, false},
    {"bCRange1", ValueKind::Range, false, false, false},
    {"bTPropertyContainer<enum gEWeatherKind>", ValueKind::Enum, false, false, true},
    {"bTPropertyContainer<enum", ValueKind::Enum, false, false, true},
    {"bTPropertyContainer<enumX", ValueKind::Enum, false, false, true},
    {"bTObjArray<class gCTrophyStack>", ValueKind::ObjectArray, false, false, false},
    {"bTObjArray<class", ValueKind::ObjectArray, false, false, false},
    // Near misses fall to the last row.
    {"Int", ValueKind::Other, false, false, false},
    {"INT", ValueKind::Other, false, false, false},
    {"int ", ValueKind::Other, false, false, false},
    {"Bool", ValueKind::Other, false, false, false},
    {"bcstring", ValueKind::Other, false, false, false},
    {"bTPropertyContainer<enu", ValueKind::Other, false, false, false},
    {"btPropertyContainer<enum Colour>", ValueKind::Other, false, false, false},
    {"bTObjArray<clas", ValueKind::Other, false, false, false},
    {" bTObjArray<class X>", ValueKind::Other, false, false, false},
    {"bCGuid", ValueKind::Other, false, false, false},
    {"", ValueKind::Other, false, false, false},
};

// The brackets make a leading or trailing space, and the empty name, visible in a failure.
void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << "[" << c.typeName << "]";
}

class TypeTable : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeTable, ClassifiesTypeNameAsItsFirstMatchingRow) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(KindOfType(c.typeName), c.kind);
    // The enum and array answers have no column of their own; they must follow from the kind, so a
    // row cannot contradict itself.
    EXPECT_EQ(IsEnumType(c.typeName), c.kind == ValueKind::Enum);
    EXPECT_EQ(IsObjectArrayType(c.typeName), c.kind == ValueKind::ObjectArray);
    EXPECT_EQ(IsStringRefType(c.typeName), c.stringRef);
    EXPECT_EQ(IsEntityRefType(c.typeName), c.entityRef);
    EXPECT_EQ(IsGridEditable(c.typeName), c.gridEditable);
}

INSTANTIATE_TEST_SUITE_P(AllRows, TypeTable, testing::ValuesIn(TypeCases));

// Where a value refers to a string entry: what its display shows, what usage counts, what a
// patch carries by text.
TEST(StringIndexIn, FindsTheIndexWhereTheDisplayShowsAnEntry) {
    using namespace std::string_literals;
    // The s suffix makes strings that keep their NUL bytes. An index is two bytes, low byte first:
    // 05 01 reads as 0x0105. In a script proxy it stands in the fourth and fifth bytes, so 01 00
    // 01 09 00 gives 9, while the same value with 00 as its third byte gives nothing.
    const struct {
        ValueKind kind;
        Bytes value;
        std::optional<std::uint16_t> index;
    } cases[] = {
        {ValueKind::StringRef, "\x05\x01"s, 0x0105},
        {ValueKind::StringRef, "\x05\x01\xFF"s, 0x0105}, // longer: the first two bytes
        {ValueKind::UncheckedStringRef, "\x07\x00"s, 7},
        {ValueKind::StringRef, "\x05"s, std::nullopt}, // no whole index
        {ValueKind::ScriptProxy, "\x01\x00\x01\x09\x00"s, 9},
        {ValueKind::ScriptProxy, "\x00\x00\x41\x09\x00"s, std::nullopt}, // a character
        {ValueKind::ScriptProxy, "\x01\x00\x00\x09\x00"s, std::nullopt}, // flag off
        {ValueKind::ScriptProxy, "\x01\x00\x01\x09"s, std::nullopt},     // cut short
        {ValueKind::Int, "\x05\x01\x00\x00"s, std::nullopt},
    };
    // The loop streams the kind's number so that a failure tells which sort of row broke.
    for (const auto& c : cases)
        EXPECT_EQ(StringIndexIn(c.kind, c.value), c.index) << static_cast<int>(c.kind);
}

// The prefix is 25 characters long, its space included. "<enum >" has just the ">" left after it,
// and "<enum" is one character shorter than the prefix; both must give an empty name and not an
// error.
TEST(EnumNameOf, IsTheTypeNameBetweenItsPrefixAndItsLastCharacter) {
    EXPECT_EQ(EnumNameOf("bTPropertyContainer<enum gEMood>"), "gEMood");
    EXPECT_EQ(EnumNameOf("bTPropertyContainer<enum >"), "");
    EXPECT_EQ(EnumNameOf("bTPropertyContainer<enum"), "");
}

} // namespace
} // namespace brenvik

#include "compare/string_usage.h"
#include "test_documents.h"

#include "document/errors.h"
#include "object_array_builder.h"

#include <gtest/gtest.h>

namespace brenvik {
void PrintTo(const StringUsage& usage, std::ostream* os) {
    *os << "{class names " << usage.ClassNames << ", property names " << usage.PropertyNames
        << ", type names " << usage.TypeNames << ", values " << usage.Values << '}';
}
} // namespace brenvik

namespace brenvik::testing {
namespace {

using namespace fixtures;

// Strings 0-3 given; the builder appends the names and types from 4 on: Hero 4, Greeting 5,
// bCString 6, Title 7, eCLocString 8, Script 9, eCScriptProxyScript 10, CharScript 11,
// Items 12, bTObjArray<class gCItem> 13, Broken 14, Villain 15.
TemplateLayout UsageLayout() {
    TemplateLayout layout;
    layout.strings = {"Hello", "Spare", "OnUse", "Inner"};
    ObjectArrayLayout items;
    items.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(3, 6, U16(0))})};
    ClassLayout hero{.name = "Hero"};
    hero.properties = {
        {.name = "Greeting", .type = "bCString", .value = U16(0)},
        {.name = "Title", .type = "eCLocString", .value = U16(0)},
        {.name = "Script", .type = "eCScriptProxyScript", .value = Hex("01 00 01 02 00")},
        // A zero first word holds a character: the index-like bytes after it refer to nothing.
        {.name = "CharScript", .type = "eCScriptProxyScript", .value = Hex("00 00 41 02 00")},
        {.name = "Items", .type = "bTObjArray<class gCItem>", .value = BuildObjectArray(items)},
        {.name = "Broken", .type = "bTObjArray<class gCItem>", .value = Hex("01 FF FF FF 7F")},
    };
    ClassLayout villain{.name = "Villain"};
    villain.properties = {{.name = "Greeting", .type = "bCString", .value = U16(4)}};
    layout.classes = {hero, villain, ClassLayout{.name = "Hero"}};
    return layout;
}

struct UsesCase {
    std::size_t index;
    StringUsage expected; // class names, property names, type names, values
};
void PrintTo(const UsesCase& c, std::ostream* os) {
    *os << "string " << c.index;
}

class UsesOfOneString : public ::testing::TestWithParam<UsesCase> {};
TEST_P(UsesOfOneString, CountEveryKindOfUse) {
    const TemplateDocument doc = ReadLayout(UsageLayout());
    EXPECT_EQ(CountUsesOfString(doc, GetParam().index), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Strings, UsesOfOneString,
    ::testing::Values(UsesCase{0, {0, 0, 0, 3}},  // Hello: two references, one in an element
                      UsesCase{1, {0, 0, 0, 0}},  // Spare
                      UsesCase{2, {0, 0, 0, 1}},  // OnUse: the script
                      UsesCase{3, {0, 1, 0, 0}},  // Inner: an element's property name
                      UsesCase{4, {2, 0, 0, 1}},  // Hero: two classes, Villain's reference
                      UsesCase{5, {0, 2, 0, 0}},  // Greeting in two classes
                      UsesCase{6, {0, 0, 3, 0}},  // bCString, once inside the array
                      UsesCase{10, {0, 0, 2, 0}}, // eCScriptProxyScript
                      UsesCase{13, {0, 0, 2, 0}}, // the array type
                      UsesCase{15, {1, 0, 0, 0}}  // Villain
                      ));

TEST(CountUsesOfString, AgreesWithTheWholeTableCountForEveryEntry) {
    const TemplateDocument doc = ReadLayout(UsageLayout());
    const UsageCount all = CountStringUsage(doc);
    EXPECT_EQ(all.DamagedArrays, 1u);
    ASSERT_EQ(all.PerString.size(), doc.StringTable.size());
    for (std::size_t k = 0; k < doc.StringTable.size(); ++k)
        EXPECT_EQ(CountUsesOfString(doc, k), all.PerString[k]) << "string " << k;
}

// Values and the string table as edited count, not as read.
TEST(CountUsesOfString, CountsTheDocumentAsEdited) {
    TemplateDocument doc = ReadLayout(UsageLayout());
    TProperty& greeting = doc.ClassProperties.Item(1, 0);
    doc.ReplaceValue(1, greeting, U16(1)); // Villain's Greeting now refers to Spare
    EXPECT_EQ(CountUsesOfString(doc, 1), (StringUsage{0, 0, 0, 1}));
    EXPECT_EQ(CountUsesOfString(doc, 4), (StringUsage{2, 0, 0, 0}));

    doc.StringTable[8] = "int"; // Title's type is no string reference any more
    EXPECT_EQ(CountUsesOfString(doc, 0), (StringUsage{0, 0, 0, 2}));
}

TEST(CountUsesOfString, AnEntryPastTheTableIsRefused) {
    const TemplateDocument doc = ReadLayout(UsageLayout());
    EXPECT_THROW((void)CountUsesOfString(doc, doc.StringTable.size()), ListIndexError);
}

} // namespace
} // namespace brenvik::testing

/*
 * Checks the pair of texts that describes a change from one value to another. Normally each side
 * is shown as its type displays it; when the bytes differ but those texts are alike, both sides
 * turn to hex in angle brackets and AsHex is set. The table runs this rule with one shared string
 * table for both sides. The separate tests cover an entity proxy that displays nothing and two
 * documents with types and string tables of their own.
 */
#include "values/value_change.h"
#include "document/codecs.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <cctype>

namespace brenvik {
namespace {

using namespace fixtures;

// Entries 0 and 2 hold the same text on purpose: a reference moved from one to the other changes
// the bytes but not what is shown.
const StringList Strings = {"Sword", "Shield", "Sword"};

// A GuidRef of 20 bytes whose first byte is first.
Bytes Guid(char first) {
    Bytes guid(20, '\x11');
    guid[0] = first;
    return guid;
}

// Labels may contain spaces here, because the name function at the end of the instantiation turns
// them into underscores.
struct ChangeCase {
    const char* what;
    std::string type;
    Bytes oldValue, newValue;
    std::string oldText, newText;
    bool asHex;
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.what;
}

class ValueChanges : public ::testing::TestWithParam<ChangeCase> {};
TEST_P(ValueChanges, ShowTheTextsOrTheHexWhereTheTextsAreAlike) {
    ValueContext context;
    // The context stores a pointer, so the list must outlive it; Strings does, having static
    // lifetime.
    context.StringTable = &Strings;
    const ChangeCase& c = GetParam();
    const ValueChangeText change = DescribeValueChange(c.type, c.oldValue, c.newValue, context);
    EXPECT_EQ(change.Old, c.oldText);
    EXPECT_EQ(change.New, c.newText);
    EXPECT_EQ(change.AsHex, c.asHex);
}
// An int of 42 with a fifth byte still displays as 42, so the change is shown as <2A000000> and
// <2A00000000>. The gCBlob row has AsHex false although its texts are hex: that is its ordinary
// display, and it already differs. Equal bytes give equal texts without turning to hex.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueChanges,
    ::testing::Values(
        ChangeCase{"int", "int", I32(42), I32(-1), "42", "-1", false},
        ChangeCase{"int given a fifth byte", "int", I32(42), I32(42) + U8(0), "<2A000000>",
                   "<2A00000000>", true},
        ChangeCase{"float", "float", F32(1.5f), F32(2.5f), "1.5", "2.5", false},
        ChangeCase{"two different NaNs", "float", U32(0x7FC00000), U32(0x7FC00001), "<0000C07F>",
                   "<0100C07F>", true},
        ChangeCase{"zero and minus zero", "float", F32(0.0f), F32(-0.0f), "<00000000>",
                   "<00000080>", true},
        ChangeCase{"bool", "bool", U8(0), U8(1), "false", "true", false},
        ChangeCase{"bool 01 to 02", "bool", U8(1), U8(2), "<01>", "<02>", true},
        ChangeCase{"string reference", "bCString", U16(0), U16(1), "Sword", "Shield", false},
        ChangeCase{"reference to an entry of the same text", "bCString", U16(0), U16(2), "<0000>",
                   "<0200>", true},
        ChangeCase{"GUIDs that print alike", "eCEntityProxy", Hex("01 00 01") + Guid('\x01'),
                   Hex("01 00 01") + Guid('\x01') + U8(7),
                   "<010001" + HexEncode(Guid('\x01')) + ">",
                   "<010001" + HexEncode(Guid('\x01')) + "07>", true},
        ChangeCase{"GUIDs that print differently", "eCEntityProxy", Hex("01 00 01") + Guid('\x01'),
                   Hex("01 00 01") + Guid('\x02'), GuidRefToText(Guid('\x01')),
                   GuidRefToText(Guid('\x02')), false},
        ChangeCase{"a type shown as hex", "gCBlob", Hex("01 02"), Hex("01 03"), "<0102>", "<0103>",
                   false},
        ChangeCase{"the same bytes", "int", I32(7), I32(7), "7", "7", false}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a parameter name, so "bool 01 to 02"
        // becomes "bool_01_to_02". Two labels must not become equal this way. The cast is needed
        // because isalnum is undefined for a negative char.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The entity proxy whose flag is off shows nothing whatever its GUID: the change shows as hex.
TEST(ValueChange, EntityProxiesWithoutTheirFlagDifferInHex) {
    ValueContext context;
    const Bytes before = Hex("01 00 00") + Guid('\x01');
    const Bytes after = Hex("01 00 00") + Guid('\x02');
    const ValueChangeText change = DescribeValueChange("eCEntityProxy", before, after, context);
    EXPECT_TRUE(change.AsHex);
    EXPECT_EQ(change.Old, "<010000" + HexEncode(Guid('\x01')) + ">");
    EXPECT_EQ(change.New, "<010000" + HexEncode(Guid('\x02')) + ">");
}

// Two documents: each side is shown with its own type and string table.
TEST(ValueChange, EachSideIsShownInItsOwnDocument) {
    const StringList oldStrings = {"A"};
    const StringList newStrings = {"X", "A"};
    ValueContext oldContext, newContext;
    oldContext.StringTable = &oldStrings;
    newContext.StringTable = &newStrings;

    // The same index 0 stands for "A" in the old table and "X" in the new, so the texts differ
    // although the bytes do not.
    const ValueChangeText renamed =
        DescribeValueChange("bCString", U16(0), oldContext, "bCString", U16(0), newContext);
    EXPECT_EQ(renamed.Old, "A");
    EXPECT_EQ(renamed.New, "X");
    EXPECT_FALSE(renamed.AsHex);

    // Index 0 in the old table and index 1 in the new both lead to "A". The texts are alike and
    // the bytes differ, so hex is shown: <0000> and <0100>.
    const ValueChangeText moved =
        DescribeValueChange("bCString", U16(0), oldContext, "bCString", U16(1), newContext);
    EXPECT_EQ(moved.Old, "<0000>");
    EXPECT_EQ(moved.New, "<0100>");
    EXPECT_TRUE(moved.AsHex);

    // Only the type differs. With equal bytes and equal texts there is nothing for hex to tell
    // apart, so a change of type does not show in this result.
    const ValueChangeText retyped =
        DescribeValueChange("int", I32(7), oldContext, "long", I32(7), newContext);
    EXPECT_EQ(retyped.Old, "7");
    EXPECT_EQ(retyped.New, "7");
    EXPECT_FALSE(retyped.AsHex);
}

} // namespace
} // namespace brenvik

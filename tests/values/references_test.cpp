/*
 * Checks how raw values that refer to a string or an entity are read for editing and turned back
 * into bytes. A string reference is a two-byte index into a table of strings. An entity reference
 * is a two-byte lead word, a flag byte and, when active, 16 GUID bytes and a four-byte number.
 * ReadEntityRef splits such a value into a view, and EntityRefBytes rebuilds a value from the
 * view's three fields, so the last tests run both directions in turn.
 */
#include "values/references.h"

#include "document/codecs.h"
#include "template_builder.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

using fixtures::Hex;

TEST(StringRefTest, BytesAreTheLittleEndianIndex) {
    EXPECT_EQ(StringRefBytes(7), Hex("07 00"));
    EXPECT_EQ(StringRefBytes(0xABCD), Hex("CD AB"));
}

struct SelectionCase {
    const char* value;
    std::size_t stringCount;
    int expected;
};

TEST(StringRefTest, SelectionIsTheIndexOnlyWhenItNamesAString) {
    // A selection needs two bytes and an index below stringCount: 05 00 reads as 5, which is out
    // of range for 3 strings, so the result is -1. Index 65535 is an ordinary one when there are
    // 70000 strings.
    const SelectionCase cases[] = {
        {"02 00", 3, 2},         {"00 00", 1, 0},
        {"05 00", 3, -1},        {"03 00", 3, -1},      // index equal to the count
        {"05", 10, -1},          {"", 10, -1},          // too short for an index
        {"FF FF", 70000, 65535}, {"01 00 09 09", 3, 1}, // bytes after the index are ignored
    };
    for (const SelectionCase& c : cases)
        EXPECT_EQ(StringRefSelection(Hex(c.value), c.stringCount), c.expected)
            << "value " << c.value << ", " << c.stringCount << " strings";
}

// Lead word and flag are the minimum. An inactive reference carries nothing more, so 01 00 00 is
// already complete.
TEST(EntityRefTest, OnlyValuesOfThreeBytesOrMoreAreEditable) {
    EXPECT_FALSE(IsEditableEntityRef(Hex("")));
    EXPECT_FALSE(IsEditableEntityRef(Hex("01 00")));
    EXPECT_TRUE(IsEditableEntityRef(Hex("01 00 00")));
}

struct EntityViewCase {
    const char* name;
    Bytes value;
    bool active;
    std::string guidText;
};

TEST(EntityRefTest, ViewShowsFlagAndGuidText) {
    // The first three GUID groups are little-endian and the last eight bytes stand in order, so 00
    // 01 02 03 reads as 03020100. The number 2A 00 00 00 becomes hex 2A without leading zeros.
    const Bytes guid = Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00");
    const std::string guidText = "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A";
    const EntityViewCase cases[] = {
        {"inactive", Hex("AA BB 00") + guid, false, ""},
        {"inactive, bare", Hex("AA BB 00"), false, ""},
        {"active", Hex("AA BB 01") + guid, true, guidText},
        {"any nonzero flag is active", Hex("AA BB 80") + guid, true, guidText},
        {"bytes beyond the reference are not shown", Hex("AA BB 01") + guid + Hex("FF FF"), true,
         guidText},
        {"short reference: missing bytes are zero", Hex("AA BB 01 01 02 03 04 05"), true,
         "{04030201-0005-0000-0000-000000000000}:0"},
        {"active flag and nothing after it", Hex("AA BB 01"), true,
         "{00000000-0000-0000-0000-000000000000}:0"},
    };
    for (const EntityViewCase& c : cases) {
        const EntityRefView view = ReadEntityRef(c.value);
        EXPECT_EQ(view.LeadWord, Hex("AA BB")) << c.name;
        EXPECT_EQ(view.Active, c.active) << c.name;
        EXPECT_EQ(view.GuidText, c.guidText) << c.name;
    }
}

struct EntityBytesCase {
    const char* name;
    bool active;
    std::string text;
    Bytes expected;
};

TEST(EntityRefTest, OkBuildsLeadWordFlagAndGuidRef) {
    const Bytes guid = Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00");
    const EntityBytesCase cases[] = {
        {"active", true, "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A", Hex("12 34 01") + guid},
        {"lower-case digits", true, "{03020100-0504-0706-0809-0a0b0c0d0e0f}:2a",
         Hex("12 34 01") + guid},
        {"empty text makes it inactive", true, "", Hex("12 34 00")},
        {"inactive ignores the text", false, "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A",
         Hex("12 34 00")},
        {"text without a number", true, "{03020100-0504-0706-0809-0A0B0C0D0E0F}",
         Hex("12 34 01") + guid.substr(0, 16) + Hex("00 00 00 00")},
    };
    // Compared as hex so that a mismatch prints readable bytes.
    for (const EntityBytesCase& c : cases)
        EXPECT_EQ(HexEncode(EntityRefBytes(Hex("12 34"), c.active, c.text)), HexEncode(c.expected))
            << c.name;
}

TEST(EntityRefTest, ActiveValueShownAndTakenBackIsUnchanged) {
    // In between, this value has the text {76543210-BA98-FEDC-0123-456789ABCDEF}:7FFFFFFF.
    const Bytes value = Hex("07 00 01 10 32 54 76 98 BA DC FE 01 23 45 67 89 AB CD EF FF FF FF 7F");
    const EntityRefView view = ReadEntityRef(value);
    EXPECT_EQ(EntityRefBytes(view.LeadWord, view.Active, view.GuidText), value);
}

TEST(EntityRefTest, BytesBeyondTheReferenceAreNotCarriedOver) {
    const Bytes reference = Hex("09 00 01") + Bytes(20, '\x11');
    const EntityRefView view = ReadEntityRef(reference + Hex("DE AD"));
    EXPECT_EQ(EntityRefBytes(view.LeadWord, view.Active, view.GuidText), reference);
    // An inactive value loses everything after its flag, so five bytes come back as three.
    const EntityRefView inactive = ReadEntityRef(Hex("09 00 00 DE AD"));
    EXPECT_EQ(EntityRefBytes(inactive.LeadWord, inactive.Active, inactive.GuidText),
              Hex("09 00 00"));
}

} // namespace
} // namespace brenvik

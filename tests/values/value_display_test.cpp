/*
 * Checks the text shown for a raw property value. The type name selects how the bytes are read,
 * and a context supplies the string table, the data directory with the enum list files and the
 * decimal separator. Floats are tested first by bit pattern, since vectors and ranges show their
 * numbers in the same form. A table then covers the types with exact, short and long values, and
 * the last tests write enum lists to a temporary directory. Depending on the type, a value that is
 * too short is filled with zeros, shown as hex or shown as empty text.
 */
#include "values/value_display.h"

#include "document/codecs.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace brenvik {
namespace {

using fixtures::F32;
using fixtures::Hex;
using fixtures::TempDir;

// ---- Float text --------------------------------------------------------------------------

struct FloatCase {
    // Given as bits because the NaN patterns must be exact; a decimal literal could not tell
    // 0x7FC00000 from 0x7F800001.
    std::uint32_t bits;
    char separator;
    std::string text;
};

// Text has at most 15 significant digits, with trailing zeros dropped: 0x3DCCCCCD is about
// 0.10000000149011612 and shows as 0.100000001490116. Below 0.0001, or with more than 15 digits
// before the point, the form is scientific, with neither plus sign nor padding in the exponent.
// Negative zero and NaN lose their sign.
const FloatCase FloatCases[] = {
    {0x3FC00000, '.', "1.5"},
    {0x3FC00000, ',', "1,5"},
    {0x3DCCCCCD, '.', "0.100000001490116"},
    {0x3DCCCCCD, ',', "0,100000001490116"},
    {0x38D1B717, '.', "9.99999974737875E-5"},
    {0x3A83126F, '.', "0.00100000004749745"},
    {0x5A0E1BCA, '.', "1.00000002725642E16"},
    {0x5A0E1BCA, ',', "1,00000002725642E16"},
    {0x58635FA9, '.', "999999986991104"},
    {0x42C80000, '.', "100"},
    {0x00000000, '.', "0"},
    {0x80000000, '.', "0"},
    {0xFF800000, '.', "-INF"},
    {0x7F800000, '.', "INF"},
    {0x7FC00000, '.', "NAN"},
    {0xFFC00000, '.', "NAN"},
    {0x7F800001, '.', "NAN"}, // signalling
    {0xC0200000, '.', "-2.5"},
    {0xC0200000, ',', "-2,5"},
    {0x3E800000, '.', "0.25"},
    {0x3E99999A, '.', "0.300000011920929"}, // 0.300000011920928955...: the 16th digit rounds up
    {0x4B800000, '.', "16777216"},
    // Either side of the two switches between fixed and scientific notation.
    {0x39000000, '.', "0.0001220703125"},     // 2^-13
    {0x38800000, '.', "6.103515625E-5"},      // 2^-14
    {0x58000000, '.', "562949953421312"},     // 2^49, 15 digits
    {0x58800000, '.', "1.12589990684262E15"}, // 2^50, 16 digits
    {0x7F7FFFFF, '.', "3.40282346638529E38"}, // largest finite
    {0xFF7FFFFF, ',', "-3,40282346638529E38"},
    {0x00000001, '.', "1.40129846432482E-45"}, // smallest subnormal
    {0x00003FC0, '.', "2.2869190937781E-41"},
};

void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << std::hex << c.bits << " separator " << c.separator;
}

class FloatDisplay : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatDisplay, WritesFifteenDigitGeneralForm) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(std::bit_cast<float>(c.bits), c.separator), c.text);
}

INSTANTIATE_TEST_SUITE_P(Singles, FloatDisplay, testing::ValuesIn(FloatCases));

// ---- The type table ----------------------------------------------------------------------

struct DisplayCase {
    std::string typeName;
    Bytes value;
    std::string text;
};

// These strings must stay above DisplayCases, whose rows are built from them: such globals are
// initialized in order of definition. The GUID bytes 33 22 11 00 are read little-endian and give
// 00112233.
const std::string Guid = "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF 2A 00 00 00";
const std::string GuidText = "{00112233-4455-6677-8899-AABBCCDDEEFF}:2A";
// One byte less than the GUID and number of an active entity reference, so the value is shown as
// hex instead of being padded.
const std::string NineteenBytes = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12";

// A range takes its first and its last four bytes. F32(1.5f) followed by 00 00 is 00 00 C0 3F 00
// 00, so the last group is C0 3F 00 00, the bits 0x00003FC0, shown as 2.2869190937781E-41. A
// script proxy whose first two bytes are zero shows its third byte as a character. Otherwise that
// byte is a flag: zero shows nothing, and nonzero needs a valid string index after it, or the
// whole value appears as hex.
const DisplayCase DisplayCases[] = {
    {"int", Hex("FF FF FF FF"), "-1"},
    {"int", Hex("00 00 00 80"), "-2147483648"},
    {"int", Hex("2A 00 00 00 FF"), "42"},
    {"int", Hex("2A 00"), "42"},
    {"int", Hex(""), "0"},
    {"long", Hex("FF FF FF FF"), "4294967295"},
    {"long", Hex("00 00 00 80"), "2147483648"},
    {"long", Hex("07"), "7"},
    {"float", F32(1.5f), "1.5"},
    {"float", Hex(""), "0"},
    {"bool", Hex("02"), "true"},
    {"bool", Hex("00"), "false"},
    {"bool", Hex("00 01"), "false"},
    {"bool", Hex(""), "false"},
    {"bCString", Hex("03 00"), "Three"},
    {"bCString", Hex("01 00 FF"), "One"},
    {"bCString", Hex("02 00"), ""},
    {"bCString", Hex("06 00"), ""}, // index equal to the count
    {"bCString", Hex("01"), ""},
    {"eCLocString", Hex("04 00"), "Four"},
    {"gCBookLocString", Hex("05 00"), "Five"},
    {"gCLetterLocString", Hex("00 00"), "Zero"},
    {"bCSpeedTreeResourceString", Hex("05 00"), "Five"},
    {"bCSpeedTreeResourceString", Hex("FF FF"), ""},
    {"bCSpeedTreeResourceString", Hex("05"), ""},
    {"eCGuiBitmapProxy2", Hex(""), ""},
    {"eCEntityProxy", Hex("01 00 00"), ""},
    {"eCEntityProxy", Hex("01 00"), "<0100>"},
    {"eCEntityProxy", Hex("01 00 01 " + NineteenBytes),
     "<010001" + std::string("000102030405060708090A0B0C0D0E0F101112") + ">"},
    {"eCEntityProxy", Hex("AB CD 01 " + Guid), GuidText},
    {"eCTemplateEntityProxy", Hex("AB CD 07 " + Guid + " 99"), GuidText},
    {"eCTemplateEntityProxy", Hex("AB CD 00 " + Guid), ""},
    {"eCScriptProxyScript", Hex("00 00 41"), "A"},
    {"eCScriptProxyScript", Hex("00 00 41 FF FF"), "A"},
    {"eCScriptProxyScript", Hex("00 00 00"), std::string(1, '\0')},
    {"eCScriptProxyScript", Hex("01 00 00"), ""},
    {"eCScriptProxyScript", Hex("01 00"), "<0100>"},
    {"eCScriptProxyScript", Hex("01 00 01 05"), "<01000105>"},
    {"eCScriptProxyScript", Hex("01 00 01 05 00"), "Five"},
    {"eCScriptProxyScript", Hex("01 00 01 06 00"), "<0100010600>"},
    {"gCScriptProxyAIState", Hex("00 02 07 03 00"), "Three"},
    {"bCVector", F32(1) + F32(2) + F32(3), "(1; 2; 3)"},
    {"bCVector", F32(-0.25f) + F32(2) + F32(3) + Hex("FF"), "(-0.25; 2; 3)"},
    {"bCVector", F32(1.5f), "(1.5; 0; 0)"},
    {"bCVector", Hex(""), "(0; 0; 0)"},
    {"bCRange1", F32(1.5f) + F32(-2), "(1.5--2)"},
    {"bCRange1", F32(1.5f), "(1.5-1.5)"},
    {"bCRange1", F32(1) + F32(9) + F32(2), "(1-2)"},
    {"bCRange1", F32(1.5f) + Hex("00 00"), "(1.5-2.2869190937781E-41)"}, // overlapping groups
    {"bCRange1", Hex(""), "(0-0)"},
    {"bTPropertyContainer<enum Colour>", Hex("C9 00 02 00 00 00"), "2"},
    {"bTPropertyContainer<enum Colour>", Hex("C9 00 FF FF FF FF"), "-1"},
    {"bTPropertyContainer<enum Colour>", Hex("C9 00 00 00 07 00 00 00"), "7"},
    {"bTPropertyContainer<enum Colour>", Hex("02"), "2"},
    {"bTObjArray<class gCTrophy>", Hex("01 FF FF FF FF"), "Array[4294967295]"},
    {"bTObjArray<class gCTrophy>", Hex("00 03 00 00 00 AA BB"), "Array[3]"},
    {"bTObjArray<class gCTrophy>", Hex("01 00 00 00"), "Array<01000000>"},
    {"bTObjArray<class gCTrophy>", Hex(""), "Array<>"},
    {"Int", Hex("2A 00 00 00"), "<2A000000>"},
    {"Int", Hex(""), "<>"},
    {"bCGuid", Hex("0a bc"), "<0ABC>"},
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.typeName << " <" << HexEncode(c.value) << ">";
}

class DisplayTable : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTable, ShowsValueAsItsTypeReadsIt) {
    // Index 2 exists but is empty, while index 6 is the first one out of range; both show no text
    // for a string type.
    const StringList strings{"Zero", "One", "", "Three", "Four", "Five"};
    // With no enum list in this directory, the enum rows show the bare number.
    TempDir emptyData;
    const ValueContext context{&strings, emptyData.path(), '.'};
    const DisplayCase& c = GetParam();
    EXPECT_EQ(FormatValue(c.typeName, c.value, context), c.text);
}

INSTANTIATE_TEST_SUITE_P(Types, DisplayTable, testing::ValuesIn(DisplayCases));

TEST(ValueDisplay, SeparatorComesFromTheContext) {
    // No string is looked up here, so the table may be null. Only the decimal mark changes; the
    // semicolons between components stay.
    const ValueContext comma{nullptr, {}, ','};
    EXPECT_EQ(FormatValue("bCVector", F32(1.5f) + F32(-2.25f) + F32(3), comma), "(1,5; -2,25; 3)");
    EXPECT_EQ(FormatValue("bCRange1", F32(0.5f) + F32(-1.5f), comma), "(0,5--1,5)");
    EXPECT_EQ(FormatValue("float", F32(1.5f), comma), "1,5");
}

TEST(ValueDisplay, NoStringTableShowsStringValuesEmpty) {
    const ValueContext context{nullptr, {}, '.'};
    EXPECT_EQ(FormatValue("bCString", Hex("00 00"), context), "");
    // A string type turns an unresolved index into empty text, but a script proxy falls back to
    // hex.
    EXPECT_EQ(FormatValue("eCScriptProxyScript", Hex("01 00 01 00 00"), context), "<0100010000>");
}

// ---- Enum values with their list files ---------------------------------------------------

class EnumDisplay : public testing::Test {
protected:
    // The file is named after the enum in the type name, here Colour, and a second call replaces
    // its content.
    void WriteList(const std::string& content) {
        std::filesystem::create_directories(data.path() / "enum");
        fixtures::WriteFile(data.path() / "enum" / "Colour.txt", content);
    }
    std::string Show(const std::string& hex) {
        const ValueContext context{nullptr, data.path(), '.'};
        return FormatValue("bTPropertyContainer<enum Colour>", Hex(hex), context);
    }
    TempDir data;
};

TEST_F(EnumDisplay, ShowsFirstLineWhoseNamePartIsTheNumber) {
    // The name parts "02" and "2 " differ from the text 2 and are skipped, and of the two exact
    // lines the earlier one wins. The carriage return after Black is not shown, and the last line
    // counts without a line end.
    WriteList("0=Black\r\n02=Zwei\n2 =Deux\n2=Two\n2=Second two\n-1=None");
    EXPECT_EQ(Show("C9 00 02 00 00 00"), "2=Two");
    EXPECT_EQ(Show("C9 00 FF FF FF FF"), "-1=None");
    // The number is in the last four bytes, so the leading 05 does not matter.
    EXPECT_EQ(Show("05 00 00 00 00 00"), "0=Black");
    EXPECT_EQ(Show("C9 00 03 00 00 00"), "3");
}

TEST_F(EnumDisplay, LinesNotInTheNumbersOwnFormNeverMatch) {
    WriteList("02=Zwei\n2 =Deux\n+2=Plus\n2\n");
    EXPECT_EQ(Show("C9 00 02 00 00 00"), "2");
}

// The steps let the list appear, change and disappear in that order. A cached list, or a
// remembered failure to find one, would make a later expectation fail.
TEST_F(EnumDisplay, FileIsReadAnewForEveryDisplay) {
    EXPECT_EQ(Show("C9 00 01 00 00 00"), "1");
    WriteList("1=Red\n");
    EXPECT_EQ(Show("C9 00 01 00 00 00"), "1=Red");
    WriteList("1=Crimson\n");
    EXPECT_EQ(Show("C9 00 01 00 00 00"), "1=Crimson");
    std::filesystem::remove(data.path() / "enum" / "Colour.txt");
    EXPECT_EQ(Show("C9 00 01 00 00 00"), "1");
}

} // namespace
} // namespace brenvik

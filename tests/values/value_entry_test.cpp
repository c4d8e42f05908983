/*
 * Checks how typed text becomes the bytes of a value, and that what the display shows can be
 * entered again. Tables cover integer and float parsing, then encoding by type name, where three
 * outcomes are kept apart: bytes, no value for a type that cannot be edited in the grid, and a
 * ConversionError with an exact message. A fixture with a small document checks that ParseValue
 * also keeps the stored sizes in step. The last tests send values through FormatValue and back,
 * using samples from generators with fixed seeds so that a failure can be repeated.
 */
#include "values/value_entry.h"

#include "document/errors.h"
#include "template_builder.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace brenvik {
namespace {

using fixtures::Hex;

// The message a refused text raises, or "" when it was taken.
template <typename Function> std::string MessageOf(Function&& function) {
    // Another type of exception is let through on purpose and fails the test that called this.
    try {
        function();
    } catch (const ConversionError& error) {
        return error.what();
    }
    return "";
}

// The text is quoted just as it was typed, spaces included, so "42 " must appear in the message
// with its trailing space.
std::string IntegerRefusal(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

std::string FloatRefusal(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

// ---- Integer texts -----------------------------------------------------------------------

struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> asInt;   // ParseIntegerText; nullopt: refused
    std::optional<std::uint32_t> asLong; // ParseLongText; nullopt: refused
};

// Written as a difference because 2147483648 by itself does not fit a 32-bit int.
constexpr std::int32_t Least = -2147483647 - 1;

// Decimal text must fit the target: 2147483648 is too big for an int and fine for a long. Hex is
// taken as a pattern of up to 32 bits, so $FFFFFFFF is -1 as an int, and leading zeros do not
// count towards the width. A minus works on hex too: -$FF is -255, stored as FFFFFF01. Leading
// spaces are skipped; a leading tab or a trailing space is refused.
const IntegerCase IntegerCases[] = {
    {"42", 42, 42u},
    {" 42", 42, 42u},
    {"   -7", -7, 0xFFFFFFF9u},
    {"+7", 7, 7u},
    {"007", 7, 7u},
    {"0", 0, 0u},
    {"-0", 0, 0u},
    {"-1", -1, 0xFFFFFFFFu},
    {"2147483647", 2147483647, 2147483647u},
    {"-2147483648", Least, 0x80000000u},
    {"2147483648", std::nullopt, 2147483648u},
    {"4294967295", std::nullopt, 4294967295u},
    {"+4294967295", std::nullopt, 4294967295u},
    {"4294967296", std::nullopt, std::nullopt},
    {"-2147483649", std::nullopt, std::nullopt},
    {"99999999999999999999999", std::nullopt, std::nullopt},
    {"$ff", 255, 255u},
    {"$FFFFFFFF", -1, 0xFFFFFFFFu},
    {"$00000000000000ff", 255, 255u},
    {"$100000000", std::nullopt, std::nullopt},
    {"0x10", 16, 16u},
    {"0X10", 16, 16u},
    {"x1f", 31, 31u},
    {"X1F", 31, 31u},
    {"-$FF", -255, 0xFFFFFF01u},
    {"-$80000000", Least, 0x80000000u},
    {" +0x7fffffff", 2147483647, 2147483647u},
    {"42 ", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"   ", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"$", std::nullopt, std::nullopt},
    {"0x", std::nullopt, std::nullopt},
    {"-x", std::nullopt, std::nullopt},
    {"1 2", std::nullopt, std::nullopt},
    {"12a", std::nullopt, std::nullopt},
    {"0x1G", std::nullopt, std::nullopt},
    {"$-5", std::nullopt, std::nullopt},
    {"--1", std::nullopt, std::nullopt},
    {"- 1", std::nullopt, std::nullopt},
    {"\t1", std::nullopt, std::nullopt},
    {"1e3", std::nullopt, std::nullopt},
    {"1.0", std::nullopt, std::nullopt},
    {"0b101", std::nullopt, std::nullopt},
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << "[" << c.text << "]";
}

class IntegerEntry : public testing::TestWithParam<IntegerCase> {};

// Each text goes through both parsers, since the same text may be refused by one and taken by the
// other.
TEST_P(IntegerEntry, TakesSignedDecimalOrHexPattern) {
    const IntegerCase& c = GetParam();
    if (c.asInt) {
        EXPECT_EQ(ParseIntegerText(c.text), *c.asInt);
    } else {
        EXPECT_EQ(MessageOf([&] { (void)ParseIntegerText(c.text); }), IntegerRefusal(c.text));
    }
    if (c.asLong) {
        EXPECT_EQ(ParseLongText(c.text), *c.asLong);
    } else {
        EXPECT_EQ(MessageOf([&] { (void)ParseLongText(c.text); }), IntegerRefusal(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, IntegerEntry, testing::ValuesIn(IntegerCases));

// ---- Float texts -------------------------------------------------------------------------

struct FloatCase {
    std::string text;
    char separator;
    // The result is given as the bits of the single, so that -0 differs from 0 and an error in the
    // last place is seen.
    std::optional<std::uint32_t> bits;
    std::string message; // when refused
};

// Unlike the other refusals, this message does not quote the text.
const std::string Overflow = "Floating point overflow";

// The smallest single is about 1.4e-45, so 7e-46, just under half of it, becomes zero and 7.1e-46
// becomes bits 00000001. At the top the limit lies halfway past the largest single, near
// 3.40282357e38: 3.4028235e38 rounds down to it and 3.4028236e38 overflows. In the halfway pair,
// 1.0000000596046448 lies about 2e-17 above the midpoint, which a 64-bit mantissa still holds, so
// it rounds up.
const FloatCase FloatCases[] = {
    {"1.5", '.', 0x3FC00000, ""},
    {" 2 ", '.', 0x40000000, ""},
    {"-2.5e1", '.', 0xC1C80000, ""},
    {"+3", '.', 0x40400000, ""},
    {"1E2", '.', 0x42C80000, ""},
    {"1e+2", '.', 0x42C80000, ""},
    {"0.100000001490116", '.', 0x3DCCCCCD, ""},
    {"0.1000000000000000000000000000000000000001", '.', 0x3DCCCCCD, ""},
    {".5", '.', 0x3F000000, ""},
    {"5.", '.', 0x40A00000, ""},
    {"-0", '.', 0x80000000, ""},
    {"1,5", ',', 0x3FC00000, ""},
    {"-2,5e1", ',', 0xC1C80000, ""},
    {"1.5", ',', std::nullopt, FloatRefusal("1.5")},
    {"1,5", '.', std::nullopt, FloatRefusal("1,5")},
    {"1,000.5", '.', std::nullopt, FloatRefusal("1,000.5")},
    // Underflow is silent: below half the smallest subnormal becomes zero.
    {"1e-50", '.', 0x00000000, ""},
    {"-1e-99999", '.', 0x80000000, ""},
    {"7e-46", '.', 0x00000000, ""},
    {"7.1e-46", '.', 0x00000001, ""},
    {"1e-45", '.', 0x00000001, ""},
    // The largest finite single, and where rounding starts to reach infinity.
    {"3.40282346638529E38", '.', 0x7F7FFFFF, ""},
    {"3.4028235e38", '.', 0x7F7FFFFF, ""},
    {"3.4028236e38", '.', std::nullopt, Overflow},
    {"1e39", '.', std::nullopt, Overflow},
    {"-1e39", '.', std::nullopt, Overflow},
    {"1e99999", '.', std::nullopt, Overflow},
    // Rounded first to a 64-bit mantissa, which lands exactly halfway between 1 and the
    // next single; that tie then goes to the even 1.
    {"1.000000059604644775390625000001", '.', 0x3F800000, ""},
    {"1.0000000596046448", '.', 0x3F800001, ""},
    {"INF", '.', std::nullopt, FloatRefusal("INF")},
    {"-INF", '.', std::nullopt, FloatRefusal("-INF")},
    {"NAN", '.', std::nullopt, FloatRefusal("NAN")},
    {"", '.', std::nullopt, FloatRefusal("")},
    {"  ", '.', std::nullopt, FloatRefusal("  ")},
    {".", '.', std::nullopt, FloatRefusal(".")},
    {"-", '.', std::nullopt, FloatRefusal("-")},
    {"e5", '.', std::nullopt, FloatRefusal("e5")},
    {"1e", '.', std::nullopt, FloatRefusal("1e")},
    {"1e+", '.', std::nullopt, FloatRefusal("1e+")},
    {"1..5", '.', std::nullopt, FloatRefusal("1..5")},
    {"1.5.2", '.', std::nullopt, FloatRefusal("1.5.2")},
    {"- 1", '.', std::nullopt, FloatRefusal("- 1")},
    {"1 5", '.', std::nullopt, FloatRefusal("1 5")},
    {"0x10", '.', std::nullopt, FloatRefusal("0x10")},
    {"\t1", '.', std::nullopt, FloatRefusal("\t1")},
    {"1e5.5", '.', std::nullopt, FloatRefusal("1e5.5")},
};

// The separator is printed too, because the same text can pass with one and fail with the other.
void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << "[" << c.text << "] separator " << c.separator;
}

class FloatEntry : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatEntry, ConvertsAtExtendedPrecisionThenRoundsToSingle) {
    const FloatCase& c = GetParam();
    if (c.bits) {
        // Comparing floats with == would take -0 for 0; comparing the bits does not.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ParseFloatText(c.text, c.separator)), *c.bits);
    } else {
        EXPECT_EQ(MessageOf([&] { (void)ParseFloatText(c.text, c.separator); }), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, FloatEntry, testing::ValuesIn(FloatCases));

// ---- Encoding by type --------------------------------------------------------------------

struct EncodeCase {
    // Used for the grid's table and for the typed table below. A row without bytes means a type
    // that cannot be edited when its message is empty, and a refused text when it is not.
    std::string typeName;
    std::string text;
    std::optional<Bytes> bytes; // nullopt: not a grid-editable type, or refused
    std::string message;        // when refused
};

const std::string Colour = "bTPropertyContainer<enum Colour>";

// An enum is written as C9 00 and the number in four bytes, low byte first. The number is what
// stands before the first "=", or the whole text without one, and an empty part counts as 0. It is
// read as a signed int, so 4294967295 is refused, and the message quotes that part alone. For a
// bool the exact text "false" gives 00 and the other texts give 01.
const EncodeCase EncodeCases[] = {
    {"int", " 42", Hex("2A 00 00 00"), ""},
    {"int", "-2147483648", Hex("00 00 00 80"), ""},
    {"int", "$ff", Hex("FF 00 00 00"), ""},
    {"int", "0x10", Hex("10 00 00 00"), ""},
    {"int", "42 ", std::nullopt, IntegerRefusal("42 ")},
    {"int", "2147483648", std::nullopt, IntegerRefusal("2147483648")},
    {"int", "", std::nullopt, "'' is not a valid integer value"},
    {"long", "4294967295", Hex("FF FF FF FF"), ""},
    {"long", "$FFFFFFFF", Hex("FF FF FF FF"), ""},
    {"long", "-1", Hex("FF FF FF FF"), ""},
    {"long", "4294967296", std::nullopt, IntegerRefusal("4294967296")},
    {"float", "1.5", Hex("00 00 C0 3F"), ""},
    {"float", "1e39", std::nullopt, Overflow},
    {"bool", "false", Hex("00"), ""},
    {"bool", "False", Hex("01"), ""},
    {"bool", "true", Hex("01"), ""},
    {"bool", "", Hex("01"), ""},
    {"bool", " false", Hex("01"), ""},
    {Colour, "3=x", Hex("C9 00 03 00 00 00"), ""},
    {Colour, "=x", Hex("C9 00 00 00 00 00"), ""},
    {Colour, "", Hex("C9 00 00 00 00 00"), ""},
    {Colour, "-1", Hex("C9 00 FF FF FF FF"), ""},
    {Colour, "2=Two=Deux", Hex("C9 00 02 00 00 00"), ""},
    {Colour, " $10=Sixteen", Hex("C9 00 10 00 00 00"), ""},
    {"bTPropertyContainer<enum", "7", Hex("C9 00 07 00 00 00"), ""},
    {Colour, "x=3", std::nullopt, IntegerRefusal("x")},
    {Colour, "3 =x", std::nullopt, IntegerRefusal("3 ")},
    {Colour, "Red", std::nullopt, IntegerRefusal("Red")},
    {Colour, "4294967295=x", std::nullopt, IntegerRefusal("4294967295")},
    {"bCString", "anything", std::nullopt, ""},
    {"bCVector", "(1; 2; 3)", std::nullopt, ""},
    {"bTObjArray<class gCTrophy>", "Array[1]", std::nullopt, ""},
    {"Int", "42", std::nullopt, ""},
    {"", "42", std::nullopt, ""},
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.typeName << " [" << c.text << "]";
}

class EncodeByType : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeByType, WritesTheFormOfTheType) {
    const EncodeCase& c = GetParam();
    // A refused text throws before the assignment, so bytes stays empty and can be compared with
    // the row in either case.
    std::optional<Bytes> bytes;
    const std::string message =
        MessageOf([&] { bytes = EncodeValueText(c.typeName, c.text, '.'); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Types, EncodeByType, testing::ValuesIn(EncodeCases));

// Typed text from tple: a bool takes only the two texts the grid's bool cell offers.
std::string BoolRefusal(const std::string& text) {
    return "'" + text + "' is not a valid bool value: write true or false";
}

// Where EncodeValueText would store 01 for "no" or "False", these rows expect a refusal. Spaces,
// capitals and a final line end count as differences. The last three rows show that kinds other
// than bool are not touched by the stricter rule.
const EncodeCase TypedCases[] = {
    {"bool", "true", Hex("01"), ""},
    {"bool", "false", Hex("00"), ""},
    {"bool", "False", std::nullopt, BoolRefusal("False")},
    {"bool", "TRUE", std::nullopt, BoolRefusal("TRUE")},
    {"bool", "0", std::nullopt, BoolRefusal("0")},
    {"bool", "1", std::nullopt, BoolRefusal("1")},
    {"bool", "no", std::nullopt, BoolRefusal("no")},
    {"bool", "off", std::nullopt, BoolRefusal("off")},
    {"bool", "", std::nullopt, BoolRefusal("")},
    {"bool", " true", std::nullopt, BoolRefusal(" true")},
    {"bool", "false ", std::nullopt, BoolRefusal("false ")},
    {"bool", "true\n", std::nullopt, BoolRefusal("true\n")},
    {"int", "abc", std::nullopt, IntegerRefusal("abc")},
    {"bCString", "true", std::nullopt, ""},
    {"", "false", std::nullopt, ""},
};

class EncodeTyped : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTyped, TakesABoolOnlyAsTrueOrFalse) {
    const EncodeCase& c = GetParam();
    std::optional<Bytes> bytes;
    const std::string message =
        MessageOf([&] { bytes = EncodeTypedText(c.typeName, c.text, '.'); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Types, EncodeTyped, testing::ValuesIn(TypedCases));

// Every other kind takes exactly what the grid takes.
TEST(EncodeTyped, TakesEveryOtherKindAsTheGridDoes) {
    // Going through the grid's table again means that a row added there is compared here as well.
    // Bools are left out because that is where the two functions differ.
    for (const EncodeCase& c : EncodeCases) {
        if (c.typeName == "bool") continue;
        std::optional<Bytes> typed, grid;
        const std::string typedMessage =
            MessageOf([&] { typed = EncodeTypedText(c.typeName, c.text, '.'); });
        const std::string gridMessage =
            MessageOf([&] { grid = EncodeValueText(c.typeName, c.text, '.'); });
        EXPECT_EQ(typed, grid) << c.typeName << " [" << c.text << "]";
        EXPECT_EQ(typedMessage, gridMessage) << c.typeName << " [" << c.text << "]";
    }
}

// ---- ParseValue on a document ------------------------------------------------------------

class ParseIntoDocument : public testing::Test {
protected:
    void SetUp() override {
        // One class with a block of 200 bytes and a string table at 1000: any change of length
        // made by ParseValue can be read straight off these two numbers.
        doc.StringTable = {"Stats", "Strength", "int"};
        doc.ClassHeaders.push_back(TClassHeader{200, 0, 1, -1});
        doc.ClassProperties.SetRowCount(1);
        doc.StringTableOffset = 1000;
    }
    // The index of type in the string table, appended when missing.
    std::uint16_t TypeIndexOf(const std::string& type) {
        int index = IndexOfText(doc.StringTable, type);
        if (index < 0) {
            // The size is taken before push_back, which makes it the position of the entry about
            // to be added.
            index = static_cast<int>(doc.StringTable.size());
            doc.StringTable.push_back(type);
        }
        return static_cast<std::uint16_t>(index);
    }
    // The returned reference points into the row, so use it before adding again. The test that
    // adds three properties reaches them through Item instead.
    TProperty& Add(const std::string& type, const Bytes& value) {
        auto& row = doc.ClassProperties.Row(0);
        row.push_back(TProperty(1, TypeIndexOf(type), value));
        return row.back();
    }
    TemplateDocument doc;
};

TEST_F(ParseIntoDocument, NewLengthMovesClassBlockAndStringTableOffset) {
    // The int has two bytes too many and shrinks from 6 to 4, the enum stays at 6 with its first
    // two bytes rewritten to C9 00, and the string reference is left as it was. In total 2 bytes
    // go, which takes the block from 200 to 198 and the offset from 1000 to 998.
    Add("int", Hex("2A 00 00 00 00 00"));
    Add(Colour, Hex("05 00 02 00 00 00"));
    Add("bCString", Hex("01 00"));
    ParseValue(doc, "42", doc.ClassProperties.Item(0, 0), 0, '.');
    ParseValue(doc, "2=Two", doc.ClassProperties.Item(0, 1), 0, '.');
    ParseValue(doc, "whatever", doc.ClassProperties.Item(0, 2), 0, '.');
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), Hex("2A 00 00 00"));
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Size(), 4);
    EXPECT_EQ(doc.ClassProperties.Item(0, 1).Data(), Hex("C9 00 02 00 00 00"));
    EXPECT_EQ(doc.ClassProperties.Item(0, 2).Data(), Hex("01 00"));
    EXPECT_EQ(doc.ClassHeaders[0].BlockSize, 198);
    EXPECT_EQ(doc.StringTableOffset, 998);
}

TEST_F(ParseIntoDocument, ElementOfAnArrayLeavesClassSizesAlone) {
    TProperty element(1, TypeIndexOf("float"), Hex("00 00"));
    // Class index -1 says that the property belongs to no class block directly, so its growth from
    // 2 to 4 bytes must not be added to the stored sizes.
    ParseValue(doc, "1.5", element, -1, '.');
    EXPECT_EQ(element.Data(), Hex("00 00 C0 3F"));
    EXPECT_EQ(element.Size(), 4);
    EXPECT_EQ(doc.ClassHeaders[0].BlockSize, 200);
    EXPECT_EQ(doc.StringTableOffset, 1000);
}

TEST_F(ParseIntoDocument, RefusedTextKeepsOldBytesAndSizes) {
    // Five bytes are chosen because an accepted float would shrink to four: had any step been done
    // before the refusal, it would show in the size, the block or the offset. The comma as
    // separator is what makes "1.5" unacceptable.
    TProperty& property = Add("float", Hex("00 00 C0 3F 00"));
    EXPECT_EQ(MessageOf([&] { ParseValue(doc, "1.5", property, 0, ','); }), FloatRefusal("1.5"));
    EXPECT_EQ(property.Data(), Hex("00 00 C0 3F 00"));
    EXPECT_EQ(property.Size(), 5);
    EXPECT_EQ(doc.ClassHeaders[0].BlockSize, 200);
    EXPECT_EQ(doc.StringTableOffset, 1000);
}

// ---- Display followed by entry -----------------------------------------------------------

// Every finite single but negative zero must come back with its own bits from the text the
// display shows, under either separator.
std::vector<std::uint32_t> FloatSample() {
    std::vector<std::uint32_t> bits;
    // The output of mt19937 for a given seed is laid down by the C++ standard, so the sample is
    // the same on each platform.
    std::mt19937 random(20261215);
    for (int i = 0; i < 200000; ++i)
        bits.push_back(random());
    for (std::uint32_t b = 1; b <= 0x1000; ++b) // smallest subnormals
        bits.push_back(b);
    for (std::uint32_t b = 0x007FF000; b <= 0x00801000; ++b) // largest subnormals, smallest normals
        bits.push_back(b);
    for (std::uint32_t b = 0x7F7FF000; b <= 0x7F7FFFFF; ++b) // largest finite
        bits.push_back(b);
    // Exponent 255 is left out because it stands for infinity and NaN. For the others the sample
    // takes the first two mantissas and the last one, where the spacing of singles changes.
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) { // around every power of two
        bits.push_back(exponent << 23);
        bits.push_back((exponent << 23) | 1);
        bits.push_back((exponent << 23) | 0x7FFFFF);
    }
    // The count is fixed before the loop appends to the same vector; testing against bits.size()
    // would never end. Indexing stays valid when the vector moves its storage, where an iterator
    // would not.
    const std::size_t positive = bits.size();
    for (std::size_t i = 0; i < positive; ++i)
        bits.push_back(bits[i] ^ 0x80000000u);
    return bits;
}

TEST(DisplayThenEntry, EveryFiniteSingleComesBackBitExact) {
    const std::vector<std::uint32_t> sample = FloatSample();
    int checked = 0;
    int failures = 0;
    for (const char separator : {'.', ','}) {
        const ValueContext context{nullptr, {}, separator};
        for (const std::uint32_t bits : sample) {
            const Bytes value = fixtures::U32(bits);
            // Random patterns can be infinity or NaN, whose texts are refused by design; the next
            // test covers them.
            if (!std::isfinite(std::bit_cast<float>(bits))) continue;
            const std::string text = FormatValue("float", value, context);
            // The display drops the sign of negative zero, so it is expected back as plain zero.
            const Bytes expected = bits == 0x80000000u ? Hex("00 00 00 00") : value;
            std::optional<Bytes> back;
            const std::string message =
                MessageOf([&] { back = EncodeValueText("float", text, separator); });
            ++checked;
            // The count goes up for each mismatch, but only the first ten are reported in detail,
            // so a broken conversion does not flood the output.
            if (back != expected && ++failures <= 10)
                ADD_FAILURE() << std::hex << bits << " shown as " << text << " " << message;
        }
    }
    EXPECT_EQ(failures, 0);
    // Guards against a loop that skips nearly everything and so passes without checking. The
    // sample holds 434300 patterns and runs under two separators, so the bar is well below the
    // real count.
    EXPECT_GT(checked, 400000);
}

TEST(DisplayThenEntry, InfinityAndNanTextsAreRefused) {
    const ValueContext context{nullptr, {}, '.'};
    // Low byte first, these are plus infinity, minus infinity, a NaN without sign, and a NaN with
    // the sign and a low mantissa bit set.
    for (const char* hex : {"00 00 80 7F", "00 00 80 FF", "00 00 C0 7F", "01 00 80 FF"}) {
        const std::string text = FormatValue("float", Hex(hex), context);
        EXPECT_EQ(MessageOf([&] { (void)EncodeValueText("float", text, '.'); }),
                  FloatRefusal(text));
    }
}

TEST(DisplayThenEntry, IntegerKindsComeBackUnchanged) {
    // The folder is empty, so no list is found for Colour and the enum is shown as its bare
    // number, which must be enough to enter it again.
    fixtures::TempDir noData;
    const ValueContext context{nullptr, noData.path(), '.'};
    std::vector<std::uint32_t> sample{0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::mt19937 random(42);
    for (int i = 0; i < 20000; ++i)
        sample.push_back(random());
    for (const std::uint32_t n : sample) {
        const Bytes value = fixtures::U32(n);
        for (const char* type : {"int", "long"}) {
            const auto back = EncodeValueText(type, FormatValue(type, value, context), '.');
            ASSERT_EQ(back, value) << type << " " << n;
        }
        // The value starts with C9 00, the form the encoder writes. Another start would not come
        // back unchanged, as the next test shows.
        const Bytes enumValue = Hex("C9 00") + value;
        const auto back = EncodeValueText(Colour, FormatValue(Colour, enumValue, context), '.');
        ASSERT_EQ(back, enumValue) << n;
    }
}

TEST(DisplayThenEntry, EnumLineAndBoolComeBackInTheirOwnForm) {
    fixtures::TempDir data;
    std::filesystem::create_directories(data / "enum");
    fixtures::WriteFile(data / "enum" / "Colour.txt", "-5=Dim\n");
    const ValueContext context{nullptr, data.path(), '.'};
    // FB FF FF FF is -5, low byte first, which finds the line "-5=Dim". Entering that line keeps
    // the number but replaces the 07 00 in front with C9 00. In the same way a bool of 02 comes
    // back as 01.
    const std::string shown = FormatValue(Colour, Hex("07 00 FB FF FF FF"), context);
    EXPECT_EQ(shown, "-5=Dim");
    EXPECT_EQ(EncodeValueText(Colour, shown, '.'), Hex("C9 00 FB FF FF FF"));
    EXPECT_EQ(EncodeValueText("bool", FormatValue("bool", Hex("02"), context), '.'), Hex("01"));
    EXPECT_EQ(EncodeValueText("bool", FormatValue("bool", Hex("00"), context), '.'), Hex("00"));
}

// ---- Random input ------------------------------------------------------------------------

const char* const AllTypes[] = {
    "int",
    "float",
    "long",
    "bool",
    "bCString",
    "eCLocString",
    "gCBookLocString",
    "gCLetterLocString",
    "bCSpeedTreeResourceString",
    "eCGuiBitmapProxy2",
    "eCTemplateEntityProxy",
    "eCEntityProxy",
    "eCScriptProxyScript",
    "gCScriptProxyAIState",
    "bCVector",
    "bCRange1",
    "bTPropertyContainer<enum Colour>",
    "bTObjArray<class gCTrophy>",
    "bCGuid",
    "",
};

// Meaningful for grid-editable types only: the default stands for int, long and float, and the
// callers do not ask about other kinds.
std::size_t EncodedLength(std::string_view type) {
    switch (KindOfType(type)) {
    case ValueKind::Bool:
        return 1;
    case ValueKind::Enum:
        return 6;
    default:
        return 4;
    }
}

TEST(RandomValues, AnyBytesAreShownAndGridKindsCommitBack) {
    fixtures::TempDir data;
    std::filesystem::create_directories(data / "enum");
    fixtures::WriteFile(data / "enum" / "Colour.txt", "0=Zero\n1=One\n-1=Minus one\n");
    const StringList strings{"a", "", "c"};
    std::mt19937 random(7);
    for (int i = 0; i < 30000; ++i) {
        const std::string_view type = AllTypes[random() % std::size(AllTypes)];
        // Lengths run from 0 to 29, so values that are empty, cut short or too long for their type
        // are shown as well.
        Bytes value(random() % 30, '\0');
        for (char& byte : value)
            byte = static_cast<char>(random() % 4 == 0 ? 0 : random());
        const char separator = random() % 2 ? '.' : ',';
        const ValueContext context{&strings, data.path(), separator};
        const std::string text = FormatValue(type, value, context);

        std::optional<Bytes> back;
        const std::string message =
            MessageOf([&] { back = EncodeValueText(type, text, separator); });
        // There are three ways out: a type that cannot be edited gives no bytes, the three special
        // float texts are refused, and anything else shown for an editable type must be accepted,
        // even when the bytes it came from had the wrong length.
        if (!IsGridEditable(type)) {
            EXPECT_FALSE(back.has_value()) << type;
        } else if (text == "INF" || text == "-INF" || text == "NAN") {
            EXPECT_EQ(message, FloatRefusal(text));
        } else {
            ASSERT_TRUE(back.has_value()) << type << " " << text << " " << message;
            // The length is that of the type's own form and not of the random value, because entry
            // writes the value anew.
            EXPECT_EQ(back->size(), EncodedLength(type)) << type << " " << text;
        }
    }
}

TEST(RandomValues, AnyTextIsEncodedOrRefusedWithItsMessage) {
    // Characters with a meaning in some number text: signs, both separators, exponents, hex marks
    // and the enum's "=". Random strings of these come close to valid input far more often than
    // arbitrary bytes would.
    const std::string alphabet = " +-0123456789.,eExX$=abfF\t";
    const char* const gridTypes[] = {"int", "long", "float", "bool",
                                     "bTPropertyContainer<enum Colour>"};
    std::mt19937 random(11);
    for (int i = 0; i < 100000; ++i) {
        const std::string_view type = gridTypes[random() % std::size(gridTypes)];
        std::string text(random() % 14, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const char separator = random() % 2 ? '.' : ',';
        try {
            const auto bytes = EncodeValueText(type, text, separator);
            // All types in this list can be edited in the grid, so a missing value would be wrong
            // here: a text is either encoded or refused by an exception.
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), EncodedLength(type)) << type << " " << text;
        } catch (const ConversionError& error) {
            const std::string message = error.what();
            // For integers just the ending is compared, because an enum's message quotes the part
            // before "=" and not the whole text. A float's message quotes the full text and can be
            // matched exactly.
            EXPECT_TRUE(message == Overflow ||
                        message.ends_with("' is not a valid integer value") ||
                        message == FloatRefusal(text))
                << type << " [" << text << "] " << message;
        }
    }
}

} // namespace
} // namespace brenvik

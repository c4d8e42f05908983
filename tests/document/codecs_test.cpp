/*
 * Checks the conversions between raw bytes and their hex, GUID reference and number forms. Text is
 * read in two ways: the lenient readers make something of any input, while the strict ones throw a
 * ConversionError that names the character and its position. Example tables fix exact results for
 * both, and the strict readers are held against the lenient ones on text that both take. Loops
 * over random values with fixed seeds then check that writing and reading undo each other.
 */
#include "document/codecs.h"
#include "document/errors.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <random>

namespace brenvik {
namespace {

using fixtures::Hex;

// The generator is taken by reference, so each call moves it on and gives new bytes; a copy would
// repeat the same ones.
Bytes RandomBytes(std::mt19937& rng, std::size_t size) {
    // The distribution draws int because the standard does not provide for character types; the
    // result is narrowed to char below.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(size, '\0');
    for (auto& b : out)
        b = static_cast<char>(byte(rng));
    return out;
}

// Examples of the hex and GuidRef codecs, each a function applied to an input and the
// expected result, all shown as text (bytes in hex with spaces).
struct CodecCase {
    const char* what;
    std::string input;
    std::string expected;
};
void PrintTo(const CodecCase& c, std::ostream* os) {
    *os << c.what << ": \"" << c.input << '"';
}

std::string Spaced(ByteView bytes) {
    std::string out;
    for (char b : bytes) {
        // A space goes before every byte but the first, so empty input gives empty text.
        if (!out.empty()) out += ' ';
        out += HexEncode(ByteView(&b, 1));
    }
    return out;
}

class HexEncodeCases : public ::testing::TestWithParam<CodecCase> {};
TEST_P(HexEncodeCases, EncodesBytesAsUpperCasePairs) {
    // The input goes through the fixture's Hex first, so its spaces and lower-case digits never
    // reach HexEncode.
    EXPECT_EQ(HexEncode(Hex(GetParam().input)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Examples, HexEncodeCases,
                         ::testing::Values(CodecCase{"three bytes", "00 1F A0", "001FA0"},
                                           CodecCase{"empty", "", ""},
                                           CodecCase{"high byte", "FF 7f", "FF7F"}));

class HexDecodeCases : public ::testing::TestWithParam<CodecCase> {};
TEST_P(HexDecodeCases, DecodesPairsAndSkipsNonDigits) {
    EXPECT_EQ(Spaced(HexDecode(GetParam().input)), GetParam().expected) << GetParam().what;
}
// Characters are taken two at a time by position, and one that is no digit drops out of its pair.
// "AB CD" splits into AB, space-C and D, which gives AB 0C 0D; the line end in "AB\r\nCD" fills a
// pair of its own and gives 00. A lone last character also counts as a low digit.
INSTANTIATE_TEST_SUITE_P(Examples, HexDecodeCases,
                         ::testing::Values(CodecCase{"lower case", "001fa0", "00 1F A0"},
                                           CodecCase{"odd length", "ABC", "AB 0C"},
                                           CodecCase{"space inside a pair", "AB CD", "AB 0C 0D"},
                                           CodecCase{"line end pair", "AB\r\nCD", "AB 00 CD"},
                                           CodecCase{"no digits", "GZ", "00"},
                                           CodecCase{"empty", "", ""},
                                           CodecCase{"single digit", "F", "0F"},
                                           CodecCase{"high characters", "\xC1\xF5", "00"}));

// ---- typed hex: taken exactly or refused ------------------------------------------------

class ParseHexTextCases : public ::testing::TestWithParam<CodecCase> {};
TEST_P(ParseHexTextCases, TakesDigitPairsAndIgnoresWhitespaceBetweenThem) {
    const Bytes parsed = ParseHexText(GetParam().input);
    EXPECT_EQ(Spaced(parsed), GetParam().expected) << GetParam().what;
    // Without its whitespace, the lenient decoder reads the same text alike.
    std::string digits = GetParam().input;
    // The whitespace has to go first because the lenient decoder pairs by position: it would read
    // "A B C D" as 0A 0B 0C 0D, where the strict one gives AB CD.
    std::erase_if(digits, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    EXPECT_EQ(parsed, HexDecode(digits)) << GetParam().what;
}
INSTANTIATE_TEST_SUITE_P(Examples, ParseHexTextCases,
                         ::testing::Values(CodecCase{"empty", "", ""},
                                           CodecCase{"only whitespace", " \t\r\n ", ""},
                                           CodecCase{"one byte", "7f", "7F"},
                                           CodecCase{"either case", "deADbeEF", "DE AD BE EF"},
                                           CodecCase{"spaced pairs", "00 1F A0", "00 1F A0"},
                                           CodecCase{"space inside a pair", "A B C D", "AB CD"},
                                           CodecCase{"tabs and line ends", "\tFF\r\n00\n", "FF 00"},
                                           CodecCase{"leading and trailing", "  0102  ", "01 02"}));

// The message is compared whole. Positions in it count from 1 and include whitespace.
struct HexRefusalCase {
    const char* what;
    std::string text;
    std::string message;
};
void PrintTo(const HexRefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class ParseHexTextRefusals : public ::testing::TestWithParam<HexRefusalCase> {};
TEST_P(ParseHexTextRefusals, SayWhatIsWrongAndWhere) {
    try {
        (void)ParseHexText(GetParam().text);
        // Reached only if the text was accepted, which is a failure for each of these cases.
        FAIL() << "taken: " << GetParam().what;
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}
// In "00 11 22 3G" the spaces count, so G is at position 11. A bad character is reported ahead of
// an odd digit count, as "ABC!" shows. The NUL case passes its length because the text would
// otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParseHexTextRefusals,
    ::testing::Values(
        HexRefusalCase{"a word", "hello", "'h' at position 1 is not a hex digit"},
        HexRefusalCase{"a letter past F", "00 11 22 3G", "'G' at position 11 is not a hex digit"},
        HexRefusalCase{"a prefix", "0x12", "'x' at position 2 is not a hex digit"},
        HexRefusalCase{"a comma", "12,34", "',' at position 3 is not a hex digit"},
        HexRefusalCase{"a vertical tab", "AB\vCD",
                       "character 0x0B at position 3 is not a hex digit"},
        HexRefusalCase{"a NUL", std::string("AB\0CD", 5),
                       "character 0x00 at position 3 is not a hex digit"},
        HexRefusalCase{"a DEL", "\x7F", "character 0x7F at position 1 is not a hex digit"},
        HexRefusalCase{"a single-byte letter", "AB\xE9", "'\xE9' at position 3 is not a hex digit"},
        HexRefusalCase{"a bad character before an odd count", "ABC!",
                       "'!' at position 4 is not a hex digit"},
        HexRefusalCase{"one digit", "A", "1 hex digit: a byte needs two"},
        HexRefusalCase{"three digits", "A B C", "3 hex digits: every byte needs two"},
        HexRefusalCase{"seven digits", "1234567", "7 hex digits: every byte needs two"}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        // The hyphen of "single-byte" is removed, since a test name may not contain one.
        std::erase(name, '-');
        return name;
    });

// How a refusal names a character that is not a hex digit.
std::string Named(char c) {
    // Without the cast, a character above 0x7F would be negative where char is signed and would be
    // taken for a control character. Such characters are quoted as they are; only codes below 0x20
    // and 0x7F are written as numbers.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return "character 0x" + HexEncode(Bytes(1, c));
    return std::string("'") + c + "'";
}

// Every character in front of a digit: a hex digit makes the high half of the byte, a
// whitespace character leaves one digit alone, any other is refused at position 1.
TEST(ParseHexText, EveryCharacterIsADigitWhitespaceOrRefused) {
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // The braces build a string of exactly two characters, even when c is NUL.
        const std::string text{c, '0'};
        const int digit = HexDigitValue(c);
        if (digit < 16) {
            // The character under test is the high digit and '0' the low one, so 'A' gives 10 * 16
            // = 0xA0.
            ASSERT_EQ(ParseHexText(text), Bytes(1, static_cast<char>(digit * 16))) << code;
            continue;
        }
        // Just these four count as whitespace; a vertical tab or form feed is refused like any
        // other character.
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        try {
            (void)ParseHexText(text);
            FAIL() << "taken: character " << code;
        } catch (const ConversionError& error) {
            ASSERT_EQ(std::string(error.what()),
                      space ? "1 hex digit: a byte needs two"
                            : Named(c) + " at position 1 is not a hex digit")
                << code;
        }
    }
}

TEST(ParseHexText, GivesBackRandomBytesWhateverTheCaseAndSpacing) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    const char spaces[] = {' ', '\t', '\r', '\n'};
    for (int i = 0; i < 3000; ++i) {
        const Bytes bytes = RandomBytes(rng, length(rng));
        std::string text;
        for (char digit : HexEncode(bytes)) {
            // The whitespace may fall inside a pair as well as between pairs, and neither may
            // change the result.
            if (rng() % 3 == 0) text += spaces[rng() % 4];
            text += rng() % 2 ? static_cast<char>(std::tolower(digit)) : digit;
        }
        ASSERT_EQ(ParseHexText(text), bytes) << text;
    }
}

struct HexToIntCase {
    std::string text;
    std::uint32_t expected;
};
class HexToIntCases : public ::testing::TestWithParam<HexToIntCase> {};
TEST_P(HexToIntCases, KeepsTheLastEightDigits) {
    EXPECT_EQ(HexToInt(GetParam().text), GetParam().expected) << GetParam().text;
}
// Characters that are no digits are passed over, so "x1y" is 1, and text without digits is 0. Of
// nine digits the first is lost: "123456789" gives 0x23456789.
INSTANTIATE_TEST_SUITE_P(Examples, HexToIntCases,
                         ::testing::Values(HexToIntCase{"1A", 26}, HexToIntCase{"x1y", 1},
                                           HexToIntCase{"123456789", 0x23456789},
                                           HexToIntCase{"", 0}, HexToIntCase{"   ", 0},
                                           HexToIntCase{"ffffffff", 0xFFFFFFFF}));

struct IntToHexCase {
    std::uint32_t value;
    std::string expected;
};
class IntToHexTextCases : public ::testing::TestWithParam<IntToHexCase> {};
TEST_P(IntToHexTextCases, HasNoLeadingZerosAndUpperCase) {
    EXPECT_EQ(IntToHexText(GetParam().value), GetParam().expected);
}
// Zero still shows one digit. Only leading zeros go: 0x00ABC000 keeps its last three.
INSTANTIATE_TEST_SUITE_P(Examples, IntToHexTextCases,
                         ::testing::Values(IntToHexCase{0, "0"}, IntToHexCase{26, "1A"},
                                           IntToHexCase{0xFFFFFFFF, "FFFFFFFF"},
                                           IntToHexCase{0x00ABC000, "ABC000"}));

TEST(HexDigits, ValueOfEveryCharacter) {
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        // 16 stands for "not a digit". It is above every digit value, which is why other tests
        // here ask for a value below 16.
        int expected = 16;
        if (c >= '0' && c <= '9')
            expected = c - '0';
        else if (c >= 'A' && c <= 'F')
            expected = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            expected = c - 'a' + 10;
        EXPECT_EQ(HexDigitValue(ch), expected) << "character " << c;
    }
    // The two functions must undo each other for all sixteen values; the digits past 9 come out in
    // upper case.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(HexDigitValue(HexDigitChar(v)), v);
    EXPECT_EQ(HexDigitChar(10), 'A');
}

class GuidRefToTextCases : public ::testing::TestWithParam<CodecCase> {};
TEST_P(GuidRefToTextCases, ShowsRegistryFormAndNumber) {
    EXPECT_EQ(GuidRefToText(Hex(GetParam().input)), GetParam().expected) << GetParam().what;
}
// The first group shows four bytes in reverse order, the next two groups reverse two bytes each,
// and the last eight bytes keep their order: 00 01 02 03 becomes 03020100, but 08 09 stays 0809.
// The four bytes after those are a little-endian number, written in hex without leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Examples, GuidRefToTextCases,
    ::testing::Values(
        CodecCase{"number 2A", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00",
                  "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A"},
        CodecCase{"number 0", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 00 00 00",
                  "{03020100-0504-0706-0809-0A0B0C0D0E0F}:0"},
        CodecCase{"bytes past 20 ignored",
                  "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00 FF FF",
                  "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A"},
        CodecCase{"short input counts as zero", "EF BE AD DE 34 12",
                  "{DEADBEEF-1234-0000-0000-000000000000}:0"},
        CodecCase{"empty input", "", "{00000000-0000-0000-0000-000000000000}:0"},
        CodecCase{"largest number", "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF",
                  "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}:FFFFFFFF"}));

class TextToGuidRefCases : public ::testing::TestWithParam<CodecCase> {};
TEST_P(TextToGuidRefCases, GathersPairsFromFixedPositions) {
    const Bytes result = TextToGuidRef(GetParam().input);
    // The result has the full size whatever the length of the text, even for an empty one.
    EXPECT_EQ(result.size(), GuidRefSize);
    EXPECT_EQ(Spaced(result), GetParam().expected) << GetParam().what;
}
// Digits are found by place alone, so anything may stand at the separators. In the pair "1G" the G
// drops out and leaves 01. Of nine digits in the number the first eight count, giving 78 56 34 12,
// whereas HexToInt keeps the last eight.
INSTANTIATE_TEST_SUITE_P(
    Examples, TextToGuidRefCases,
    ::testing::Values(CodecCase{"lower-case number", "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2a",
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00"},
                      CodecCase{"no number part", "{03020100-0504-0706-0809-0A0B0C0D0E0F}",
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 00 00 00"},
                      CodecCase{"nine digits use the first eight",
                                "{03020100-0504-0706-0809-0A0B0C0D0E0F}:123456789",
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 78 56 34 12"},
                      CodecCase{"separators never examined",
                                "x03020100y0504z0706w0809v0a0b0c0d0e0fuuABCDEF01",
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 01 EF CD AB"},
                      CodecCase{"non-digit inside a pair",
                                "{0302011G-0504-0706-0809-0A0B0C0D0E0F}:1",
                                "01 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 01 00 00 00"},
                      CodecCase{"37 characters", "{03020100-0504-0706-0809-0A0B0C0D0E0F",
                                "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 00 00 00 00"},
                      CodecCase{"short text counts missing as zero", "{AABBCCDD-1122",
                                "DD CC BB AA 22 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
                      CodecCase{"empty text", "",
                                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));

TEST(GuidRefCodec, RoundTripsRandomReferences) {
    std::mt19937 rng(20261215);
    for (int i = 0; i < 5000; ++i) {
        const Bytes ref = RandomBytes(rng, GuidRefSize);
        const std::string text = GuidRefToText(ref);
        // The braced form takes 38 characters, the colon one and the number one to eight digits:
        // 40 to 47 in all.
        ASSERT_GE(text.size(), 40u);
        ASSERT_LE(text.size(), 47u);
        // Random bytes fill the number part too, so this also covers numbers written with fewer
        // than eight digits.
        ASSERT_EQ(TextToGuidRef(text), ref) << text;
        ASSERT_EQ(GuidRefToText(TextToGuidRef(text)), text);
    }
}

// ---- typed GUID references: taken exactly or refused --------------------------------------

const std::string SampleGuidText = "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A";
// Zero-based places that are not digits: the braces, hyphens and colon.
constexpr std::size_t GuidPunctuation[] = {0, 9, 14, 19, 24, 37, 38};

// Tells the places where any character is accepted from those that must hold a digit.
bool IsGuidPunctuation(std::size_t place) {
    return std::find(std::begin(GuidPunctuation), std::end(GuidPunctuation), place) !=
           std::end(GuidPunctuation);
}

class ParseGuidRefTextCases : public ::testing::TestWithParam<std::string> {};
TEST_P(ParseGuidRefTextCases, GiveTheBytesTheLenientReaderGives) {
    // On well-formed text the strict reader must agree with the lenient one. The second argument
    // is the field name, which leads the message of a refusal.
    EXPECT_EQ(ParseGuidRefText(GetParam(), "GUID1"), TextToGuidRef(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Examples, ParseGuidRefTextCases,
                         ::testing::Values(SampleGuidText,
                                           "{03020100-0504-0706-0809-0a0b0c0d0e0f}:2a",
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F}:0",
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F}:FFFFFFFF",
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F}:0000002A",
                                           // No number, or an empty one: 0.
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F",
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F}",
                                           "{03020100-0504-0706-0809-0A0B0C0D0E0F}:",
                                           // The separators are not examined.
                                           "x03020100y0504z0706w0809v0A0B0C0D0E0Fuu1"));

TEST(ParseGuidRefText, TakesEveryTextAReferenceShowsAs) {
    std::mt19937 rng(23);
    for (int i = 0; i < 3000; ++i) {
        const Bytes ref = RandomBytes(rng, GuidRefSize);
        const std::string text = GuidRefToText(ref);
        ASSERT_EQ(ParseGuidRefText(text, "GUID1"), ref) << text;
        std::string lower = text;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_EQ(ParseGuidRefText(lower, "GUID1"), ref) << lower;
    }
}

TEST(ParseGuidRefText, AnyCharacterAtTheSeparatorsIsTaken) {
    for (std::size_t place : GuidPunctuation) {
        for (int code = 0; code < 256; ++code) {
            std::string text = SampleGuidText;
            text[place] = static_cast<char>(code);
            // The expected bytes come from the unchanged sample, so the separator must have no
            // effect at all, not even when it is a digit or a NUL.
            ASSERT_EQ(ParseGuidRefText(text, "GUID1"), TextToGuidRef(SampleGuidText))
                << "place " << place << ", character " << code;
        }
    }
}

// Every place that must hold a digit, with every character that is none.
TEST(ParseGuidRefText, EveryNonDigitAtADigitPlaceIsRefusedThere) {
    // The loop runs to the end of the sample, so the two digits of the number after the colon are
    // tried as well as those inside the braces.
    for (std::size_t place = 0; place < SampleGuidText.size(); ++place) {
        if (IsGuidPunctuation(place)) continue;
        for (int code = 0; code < 256; ++code) {
            const char c = static_cast<char>(code);
            // A digit here would make another valid reference, so only the characters that are
            // none are tried.
            if (HexDigitValue(c) < 16) continue;
            std::string text = SampleGuidText;
            text[place] = c;
            try {
                (void)ParseGuidRefText(text, "GUID2");
                FAIL() << "taken: place " << place << ", character " << code;
            } catch (const ConversionError& error) {
                // place counts from 0 and the message from 1, hence the added one.
                ASSERT_EQ(std::string(error.what()), "GUID2: " + Named(c) + " at position " +
                                                         std::to_string(place + 1) +
                                                         " is not a hex digit");
            }
        }
    }
}

class ParseGuidRefTextRefusals : public ::testing::TestWithParam<HexRefusalCase> {};
TEST_P(ParseGuidRefTextRefusals, NameTheFieldAndWhatIsWrong) {
    try {
        (void)ParseGuidRefText(GetParam().text, "GUID1");
        FAIL() << "taken: " << GetParam().what;
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}
// Given for text of fewer than 37 characters, the length at which the last digit before the
// closing brace is present. The brace, the colon and the number may all be missing.
const std::string TooShort = "GUID1: the text is too short for a GUID reference "
                             "({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N)";
// What the lenient reader would make do with is refused here: a nine-digit number is an error
// instead of being cut to eight, and a space at a digit place is not skipped. The sign in ":-1" is
// at place 39 counted from 0, so position 40.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParseGuidRefTextRefusals,
    ::testing::Values(
        HexRefusalCase{"empty", "", TooShort},
        HexRefusalCase{"36 characters", SampleGuidText.substr(0, 36), TooShort},
        HexRefusalCase{"a letter past F", "{X3020100-0504-0706-0809-0A0B0C0D0E0F}:2A",
                       "GUID1: 'X' at position 2 is not a hex digit"},
        HexRefusalCase{"a space in the last digit place",
                       "{03020100-0504-0706-0809-0A0B0C0D0E0 }:2A",
                       "GUID1: ' ' at position 37 is not a hex digit"},
        HexRefusalCase{"a bad number", "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2G",
                       "GUID1: 'G' at position 41 is not a hex digit"},
        HexRefusalCase{"a sign in the number", "{03020100-0504-0706-0809-0A0B0C0D0E0F}:-1",
                       "GUID1: '-' at position 40 is not a hex digit"},
        HexRefusalCase{"nine digits", "{03020100-0504-0706-0809-0A0B0C0D0E0F}:123456789",
                       "GUID1: the number after the colon has 9 digits, and a GUID reference "
                       "holds at most 8"}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(HexCodec, RoundTripsRandomBytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> length(0, 64);
    for (int i = 0; i < 5000; ++i) {
        const Bytes bytes = RandomBytes(rng, length(rng));
        const std::string text = HexEncode(bytes);
        // Two digits for each byte and no separators, which is what lets the lenient decoder read
        // the text back exactly.
        ASSERT_EQ(text.size(), 2 * bytes.size());
        ASSERT_EQ(HexDecode(text), bytes);
    }
}

TEST(HexCodec, IntTextRoundTripsRandomValues) {
    std::mt19937 rng(11);
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t value = rng();
        const std::string text = IntToHexText(value);
        ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // A leading zero is allowed only when the whole text is "0".
        ASSERT_TRUE(text == "0" || text[0] != '0') << text;
        ASSERT_EQ(HexToInt(text), value);
    }
}

TEST(ScalarReaders, ReadLittleEndianValues) {
    // Only the first byte decides, and any value but zero is true: 02 is true, while 00 01 is
    // false.
    EXPECT_TRUE(ReadBool(Hex("02")));
    EXPECT_FALSE(ReadBool(Hex("00 01")));
    EXPECT_EQ(ReadU16(Hex("FF FF")), 65535);
    // Bytes past the width of the type are ignored, here the 99.
    EXPECT_EQ(ReadU16(Hex("34 12 99")), 0x1234);
    EXPECT_EQ(ReadI32(Hex("FF FF FF FF")), -1);
    EXPECT_EQ(ReadU32(Hex("FF FF FF FF")), 4294967295u);
    EXPECT_EQ(ReadI32(Hex("78 56 34 12 AA")), 0x12345678);
    EXPECT_EQ(ReadFloat(fixtures::F32(1.5f)), 1.5f);
    const Vec3 v = ReadVec3(fixtures::F32(1) + fixtures::F32(-2) + fixtures::F32(0.25f));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 0.25f);
}

TEST(ScalarReaders, ShortValuesTakeMissingHighBytesAsZero) {
    EXPECT_FALSE(ReadBool(""));
    EXPECT_EQ(ReadU16(""), 0);
    EXPECT_EQ(ReadU16(Hex("7F")), 0x7F);
    // The missing bytes are filled with zeros and not with the sign, so FF FF reads as 65535 and
    // not as -1.
    EXPECT_EQ(ReadI32(Hex("FF FF")), 0xFFFF);
    EXPECT_EQ(ReadU32(Hex("01 02 03")), 0x030201u);
    EXPECT_EQ(ReadFloat(""), 0.0f);
    // Six bytes: x is whole, y has two of its four bytes and z has none, and what is missing
    // counts as zero.
    const Vec3 v = ReadVec3(fixtures::F32(3) + Hex("00 00"));
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(BytesOf, GivesExactlyWidthLittleEndianBytes) {
    EXPECT_EQ(BytesOf(0x1234u, 2), Hex("34 12"));
    EXPECT_EQ(BytesOf(0x12345678u, 4), Hex("78 56 34 12"));
    // A value too wide for the bytes asked for loses its high part: 0x1FF in one byte is FF.
    EXPECT_EQ(BytesOf(0x1FFu, 1), Hex("FF"));
    EXPECT_EQ(BytesOf(static_cast<std::uint32_t>(-2), 4), Hex("FE FF FF FF"));
    EXPECT_EQ(BytesOf(1.0f), Hex("00 00 80 3F"));
    std::mt19937 rng(3);
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = rng();
        ASSERT_EQ(ReadU32(BytesOf(value, 4)), value);
        // Two bytes keep only the low half of the value, hence the mask.
        ASSERT_EQ(ReadU16(BytesOf(value, 2)), value & 0xFFFF);
        // Taking random bits as a float also reaches infinities and very small numbers that
        // drawing from a range would seldom give.
        const float f = std::bit_cast<float>(value);
        // A NaN compares unequal even to itself, so the check below would fail for it although the
        // bytes were right.
        if (!std::isnan(f)) {
            ASSERT_EQ(ReadFloat(BytesOf(f)), f);
        }
    }
}

} // namespace
} // namespace brenvik

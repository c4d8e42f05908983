/*
 * Checks the document layer's text helpers against literal bytes: line splitting, comparison and
 * search that ignore letter case, and conversion between Windows-1252 and UTF-8. The conversion
 * tests cover two manners. Utf8ToCp1252 gives a result even for bad input, with a question mark or
 * the raw bytes, while the strict, typed and try forms refuse what has no exact byte. The tests
 * share no state and can run in any order.
 */
#include "document/text.h"

#include "document/errors.h"

#include <gtest/gtest.h>

#include <random>

namespace brenvik {
namespace {

struct SplitCase {
    const char* what;
    std::string text;
    StringList lines;
};

class SplitLinesCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesCases, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines) << GetParam().what;
}

// A line end closes a line and opens no new one: "a\nb\n" gives two lines, yet "\r\n" alone gives
// one empty line. The NUL case passes the length 7, because a plain literal would already end at
// the NUL and the bytes behind it would not be tested.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SplitLinesCases,
    ::testing::Values(SplitCase{"LF", "a\nb\n", {"a", "b"}},
                      SplitCase{"CR LF is one line end", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"CR alone", "a\rb", {"a", "b"}},
                      SplitCase{"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"no final line end", "a\nlast", {"a", "last"}},
                      SplitCase{"empty lines kept", "\n\nx", {"", "", "x"}},
                      SplitCase{"NUL ends the text", std::string("a\nb\0c\nd", 7), {"a", "b"}},
                      SplitCase{"empty text", "", {}}, SplitCase{"only a line end", "\r\n", {""}},
                      SplitCase{"CR CR LF", "a\r\r\nb", {"a", "", "b"}}));

TEST(SameText, IgnoresLetterCaseOfWindows1252Letters) {
    EXPECT_TRUE(SameText("Int", "iNT"));
    EXPECT_TRUE(SameText("\xC4pfel", "\xE4PFEL")); // A/a with diaeresis
    // The pairs lie at different distances: 8A to 9A is 0x10, 9F to FF is 0x60, and C4 to E4 above
    // is 0x20, so no single offset folds them all.
    EXPECT_TRUE(
        SameText("\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF")); // S caron, OE, Z caron, Y diaeresis
    // D7 and F7 are 0x20 apart, just like the letters around them, so folding that range by
    // arithmetic alone would pair them.
    EXPECT_FALSE(SameText("\xD7", "\xF7")); // multiplication and division signs are no pair
    EXPECT_FALSE(SameText("int", "int "));
    EXPECT_FALSE(SameText("[", "{")); // ASCII case folding must not touch punctuation
}

TEST(IndexOfText, FindsTheFirstMatchIgnoringCase) {
    const StringList list = {"float", "int", "INT", "bool"};
    // Both "int" at 1 and "INT" at 2 match; the lower index wins.
    EXPECT_EQ(IndexOfText(list, "Int"), 1);
    EXPECT_EQ(IndexOfText(list, "BOOL"), 3);
    EXPECT_EQ(IndexOfText(list, "long"), -1);
    EXPECT_EQ(IndexOfText({}, "x"), -1);
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        // The count constructor gives a one-byte string even for byte 0, which a C string would
        // turn into an empty one.
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(byte)), byte) << "byte " << b;
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, MapsTheSpecialRangeToItsCharacters) {
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    EXPECT_EQ(Cp1252ToUtf8("\x9F"), "\xC5\xB8");     // Y with diaeresis
    EXPECT_EQ(Cp1252ToUtf8("\xE9"), "\xC3\xA9");     // e acute
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");     // unassigned: same code point
    // The literals are split because a hex escape takes every hex digit that follows: "\x9Ca"
    // would swallow the letter a.
    EXPECT_EQ(Utf8ToCp1252("\xE2\x80\x9C"
                           "a\xE2\x80\x9D"),
              "\x93"
              "a\x94");
}

TEST(Cp1252, UnmappableAndMalformedInput) {
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?"); // a CJK character has no byte
    EXPECT_EQ(Utf8ToCp1252("\xC2\x80"), "?");     // U+0080: byte 0x80 stands for the euro
    EXPECT_EQ(Utf8ToCp1252("a\xFF"
                           "b"),
              "a\xFF"
              "b");                          // malformed: taken byte by byte
    EXPECT_EQ(Utf8ToCp1252("\xC3"), "\xC3"); // truncated sequence
}

TEST(Cp1252, RandomTextsRoundTrip) {
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 39, the empty text included.
        std::string text(static_cast<std::size_t>(byte(rng) % 40), '\0');
        for (auto& c : text)
            c = static_cast<char>(byte(rng));
        ASSERT_EQ(Utf8ToCp1252(Cp1252ToUtf8(text)), text);
    }
}

struct StrictCase {
    const char* what;
    std::string utf8;
    std::string message; // empty: taken, as bytes
    std::string bytes;
};

// Exactly the bytes Windows-1252 gives, or a refusal that names the first character it
// cannot hold (and where malformed UTF-8 begins).
TEST(Cp1252, StrictConversionTakesExactlyOrRefuses) {
    // Positions start at 1 and only the first offender is named: the Polish row also holds U+0142,
    // which has no byte either, but its message stops at U+017B.
    const StrictCase cases[] = {
        {"Ascii", "Sword", "", "Sword"},
        {"SpecialRange", "\xE2\x82\xAC \xC5\xB8", "", "\x80 \x9F"},
        {"Unassigned", "\xC2\x81", "", "\x81"},
        {"Polish", "\xC5\xBB\xC3\xB3\xC5\x82w",
         "what: '\xC5\xBB' (U+017B) at position 1 cannot be "
         "stored: a template holds Windows-1252 characters only",
         ""},
        {"EuroCodePointIsNotByte80", "a\xC2\x80",
         "what: '\xC2\x80' (U+0080) at position 2 cannot be "
         "stored: a template holds Windows-1252 characters only",
         ""},
        {"BeyondTheBasicPlane", "\xF0\x9F\x90\xA2",
         "what: '\xF0\x9F\x90\xA2' (U+1F422) at position 1 cannot be "
         "stored: a template holds Windows-1252 characters only",
         ""},
        {"Malformed", "ab\xFF", "what: byte 0xFF at position 3 is not UTF-8", ""},
        {"Truncated", "\xC3", "what: byte 0xC3 at position 1 is not UTF-8", ""},
        {"Surrogate", "\xED\xA0\x80", "what: byte 0xED at position 1 is not UTF-8", ""},
    };
    for (const StrictCase& c : cases) {
        try {
            EXPECT_EQ(StrictUtf8ToCp1252(c.utf8, "what"), c.bytes) << c.what;
            EXPECT_TRUE(c.message.empty()) << c.what << ": taken";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.what(), c.message) << c.what;
            EXPECT_EQ(error.Encoding(), MessageEncoding::Utf8);
        }
    }
    // Typed text keeps bytes that are not UTF-8 as they stand, and counts them as characters.
    EXPECT_EQ(TypedCp1252("a\xE9z", "what"), "a\xE9z");
    // E9 is not followed by a continuation byte and counts as one character, C3 A9 is the second
    // and C5 BB the third. Hence position 3, not the byte offset.
    try {
        (void)TypedCp1252("\xE9\xC3\xA9\xC5\xBB", "what");
        ADD_FAILURE() << "taken";
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "what: '\xC5\xBB' (U+017B) at position 3 cannot be stored: a template holds "
                  "Windows-1252 characters only");
    }
    std::string out = "kept";
    // The x before the refused character could be converted, but it must not reach out either. The
    // returned optional holds the refusal.
    EXPECT_TRUE(TryUtf8ToCp1252("x\xC5\xBB", out).has_value());
    EXPECT_EQ(out, "kept"); // a refused text adds nothing
}

} // namespace
} // namespace brenvik

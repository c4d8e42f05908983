/*
 * Checks how raw text is made fit to show on one line and how such a line is read back. Two tables
 * drive the escaping functions: one takes single-byte text and converts it to UTF-8, the other
 * takes UTF-8 and keeps what is well formed. The remaining tests cover paths, where the platform
 * decides how a backslash is shown, error messages, where the exception's type decides which
 * encoding is assumed, and the way back, which throws on text it cannot store.
 */
#include "values/listing_text.h"
#include "document/errors.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brenvik {
namespace {

struct EscapeCase {
    const char* what;
    std::string text;
    std::string shown;
};
// GoogleTest finds this overload through the argument's namespace and prints the label in
// failures, not the raw bytes of the case.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.what;
}

class EscapeTextCases : public ::testing::TestWithParam<EscapeCase> {};
TEST_P(EscapeTextCases, ShowsSingleByteTextAsOneLineOfUtf8) {
    EXPECT_EQ(EscapeText(GetParam().text), GetParam().shown);
}
// The row with the NUL passes a length of 4, because a plain literal would end at the NUL. Letters
// can grow: E9 becomes C3 A9 and 80 becomes E2 82 AC.
INSTANTIATE_TEST_SUITE_P(
    Examples, EscapeTextCases,
    ::testing::Values(EscapeCase{"plain", "Sword", "Sword"},
                      EscapeCase{"letters of the code page", "caf\xE9 \x80",
                                 "caf\xC3\xA9 \xE2\x82\xAC"},
                      EscapeCase{"backslash", "a\\b", "a\\\\b"},
                      EscapeCase{"named controls", std::string("\t\n\r\0", 4), "\\t\\n\\r\\0"},
                      EscapeCase{"other controls", "\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
                      EscapeCase{"bytes the code page leaves undefined", "\x81\x8D\x8F\x90\x9D",
                                 "\\x81\\x8D\\x8F\\x90\\x9D"},
                      EscapeCase{"empty", "", ""}));

class EscapeUtf8Cases : public ::testing::TestWithParam<EscapeCase> {};
TEST_P(EscapeUtf8Cases, KeepsWellFormedUtf8AndEscapesTheRest) {
    EXPECT_EQ(EscapeUtf8(GetParam().text), GetParam().shown);
}
// C2 85 is well formed, but it encodes the control U+0085, so it is shown by its code as \x85 and
// not as two escaped bytes.
INSTANTIATE_TEST_SUITE_P(Examples, EscapeUtf8Cases,
                         ::testing::Values(EscapeCase{"plain", "file.tple", "file.tple"},
                                           EscapeCase{"letters", "caf\xC3\xA9", "caf\xC3\xA9"},
                                           EscapeCase{"controls and backslash", "a\tb\\",
                                                      "a\\tb\\\\"},
                                           EscapeCase{"a C1 control", "\xC2\x85", "\\x85"},
                                           EscapeCase{"a byte outside UTF-8", "a\xFF", "a\\xFF"},
                                           EscapeCase{"a cut sequence", "\xC3", "\\xC3"}));

// Windows paths are full of backslashes: a message shows them as the user typed them.
TEST(EscapePath, KeepsTheFolderSeparatorOfTheSystem) {
    EXPECT_EQ(EscapePath("C:\\Mods\\w\t.tple"),
              platform::IsWindows ? "C:\\Mods\\w\\t.tple" : "C:\\\\Mods\\\\w\\t.tple");
}

TEST(MessageText, EscapesAMessageByTheEncodingItQuotes) {
    // The same letter arrives here as E9 and in the IoError below as C3 A9; both must come out as
    // C3 A9.
    EXPECT_EQ(MessageText(ConversionError("'caf\xE9\t' is not a valid integer value")),
              "'caf\xC3\xA9\\t' is not a valid integer value");
    EXPECT_EQ(MessageText(IoError("Cannot open file \"caf\xC3\xA9\n\"")),
              "Cannot open file \"caf\xC3\xA9\\n\"");
    EXPECT_EQ(MessageText(std::runtime_error("plain \xC3\xA9")), "plain \xC3\xA9");
    // The file a message is about is shown as a path; the rest as any UTF-8 text.
    EXPECT_EQ(MessageText(IoError("Cannot open file", "mods\\a\tb.tple", "no\\such")),
              platform::IsWindows ? "Cannot open file \"mods\\a\\tb.tple\": no\\\\such"
                                  : "Cannot open file \"mods\\\\a\\tb.tple\": no\\\\such");
}

// How an edits file's text reads back: the escapes undone, a character single-byte text
// cannot hold refused rather than stored as another.
TEST(UnescapeText, UndoesTheEscapesAndTakesOnlyWhatSingleByteTextHolds) {
    EXPECT_EQ(UnescapeText("caf\xC3\xA9\\t\\x41"), "caf\xE9\tA");
    // C5 BB is a well-formed UTF-8 letter with no byte in the code page. The unknown escape \q
    // below fails differently, as a Refusal.
    EXPECT_THROW((void)UnescapeText("\xC5\xBBx"), ConversionError);
    EXPECT_THROW((void)UnescapeText("a\\q"), Refusal);
}

} // namespace
} // namespace brenvik

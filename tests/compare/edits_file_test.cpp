/*
 * Tests the round trip of template patches: MakeEdits compares two documents and writes
 * tab-separated lines, and ApplyEdits carries such lines out on a document and returns its
 * failures by line number. Documents are built in memory from layouts with ReadLayout, and many
 * results are compared as the bytes WriteTemplateToBytes gives, so a change that no line mentions
 * shows too. The first part covers addresses, strings and refusals on a template with the classes
 * Hero and Villain; the elements namespace covers lines that reach into object arrays by path, on
 * a class Shop. The refusal tests rest on one rule: a batch with a failing line leaves the
 * document as it was.
 */
#include "compare/edits_file.h"
#include "test_documents.h"

#include "compare/template_access.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "document/text.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;
using ::testing::Not;

// The base template of the tests up to the elements namespace: class 0 is Hero, class 1 is
// Villain. "Shield" goes in after the table is built, so it is the last string, index 16, and
// strings the tests append start at 17. Those numbers stand in the expected messages below, so a
// fixture change that adds or drops a string shifts them.
TemplateLayout Before() {
    TemplateLayout layout = HeroLayout();
    layout.strings = StringTableOf(layout);
    layout.strings.push_back("Shield");
    return layout;
}

// What MakeEdits writes, applied to the first document, gives the second's very bytes.
TEST(EditsFiles, MakeEditsTurnsTheFirstDocumentIntoTheSecond) {
    TemplateLayout after = Before();
    after.classes[0].properties[0].value = I32(-5);    // int: as text
    after.classes[0].properties[1].value = F32(0.25f); // float: as text
    after.classes[0].properties[2].value = U16(2);     // string reference: hex
    after.classes[0].properties[3].value = U8(2);      // bool 02: hex (no text gives it)
    after.classes[0].properties[5].value = Hex("FF");  // no text of its own: hex
    after.strings[0] = "Tab\there";
    after.strings.push_back("New");
    // No line is looked for by its text here; this change is covered by the line count and the
    // byte comparison at the end.
    after.guid2[0] = 7;
    const TemplateDocument oldDoc = ReadLayout(Before());
    const TemplateDocument newDoc = ReadLayout(after);
    ValueSettings settings = NoDataSettings();
    settings.DecimalSeparator = ','; // the "@" lines keep the full stop whatever the settings

    const std::string edits = MakeEdits(oldDoc, newDoc, settings);

    EXPECT_THAT(edits, HasSubstr("@text\tHero\tCount\tint\t-5\n"));
    EXPECT_THAT(edits, HasSubstr("@text\tHero\tSpeed\tfloat\t0.25\n"));
    // The reference is two bytes with the low byte first, so U16(2) is written 0200. The expected
    // text stops at the tab before the string's own text, which a reference line carries after the
    // index.
    EXPECT_THAT(edits, HasSubstr("@ref\tHero\tTitle\tbCString\t0200\t"));
    EXPECT_THAT(edits, HasSubstr("@hex\tHero\tAlive\tbool\t02\n"));
    EXPECT_THAT(edits, HasSubstr("@string\t0\tSword\tTab\\there\n"));
    // The index of an added string is the size of the old table, since "New" is the one entry past
    // its end.
    EXPECT_THAT(edits,
                HasSubstr("@string-add\t" + std::to_string(StringsOf(oldDoc).size()) + "\tNew\n"));
    // Hero is the source's only class of its name: no layout.
    EXPECT_THAT(edits, Not(HasSubstr("@classes")));
    TemplateDocument applied = oldDoc;
    // The edits go onto a copy of the first document, so oldDoc itself stays as MakeEdits saw it.
    const EditsResult result = ApplyEdits(applied, edits, settings);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list. The same holds for the other checks of this form below.
    EXPECT_TRUE(result.Failures.empty()) << result.Failures.front();
    // Five properties (rows 0, 1, 2, 3 and 5), one changed string, one added string and the GUID
    // make 8 lines.
    EXPECT_EQ(result.Lines, 8);
    EXPECT_EQ(WriteTemplateToBytes(applied), WriteTemplateToBytes(newDoc));
}

// Edits address classes and properties of a fixed structure, so MakeEdits throws a Refusal when
// the class counts differ instead of writing a partial patch.
TEST(EditsFiles, DocumentsOfAnotherStructureGiveNoEdits) {
    TemplateLayout after = Before();
    after.classes.pop_back();
    try {
        (void)MakeEdits(ReadLayout(Before()), ReadLayout(after), NoDataSettings());
        // FAIL records the failure and returns from the test, so a MakeEdits that does not throw
        // cannot pass unnoticed.
        FAIL() << "edits made";
    } catch (const Refusal& refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("the number of classes differs (2 and 1)"));
    }
}

// Every line is tried; one that fails leaves the document as it was.
TEST(EditsFiles, ABatchWithAFailingLineChangesNothingAndNamesEveryFailure) {
    const TemplateDocument before = ReadLayout(Before());
    TemplateDocument doc = before;
    const std::string edits = "# a comment\n"
                              "Hero\tCount\t50\n"
                              "\n"
                              "Hero\tCount\tfifty\n"
                              "@hex\tNobody\t0\t\t00\n"
                              "@string\t0\tAxe\n";

    const EditsResult result = ApplyEdits(doc, edits, NoDataSettings());

    EXPECT_EQ(result.Lines, 4);
    EXPECT_EQ(result.Failures,
              (std::vector<std::string>{
                  "line 4: 'fifty' is not a valid integer value",
                  "line 5: No class \"Nobody\": give an index from 0 to 1 or a class name",
                  "line 6: @string 0 would overwrite \"Sword\" without naming it: write "
                  "@string<TAB>INDEX<TAB>OLD<TAB>NEW to change a string, or "
                  "@string-add<TAB>INDEX<TAB>TEXT to add one"}));
    EXPECT_EQ(WriteTemplateToBytes(doc), WriteTemplateToBytes(before));
}

TEST(EditsFiles, AddressesByIndexNameOrTheNthOfAName) {
    // With the extra class the indexes are Hero 0, Villain 1 and Villain 2; "Villain#2" counts
    // from 1 among the namesakes and so means class 2.
    TemplateLayout layout = Before();
    layout.classes.push_back(layout.classes[1]); // a second Villain
    TemplateDocument doc = ReadLayout(layout);
    // The second line leaves the type field empty, which is accepted. The third shows that class
    // names match without regard to case, and that the form without "@" takes the first of two
    // namesakes.
    const std::string edits = "@text\tVillain#2\tHealth\tint\t1\n"
                              "@text\t0\t0\t\t2\n"
                              "villain\t0\t3\n"; // the first form: the first match

    const EditsResult result = ApplyEdits(doc, edits, NoDataSettings());

    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    // Three different values, one for each line, so an edit that landed on the wrong class would
    // show.
    EXPECT_EQ(doc.ClassProperties.Item(2, 0).Data(), I32(1));
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), I32(2));
    EXPECT_EQ(doc.ClassProperties.Item(1, 0).Data(), I32(3));
}

// In the lines that begin with "@", a name alone, without a layout, must be the only class of
// that name: the first of two may not be the one the edits were made on.
TEST(EditsFiles, ANameAloneOfTwoClassesIsRefusedWithoutALayout) {
    TemplateLayout layout = Before();
    // Appending a copy of Villain gives two classes of that name, both with one layout. The edit
    // line below then gives neither a "#N" nor a layout that could choose between them.
    layout.classes.push_back(layout.classes[1]);
    TemplateDocument doc = ReadLayout(layout);
    const Bytes before = WriteTemplateToBytes(doc);

    const EditsResult result = ApplyEdits(doc, "@text\tvillain\t0\tint\t3\n", NoDataSettings());

    EXPECT_EQ(result.Failures,
              std::vector<std::string>{
                  "line 1: Class \"villain\" cannot be told apart: this template has 2 classes of "
                  "that name, and the edits give no layout for it (name one with NAME#N or its "
                  "index)"});
    EXPECT_EQ(WriteTemplateToBytes(doc), before);
}

// Hero's Title (row 2) is a string reference.
constexpr int TitleRow = 2;

// Appends by setting the entry one past the end, so the size must be read before the call. The
// index returned is the one a property stores to refer to the text.
std::size_t AppendString(TemplateDocument& doc, const std::string& text) {
    const std::size_t index = StringsOf(doc).size();
    SetStringEntry(doc, index, text);
    return index;
}

// Reads Hero's Title as the string index it holds. Tests use it to see which entry a reference
// ended up at, whatever index the patch was written with.
std::uint16_t TitleIndex(const TemplateDocument& doc) {
    return ReadU16(ValueOf(PropertyOf(doc, 0, TitleRow)));
}

// The case the edits files are shared for: a patch made from A to B applied to C, another
// copy of A with strings of its own, one of them in use.
TEST(PortableEdits, APatchAddsItsStringsBesideTheTargetsOwnAndPointsAtThem) {
    const TemplateDocument a = ReadLayout(Before());
    TemplateDocument b = a;
    // In B, "Mace" takes index 17, the first free one after A's strings. In C that same index
    // belongs to "New A", so a patch that applied the bare number would point Title at the wrong
    // text.
    const std::size_t mace = AppendString(b, "Mace");
    ReplaceValueOf(b, 0, TitleRow, U16(static_cast<std::uint16_t>(mace)));
    const std::string edits = MakeEdits(a, b, NoDataSettings());

    TemplateDocument c = a;
    const StringList own{"New A", "New B", "New C"};
    // C's own strings take 17, 18 and 19, which leaves 20 as the place where the patch must put
    // "Mace".
    for (const std::string& text : own)
        (void)AppendString(c, text);
    ReplaceValueOf(c, 1, 0, I32(9)); // unrelated: C's own change stays
    const StringList cStrings = StringsOf(c);
    const EditsResult result = ApplyEdits(c, edits, NoDataSettings());

    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    // The size is asserted first because std::equal gets no end for its second range and would
    // read past a shorter table.
    ASSERT_EQ(StringsOf(c).size(), cStrings.size() + 1);
    EXPECT_TRUE(std::equal(cStrings.begin(), cStrings.end(), StringsOf(c).begin()));
    EXPECT_EQ(StringsOf(c).back(), "Mace");
    // The table had 20 entries before the patch, so Title must now hold 20 rather than the 17 it
    // holds in B.
    EXPECT_EQ(TitleIndex(c), cStrings.size());
    EXPECT_EQ(ValueOf(PropertyOf(c, 1, 0)), I32(9));

    // A copy that holds the text already reuses its entry.
    TemplateDocument d = a;
    (void)AppendString(d, "New A");
    // "Mace" sits at 18 here, between two other strings, so neither the patch's index 17 nor the
    // end of the table is the right answer; the entry has to be found by its text.
    const std::size_t its = AppendString(d, "Mace");
    (void)AppendString(d, "New C");
    const std::size_t count = StringsOf(d).size();
    ASSERT_TRUE(ApplyEdits(d, edits, NoDataSettings()).Failures.empty());
    // An unchanged count proves that no second "Mace" was added, and Title must then point at 18.
    EXPECT_EQ(StringsOf(d).size(), count);
    EXPECT_EQ(TitleIndex(d), its);

    // On A itself the result is B, byte for byte.
    TemplateDocument again = a;
    ASSERT_TRUE(ApplyEdits(again, edits, NoDataSettings()).Failures.empty());
    EXPECT_EQ(WriteTemplateToBytes(again), WriteTemplateToBytes(b));
}

// One edits text and the single failure it must give. The name is also the suffix of the test's
// name, so it must be unique in the suite and made of characters that fit an identifier.
struct RefusedCase {
    const char* name;
    std::string edits;
    std::string failure;
    // GoogleTest finds this when it reports a parameter and prints the name instead of the
    // struct's raw bytes.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedEdits : public ::testing::TestWithParam<RefusedCase> {};

// The target: Before() with two strings of its own; Hero's Title points at the first, "New A".
TEST_P(RefusedEdits, NothingChangesAndTheLineSaysWhy) {
    TemplateDocument doc = ReadLayout(Before());
    // "New A" becomes string 17 and "New B" string 18. Title is then pointed at 17, so one
    // appended string is in use and the other is not; the cases on removal and overwriting depend
    // on that difference.
    const std::size_t newA = AppendString(doc, "New A");
    (void)AppendString(doc, "New B");
    ReplaceValueOf(doc, 0, TitleRow, U16(static_cast<std::uint16_t>(newA)));
    const Bytes before = WriteTemplateToBytes(doc);

    const EditsResult result = ApplyEdits(doc, GetParam().edits, NoDataSettings());

    // The whole list is compared, so a case also fails when its edits give a second message.
    EXPECT_EQ(result.Failures, std::vector<std::string>{GetParam().failure});
    EXPECT_EQ(WriteTemplateToBytes(doc), before);
}

INSTANTIATE_TEST_SUITE_P(
    PortableEdits, RefusedEdits,
    ::testing::Values(
        RefusedCase{"OldTextDiffers", "@string\t0\tSaber\tBlade\n",
                    "line 1: string 0 is \"Sword\", not \"Saber\" as the edits expect; it is not "
                    "changed"},
        // A text quoted in a message is escaped once: a tab shows as \t.
        RefusedCase{"OldTextWithATab", "@string\t0\tSa\\tber\tBlade\n",
                    "line 1: string 0 is \"Sword\", not \"Sa\\tber\" as the edits expect; it is "
                    "not changed"},
        RefusedCase{"OldFormOverwrites", "# old\n@string\t17\tMace\n",
                    "line 2: @string 17 would overwrite \"New A\" without naming it: write "
                    "@string<TAB>INDEX<TAB>OLD<TAB>NEW to change a string, or "
                    "@string-add<TAB>INDEX<TAB>TEXT to add one"},
        RefusedCase{"OldCountRemoves", "@string-count\t17\n",
                    "line 1: @string-count 17 would remove 2 strings without naming them, and "
                    "this template's own strings may be among them: write "
                    "@string-remove<TAB>TEXT for each, from the last"},
        RefusedCase{"RemovalOfAUsedString", "@string-remove\tNew B\n@string-remove\tNew A\n",
                    "line 2: string 17 \"New A\" is still used (1 value) in this template; it "
                    "is not removed"},
        RefusedCase{"RemovalNotAtTheEnd", "@string-remove\tShield\n",
                    "line 1: string 16 \"Shield\" is not the last (18 \"New B\" is): strings "
                    "are referred to by their index, so only the last ones can be removed"},
        RefusedCase{"RemovalOfAMissingString", "@string-remove\tMace\n",
                    "line 1: No string \"Mace\" to remove"},
        RefusedCase{"ReferenceToAStringNoneAdds", "@ref\tHero\tTitle\tbCString\t0d00\tMace\n",
                    "line 1: No string \"Mace\" in this template, and the edits add none (add "
                    "it with @string-add<TAB>INDEX<TAB>TEXT)"},
        RefusedCase{"ReferenceInAValueWithoutAnIndex", "@ref\tHero\tCount\tint\t01000000\tx\n",
                    "line 1: @ref needs a value that holds a string index (a string reference "
                    "of two bytes or more, or a script proxy that names a script); type \"int\" "
                    "with these bytes holds none"},
        RefusedCase{"CharacterOutsideWindows1252",
                    "@string-add\t14\tok\n"
                    "@text\tHero\tCount\tint\t中文 Ωmega\n",
                    "line 2: '中' (U+4E2D) at position 22 cannot be stored: a template holds "
                    "Windows-1252 characters only"},
        // Typed text is taken exactly: a bool is true or false, and bytes are UTF-8.
        RefusedCase{"BoolTextOtherThanTrueOrFalse", "Hero\tAlive\tFalse\n",
                    "line 1: 'False' is not a valid bool value: write true or false"},
        RefusedCase{"EmptyBoolText", "Hero\tAlive\t\n",
                    "line 1: '' is not a valid bool value: write true or false"},
        RefusedCase{"BoolTextOfAnAtLine", "@text\tHero\tAlive\tbool\toff\n",
                    "line 1: 'off' is not a valid bool value: write true or false"},
        RefusedCase{"BytesThatAreNotUtf8", "# Latin-1\nHero\tCount\tA\xC3\n",
                    "line 2: byte 0xC3 at position 13 is not UTF-8"},
        RefusedCase{"BytesThatAreNotUtf8InAName", "@string\t0\tSword\tSw\xF6rd\n",
                    "line 1: byte 0xF6 at position 19 is not UTF-8"},
        // One property set twice, however it is addressed.
        RefusedCase{"SamePropertyTwice", "Hero\tCount\t1\n@hex\t0\t0\tint\t02000000\n",
                    "line 2: row 0 \"Count\" of class 0 \"Hero\" is set by line 1 too; an edits "
                    "file sets each property once"},
        RefusedCase{"SamePropertyTwiceByOtherNames",
                    "@text\tvillain\tHealth#1\tint\t5\n# later\n\n1\t0\t2\n",
                    "line 4: row 0 \"Health\" of class 1 \"Villain\" is set by line 1 too; an "
                    "edits file sets each property once"},
        RefusedCase{"HexWithAPrefix", "@hex\tHero\tBlob\tgCBlob\t0xFA\n",
                    "line 1: bad hex \"0xFA\": 'x' at position 2 is not a hex digit"},
        RefusedCase{"HexWithAnOddDigit", "@hex\tHero\tBlob\tgCBlob\tde ad b\n",
                    "line 1: bad hex \"de ad b\": 5 hex digits: every byte needs two"}),
    [](const auto& info) { return std::string(info.param.name); });

// The removal comes before the line that moves Title away from the string, yet it succeeds:
// whether a string is still used is judged with the batch's other changes counted in, not line by
// line.
TEST(PortableEdits, AStringIsRemovedOnceTheEditsStopUsingIt) {
    TemplateDocument doc = ReadLayout(Before());
    const std::size_t newA = AppendString(doc, "New A");
    ReplaceValueOf(doc, 0, TitleRow, U16(static_cast<std::uint16_t>(newA)));

    const EditsResult result = ApplyEdits(
        doc, "@string-remove\tNew A\n@ref\tHero\tTitle\tbCString\t0000\tSword\n", NoDataSettings());

    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    // The size is back to 17, the value newA had when the string was appended, so the entry is
    // really gone and not just emptied.
    EXPECT_EQ(StringsOf(doc).size(), newA);
    EXPECT_EQ(TitleIndex(doc), 0);
}

TEST(PortableEdits, LinesOfEarlierVersionsThatChangeNothingOrAppendAreTaken) {
    TemplateDocument doc = ReadLayout(Before());
    const std::size_t count = StringsOf(doc).size();
    // Three lines in the short forms, each acceptable because nothing is lost: string 0 already
    // has that text, the count equals the table's size, and the last index is one past the end, so
    // it adds. Compare the cases OldFormOverwrites and OldCountRemoves, where the same forms are
    // refused.
    const std::string edits = "@string\t0\tSword\n@string-count\t" + std::to_string(count) +
                              "\n@string\t" + std::to_string(count) + "\tMace\n";

    const EditsResult result = ApplyEdits(doc, edits, NoDataSettings());

    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(StringsOf(doc).size(), count + 1);
    EXPECT_EQ(StringsOf(doc)[0], "Sword");
    EXPECT_EQ(StringsOf(doc).back(), "Mace");
}

// The blank falls between whole bytes here, and the digits are joined before they are read. A
// prefix or an odd number of digits is still refused, as the cases above show.
TEST(PortableEdits, TypedHexIgnoresBlanksBetweenDigits) {
    TemplateDocument doc = ReadLayout(Before());
    const EditsResult result =
        ApplyEdits(doc, "@hex\tHero\tBlob\tgCBlob\tdead beef\n", NoDataSettings());
    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(ValueOf(PropertyOf(doc, 0, 5)), Hex("DE AD BE EF"));
}

// Three classes named Villain: the first two alike, the third of another layout.
TemplateLayout ThreeVillains() {
    // Hero is class 0, so the Villains are classes 1 and 2 (Health as int) and class 3 (Health as
    // float). The differing type alone makes the third a different layout.
    TemplateLayout layout = Before();
    layout.classes.push_back(layout.classes[1]);
    ClassLayout other{.name = "Villain"};
    other.properties = {{.name = "Health", .type = "float", .value = F32(1.0f)}};
    layout.classes.push_back(other);
    return layout;
}

// A patch made where Villain#2 is the second of two alike classes, applied to targets with
// other classes of that name.
TEST(PortableEdits, DuplicateClassNamesResolveOnlyWhenTheLayoutsTellThemApart) {
    TemplateLayout source = Before();
    // The source has classes Hero, Villain, Villain, so the class changed below, index 2, is
    // written as "Villain#2".
    source.classes.push_back(source.classes[1]);
    const TemplateDocument a = ReadLayout(source);
    TemplateDocument b = a;
    ReplaceValueOf(b, 2, 0, I32(5));
    const std::string edits = MakeEdits(a, b, NoDataSettings());
    // Asserted rather than expected, because the rest of the test would prove nothing if the edits
    // addressed the class in some other way.
    ASSERT_THAT(edits, HasSubstr("@text\tVillain#2\tHealth\tint\t5\n"));

    // The same two and one of another layout after them: still the second.
    TemplateDocument third = ReadLayout(ThreeVillains());
    // The target has as many int Villains as the source had, two, so "#2" keeps its meaning
    // although there are three classes of that name.
    ASSERT_TRUE(ApplyEdits(third, edits, NoDataSettings()).Failures.empty());
    EXPECT_EQ(ValueOf(PropertyOf(third, 2, 0)), I32(5));

    // A third of the same layout: which two are the source's cannot be told.
    TemplateLayout alike = Before();
    // Before() has one Villain and the loop adds two, all alike. The source had two, so the
    // numbers no longer match and "#2" might mean class 2 or class 3.
    for (int k = 0; k < 2; ++k)
        alike.classes.push_back(alike.classes[1]);
    TemplateDocument ambiguous = ReadLayout(alike);
    const EditsResult refused = ApplyEdits(ambiguous, edits, NoDataSettings());
    EXPECT_EQ(refused.Failures,
              std::vector<std::string>{
                  "line 3: Class \"Villain#2\" cannot be told apart: this template has 3 classes "
                  "named \"Villain\" with the property names and types of the class meant, and "
                  "the edits were made on one with 2"});

    // The one class of a layout is found wherever it is among its namesakes.
    TemplateLayout withFloat = ThreeVillains();
    const TemplateDocument floatA = ReadLayout(withFloat);
    TemplateDocument floatB = floatA;
    // Class 3 is the float Villain, the third of its name, hence "Villain#3" in the edits. The
    // text of 2.0f is plain "2".
    ReplaceValueOf(floatB, 3, 0, F32(2.0f));
    const std::string floatEdits = MakeEdits(floatA, floatB, NoDataSettings());
    ASSERT_THAT(floatEdits, HasSubstr("@text\tVillain#3\tHealth\tfloat\t2\n"));
    std::swap(withFloat.classes[1], withFloat.classes[3]); // Hero, Villain (float), Villain
    withFloat.classes.pop_back();
    // This target has just two Villains, so "#3" taken as a plain count would find nothing. The
    // layout carried by the edits is what leads to class 1, the one Villain whose Health is a
    // float.
    TemplateDocument moved = ReadLayout(withFloat);
    const EditsResult found = ApplyEdits(moved, floatEdits, NoDataSettings());
    ASSERT_TRUE(found.Failures.empty()) << found.Failures.front();
    EXPECT_EQ(ValueOf(PropertyOf(moved, 1, 0)), F32(2.0f));
}

// The one Villain has another layout in the target than the layout the edits give (as those
// of earlier versions gave one for every class): its properties of a repeated name may have
// moved, so they are not guessed at.
TEST(PortableEdits, ARepeatedPropertyNameInAClassOfAnotherLayoutIsRefused) {
    TemplateLayout source = Before();
    // Villain now has two properties named Health. The change goes to row 1, so the edits must
    // write it as "Health#2".
    source.classes[1].properties.push_back({.name = "Health", .type = "int", .value = I32(5)});
    const TemplateDocument a = ReadLayout(source);
    TemplateDocument b = a;
    ReplaceValueOf(b, 1, 1, I32(6));
    const std::string made = MakeEdits(a, b, NoDataSettings());
    ASSERT_THAT(made, HasSubstr("@text\tVillain\tHealth#2\tint\t6\n"));
    // Villain's layout in the source; the comment line MakeEdits writes stays line 1.
    const std::size_t firstLineEnd = made.find('\n') + 1;
    const std::string edits = made.substr(0, firstLineEnd) +
                              "@classes\tVillain\t2b9bf62886925355\n" + made.substr(firstLineEnd);
    TemplateLayout other = source;
    // A new Health in front shifts the others down: the property meant is now in row 2, while
    // "Health#2" counted in the target would be row 1. Applying the line by number would change
    // the wrong value without any sign of it.
    other.classes[1].properties.insert(other.classes[1].properties.begin(),
                                       {.name = "Health", .type = "int", .value = I32(1)});
    TemplateDocument target = ReadLayout(other);

    const EditsResult result = ApplyEdits(target, edits, NoDataSettings());

    EXPECT_EQ(result.Failures,
              std::vector<std::string>{
                  "line 3: Property \"Health#2\" cannot be told apart: class \"Villain\" has "
                  "other property names and types than in the edits' source, and 3 properties "
                  "named \"Health\""});
}

// The address functions are called directly here, outside an edits file, and follow the same
// rules: names match in any case, "#N" counts namesakes from 1, and the result is the index in the
// document. The third Villain is therefore class 3, since Hero comes first.
TEST(PortableEdits, AddressesOfSetAreThoseOfTheEditsFiles) {
    const TemplateDocument doc = ReadLayout(ThreeVillains());
    EXPECT_EQ(FindClassAddress(doc, "villain#3", "villain#3"), 3);
    EXPECT_EQ(FindPropertyAddress(doc, 0, "Gold", "Gold"), 4);
    try {
        (void)FindClassAddress(doc, "Villain#4", "Villain#4");
        FAIL() << "found";
    } catch (const Refusal& refusal) {
        // The range in the message comes from the document, whose four classes have the indexes 0
        // to 3.
        EXPECT_STREQ(refusal.what(),
                     "No class \"Villain#4\": give an index from 0 to 3 or a class name");
    }
}

// The listings' escapes stand for their bytes; a bool takes the two texts it is shown as.
TEST(TypedText, EscapesAndBoolTextsAreTakenExactly) {
    // The backslashes are doubled, so ApplyEdits receives the escapes as typed text and must turn
    // them into bytes itself. The byte 81 has no character in Windows-1252, so an escape is the
    // way to type it.
    TemplateDocument doc = ReadLayout(Before());
    const EditsResult result = ApplyEdits(doc,
                                          "@string\t0\tSword\tSw\\xF6rd\\t\\x81\n"
                                          "Hero\tAlive\tfalse\n"
                                          "Villain\t0\t7\n",
                                          NoDataSettings());
    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(StringsOf(doc)[0], "Sw\xF6rd\t\x81");
    // A bool is one byte in the template, and the text false is stored as 00.
    EXPECT_EQ(ValueOf(PropertyOf(doc, 0, 3)), U8(0));
    EXPECT_EQ(ValueOf(PropertyOf(doc, 1, 0)), I32(7));
}

TEST(TypedText, CharactersWindows1252HasNotAreNamedWithTheirCodePoint) {
    // UTF-8 input is converted character by character: C3 A9 becomes the single byte E9, and the
    // euro sign's three bytes E2 82 AC become 80.
    EXPECT_EQ(TypedCp1252("Caf\xC3\xA9 \xE2\x82\xAC", "TEXT"), "Caf\xE9 \x80");
    EXPECT_EQ(TypedCp1252("a\xE9z", "TEXT"), "a\xE9z"); // not UTF-8: taken byte by byte
    // Each refused text comes with its full message. Positions count characters, not bytes, from
    // 1, so the emoji after "ab" is at 3.
    const struct {
        std::string utf8, message;
    } refused[] = {
        {"\xE4\xB8\xAD\xE6\x96\x87 \xCE\xA9mega",
         "TEXT: '\xE4\xB8\xAD' (U+4E2D) at position 1 cannot be stored: a template holds "
         "Windows-1252 characters only"},
        {"ab\xF0\x9F\x98\x80",
         "TEXT: '\xF0\x9F\x98\x80' (U+1F600) at position 3 cannot be stored: a template holds "
         "Windows-1252 characters only"},
    };
    for (const auto& c : refused) {
        try {
            (void)TypedCp1252(c.utf8, "TEXT");
            // Unlike FAIL this does not return, so the remaining text is still tried when one is
            // wrongly taken.
            ADD_FAILURE() << c.utf8 << " taken";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

namespace elements {

// Class Shop: Stock, an object array of (Amount int, ItemName bCString[, Items: an array of
// the same shape]), and Open, a bool. Strings 0 to 7 are the elements' names, types and items.
const StringList StockStrings = {"Amount",        "int",         "ItemName",
                                 "bCString",      "Items",       "bTObjArray<class gCItem>",
                                 "Copper Kettle", "Dragon Scale"};
const std::string StockType = "bTObjArray<class gCStock>";
// The same bytes head each element that Stock makes. The tests that need a replaced element change
// them or leave out the properties, since either one keeps MakeEdits from pairing the element with
// its counterpart.
const Bytes Header = Hex("C9 00 01 02 03 04 C9 00");

// The numbers passed to ElementProperty are indexes into StockStrings for the name and the type: 0
// and 1 are Amount and int, 2 and 3 are ItemName and bCString, 4 and 5 are Items and its array
// type. So the order of that list must not change. The item is an index too, 6 for "Copper Kettle"
// and 7 for "Dragon Scale". With empty items the element has no Items property at all.
ElementLayout Stock(std::uint32_t amount, std::uint16_t item, Bytes items = {}) {
    std::vector<ElementPropertyLayout> properties = {ElementProperty(0, 1, U32(amount)),
                                                     ElementProperty(2, 3, U16(item))};
    if (!items.empty()) properties.push_back(ElementProperty(4, 5, items));
    return Element(Header, properties);
}

// Gives the stored bytes of an object array, which serve both as a property's value and as the
// Items of another element.
Bytes Array(std::vector<ElementLayout> elements) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    return BuildObjectArray(layout);
}

// The add and remove lines carry one element without the array around it. The element is therefore
// built in an array of one and cut out again by the span the decoder reports for it.
std::string ElementHex(const ElementLayout& element) {
    const Bytes value = Array({element});
    return HexEncode(DecodeObjectArrayView(value).Elements[0].Span);
}

// The first file of the element tests: Stock[0] is 2 of string 6 with no Items, Stock[1] is 1 of
// string 7 with Items of 4 and 5. Paths, counts and old values in the cases below refer to these
// numbers.
Bytes BaseStock() {
    return Array({Stock(2, 6), Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)}))});
}

// Puts the given array in row 0 of the single class, with Open in row 1. The array may be any
// bytes, also ones that do not decode. StockStrings go in first, so that the indexes Stock uses
// hold in the document.
TemplateLayout Shop(Bytes stock) {
    TemplateLayout layout;
    layout.strings = StockStrings;
    ClassLayout shop{.name = "Shop"};
    shop.properties = {{.name = "Stock", .type = StockType, .value = std::move(stock)},
                       {.name = "Open", .type = "bool", .value = U8(1)}};
    layout.classes = {shop};
    return layout;
}

// Drops blank lines and comments, so the expected lists hold just the lines that change something
// and do not depend on the wording of the heading.
std::vector<std::string> EditLines(const std::string& edits) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(edits))
        if (!line.empty() && !line.starts_with('#')) lines.push_back(line);
    return lines;
}

// after gives the array of the second file and lines the edits expected for it. Both are
// functions, so arrays and hex are built when the test runs and not while the cases are being
// registered.
struct ElementLinesCase {
    const char* name;
    std::function<Bytes()> after;
    std::function<std::vector<std::string>()> lines;
    friend void PrintTo(const ElementLinesCase& c, std::ostream* os) { *os << c.name; }
};

class ElementLines : public ::testing::TestWithParam<ElementLinesCase> {};

// Each changed element property on a line of its own, by its path; an array that cannot be
// paired element by element as the whole value it is. Applied to the first file, the very
// bytes of the second.
TEST_P(ElementLines, CarryEachChangeByItsPath) {
    const TemplateDocument a = ReadLayout(Shop(BaseStock()));
    const TemplateDocument b = ReadLayout(Shop(GetParam().after()));

    const std::string edits = MakeEdits(a, b, NoDataSettings());

    // The exact list is compared in order, so a change that is written twice, or written whole
    // where a path would do, fails even though the bytes would still come out right.
    EXPECT_EQ(EditLines(edits), GetParam().lines());
    TemplateDocument applied = a;
    const EditsResult result = ApplyEdits(applied, edits, NoDataSettings());
    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    EXPECT_EQ(WriteTemplateToBytes(applied), WriteTemplateToBytes(b));
}

// The same text as string 5 of StockStrings, the type the nested Items property refers to; the two
// must stay equal for the expected lines to match.
const std::string ItemType = "bTObjArray<class gCItem>";

INSTANTIATE_TEST_SUITE_P(
    PortableEdits, ElementLines,
    ::testing::Values(
        ElementLinesCase{
            "ValueAsText",
            [] {
                return Array({Stock(5, 6), Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)}))});
            },
            [] {
                // The fields after the type are the element count, the old value and the new one:
                // the array has 2 elements, and Amount goes from 2 to 5.
                return std::vector<std::string>{
                    "@element-text\tShop\tStock[0].Amount\tint\t2\t2\t5"};
            }},
        ElementLinesCase{
            "StringByItsText",
            [] {
                return Array({Stock(2, 7), Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)}))});
            },
            [] {
                // Index and text are given for both the old and the new string. 0600 is index 6
                // with the low byte first, and the text is what identifies the string in another
                // file.
                return std::vector<std::string>{
                    "@element-ref\tShop\tStock[0].ItemName\tbCString\t2\t"
                    "0600\tCopper Kettle\t0700\tDragon Scale"};
            }},
        ElementLinesCase{
            "BytesNoTextGivesBack",
            [] {
                ElementLayout five = Stock(2, 6);
                // Five bytes under the type int. The text 2 would be written back as four bytes,
                // so old and new value both go as hex.
                five.properties[0].value = Hex("02 00 00 00 00");
                return Array({five, Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)}))});
            },
            [] {
                return std::vector<std::string>{
                    "@element-hex\tShop\tStock[0].Amount\tint\t2\t02000000\t0200000000"};
            }},
        ElementLinesCase{
            "InANestedArray",
            [] {
                return Array({Stock(2, 6), Stock(1, 7, Array({Stock(4, 6), Stock(9, 7)}))});
            },
            [] {
                // One count for each pair of brackets, from the outside in: Stock has 2 elements
                // and the Items of Stock[1] have 2.
                return std::vector<std::string>{
                    "@element-text\tShop\tStock[1].Items[1].Amount\tint\t2,2\t5\t9"};
            }},
        ElementLinesCase{
            "ElementAdded",
            [] {
                return Array(
                    {Stock(2, 6), Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)})), Stock(3, 7)});
            },
            [] {
                // The new element is number 2 and the count is still the old 2. After its hex come
                // the texts of the strings it refers to, in the order of the bytes: name and type
                // of Amount, name and type of ItemName, then the item itself. The indexes in the
                // hex hold for the source file alone.
                return std::vector<std::string>{"@element-add\tShop\tStock[2]\t" + StockType +
                                                "\t2\t" + ElementHex(Stock(3, 7)) +
                                                "\tAmount\tint\tItemName\tbCString\tDragon Scale"};
            }},
        ElementLinesCase{"ElementRemovedFromANestedArray",
                         [] {
                             return Array({Stock(2, 6), Stock(1, 7, Array({Stock(4, 6)}))});
                         },
                         [] {
                             // The counts are those before the removal, 2 and 2, and the line
                             // carries the old element so that the target's can be checked against
                             // it.
                             return std::vector<std::string>{
                                 "@element-remove\tShop\tStock[1].Items[1]\t" + ItemType +
                                 "\t2,2\t" + ElementHex(Stock(5, 7)) +
                                 "\tAmount\tint\tItemName\tbCString\tDragon Scale"};
                         }},
        ElementLinesCase{"AReplacedElementTakesTheWholeArray",
                         [] {
                             ElementLayout other = Stock(2, 6);
                             other.header = Hex("C9 00 09 09 09 09 C9 00");
                             // Two changes at once: element 0 has another header, and the Amount
                             // of element 1 goes from 1 to 3. Because the first cannot be paired,
                             // the second gets no line of its own and travels in the whole value.
                             return Array({other, Stock(3, 7, Array({Stock(4, 6), Stock(5, 7)}))});
                         },
                         [] {
                             ElementLayout other = Stock(2, 6);
                             other.header = Hex("C9 00 09 09 09 09 C9 00");
                             return std::vector<std::string>{
                                 "@hex\tShop\tStock\t" + StockType + "\t" +
                                 HexEncode(Array(
                                     {other, Stock(3, 7, Array({Stock(4, 6), Stock(5, 7)}))}))};
                         }},
        ElementLinesCase{
            "AReplacedElementInANestedArrayTakesThatArray",
            [] {
                return Array({Stock(5, 6), Stock(1, 7, Array({Stock(4, 6), Element(Header, {})}))});
            },
            [] {
                // Just the nested array goes whole, with its old and new bytes. The count is a
                // single 2, as the path has one pair of brackets and the array at its end is not
                // counted. This line comes before the one for Stock[0], although that element is
                // first in the array.
                return std::vector<std::string>{
                    "@element-hex\tShop\tStock[1].Items\t" + ItemType + "\t2\t" +
                        HexEncode(Array({Stock(4, 6), Stock(5, 7)})) + "\t" +
                        HexEncode(Array({Stock(4, 6), Element(Header, {})})),
                    "@element-text\tShop\tStock[0].Amount\tint\t2\t2\t5"};
            }},
        ElementLinesCase{"AnArrayThatDoesNotDecodeGoesWhole", [] { return Hex("01 05 00"); },
                         [] {
                             // The new value does not decode, so there are no elements to compare
                             // and the property is set as plain hex. Such a line has no field for
                             // the old value.
                             return std::vector<std::string>{"@hex\tShop\tStock\t" + StockType +
                                                             "\t010500"};
                         }}),
    [](const auto& info) { return std::string(info.param.name); });

// The edits come from a function because several cases build element hex, which happens when the
// test runs.
struct ElementRefusal {
    const char* name;
    std::function<std::string()> edits;
    std::vector<std::string> failures;
    friend void PrintTo(const ElementRefusal& c, std::ostream* os) { *os << c.name; }
};

class ElementLinesRefused : public ::testing::TestWithParam<ElementRefusal> {};

TEST_P(ElementLinesRefused, NothingChangesAndTheLineSaysWhy) {
    // Each case starts from a fresh document with the arrays of BaseStock, and its bytes are kept
    // to prove that the refused batch left nothing behind.
    TemplateDocument doc = ReadLayout(Shop(BaseStock()));
    const Bytes before = WriteTemplateToBytes(doc);

    const EditsResult result = ApplyEdits(doc, GetParam().edits(), NoDataSettings());

    EXPECT_EQ(result.Failures, GetParam().failures);
    EXPECT_EQ(WriteTemplateToBytes(doc), before);
}

// The five texts that must follow the hex of an element Stock(n, 6) without Items: two names, two
// types and the item. The leading tab lets it be appended straight to the hex.
const std::string KettleTexts = "\tAmount\tint\tItemName\tbCString\tCopper Kettle";

// The cases follow a line through its checks: the form of the path, the counts, the property and
// its type, then the old value against the target's. After these come the rules for adding and
// removing elements, and last the clashes between two lines of one file.
INSTANTIATE_TEST_SUITE_P(
    PortableEdits, ElementLinesRefused,
    ::testing::Values(
        ElementRefusal{"NotAPath",
                       [] { return "@element-text\tShop\tStock.Amount\tint\t2\t2\t5\n"; },
                       {"line 1: 'Stock.Amount' is not an element path (Stock[1].Price, "
                        "Loot[0].Items[2].Count)"}},
        ElementRefusal{
            "CountsForAnotherDepth",
            [] { return "@element-text\tShop\tStock[0].Amount\tint\t2,1\t2\t5\n"; },
            {"line 1: '2,1' gives 2 element counts for a path with 1 pairs of brackets"}},
        ElementRefusal{"NoSuchElementProperty",
                       [] { return "@element-text\tShop\tStock[0].Price\tfloat\t2\t1\t2\n"; },
                       {"line 1: Stock[0].Price (class \"Shop\"): Stock[0] has no property "
                        "\"Price\""}},
        ElementRefusal{"NotAnArray",
                       [] { return "@element-text\tShop\tOpen[0].Amount\tint\t1\t2\t5\n"; },
                       {"line 1: Open[0].Amount (class \"Shop\"): Open is of type \"bool\", which "
                        "holds no object array"}},
        ElementRefusal{"AnotherType",
                       [] { return "@element-text\tShop\tStock[0].Amount\tfloat\t2\t2\t5\n"; },
                       {"line 1: Stock[0].Amount (class \"Shop\") has type \"int\", not "
                        "\"float\""}},
        ElementRefusal{
            "AnotherOldHex",
            [] {
                // The line claims an old value of 5, but Items[0] holds 4, shown as 04000000. Both
                // sides are reported as hex, in the form the line itself uses.
                return "@element-hex\tShop\tStock[1].Items[0].Amount\tint\t2,2\t05000000\t"
                       "06000000\n";
            },
            {"line 1: Stock[1].Items[0].Amount (class \"Shop\") is 04000000 here, not "
             "05000000 as the edits expect; it is not changed"}},
        ElementRefusal{
            "AnotherOldString",
            [] {
                return "@element-ref\tShop\tStock[0].ItemName\tbCString\t2\t0700\tDragon "
                       "Scale\t0600\tCopper Kettle\n";
            },
            {"line 1: Stock[0].ItemName (class \"Shop\") is \"Copper Kettle\" here, not "
             "\"Dragon Scale\" as the edits expect; it is not changed"}},
        ElementRefusal{
            "ANewStringNoLineAdds",
            [] {
                // The old half of the line is right. The new string is looked up by its text, and
                // with no entry and no line that adds it, the index 9 given beside it is of no
                // help.
                return "@element-ref\tShop\tStock[0].ItemName\tbCString\t2\t0600\tCopper "
                       "Kettle\t0900\tSilver Ladle\n";
            },
            {"line 1: No string \"Silver Ladle\" in this template, and the edits add "
             "none (add it with @string-add<TAB>INDEX<TAB>TEXT)"}},
        ElementRefusal{"AnotherElementRemoved",
                       [] {
                           // The element at Stock[1] is item 7 and has Items, while the line
                           // describes item 6 without them. Index and count alone would match, so
                           // the refusal comes from comparing the element itself.
                           return "@element-remove\tShop\tStock[1]\t" + StockType + "\t2\t" +
                                  ElementHex(Stock(1, 6)) + KettleTexts + "\n";
                       },
                       {"line 1: Stock[1] (class \"Shop\") holds another element here than the one "
                        "the edits remove; it is not removed"}},
        ElementRefusal{"AnElementAddedAmongTheOthers",
                       [] {
                           // Index 1 is taken in an array of 2. An added element can go only to
                           // the end, because one put among the others would shift the elements
                           // that other paths name.
                           return "@element-add\tShop\tStock[1]\t" + StockType + "\t2\t" +
                                  ElementHex(Stock(1, 6)) + KettleTexts + "\n";
                       },
                       {"line 1: Stock[1] (class \"Shop\"): the array has 2 elements, so an "
                        "element added to it comes after them"}},
        ElementRefusal{"AnElementAddedPastTheNext",
                       [] {
                           // Index 3 would leave a gap after elements 0 and 1; the next free place
                           // is 2.
                           return "@element-add\tShop\tStock[3]\t" + StockType + "\t2\t" +
                                  ElementHex(Stock(1, 6)) + KettleTexts + "\n";
                       },
                       {"line 1: Stock[3] (class \"Shop\"): after the array's 2 elements, less "
                        "those removed and with those added before, an element added is element "
                        "2, not 3"}},
        ElementRefusal{"TextsForAnotherElement",
                       [] {
                           // The element refers to strings in five places (see KettleTexts), and
                           // this line gives two texts, so the remaining indexes could not be
                           // translated to the target's table.
                           return "@element-add\tShop\tStock[2]\t" + StockType + "\t2\t" +
                                  ElementHex(Stock(1, 6)) + "\tAmount\tint\n";
                       },
                       {"line 1: Stock[2] (class \"Shop\"): the element refers to strings in more "
                        "places, and 2 texts follow it"}},
        ElementRefusal{"ArraysNestedDeeperThanArraysAreLookedInto",
                       [] {
                           ElementLayout element = Stock(1, 6);
                           std::string texts = KettleTexts;
                           // Each turn wraps the element in one more Items array and puts the
                           // outer element's texts before the inner ones, the order the references
                           // have in the bytes. Hex and texts therefore agree, and the depth, 40
                           // against a limit of 32, is what the line is refused for.
                           for (int level = 0; level < 40; ++level) {
                               element = Stock(1, 6, Array({element}));
                               texts = KettleTexts + "\tItems\t" + ItemType + texts;
                           }
                           return "@element-add\tShop\tStock[2]\t" + StockType + "\t2\t" +
                                  ElementHex(element) + texts + "\n";
                       },
                       {"line 1: Stock[2] (class \"Shop\"): the element holds arrays nested more "
                        "than 32 deep, whose strings cannot be carried by their texts"}},
        ElementRefusal{
            "HexThatIsNoElement",
            [] { return "@element-add\tShop\tStock[2]\t" + StockType + "\t2\tC900\n"; },
            {"line 1: Stock[2] (class \"Shop\"): HEX is not one element (2 bytes, and an "
             "element takes 14 at least)"}},
        ElementRefusal{
            "OnePropertyTwice",
            [] {
                // Property names match in any case, so Amount and amount are one property. The
                // message repeats the path as the second line wrote it.
                return "@element-text\tShop\tStock[0].Amount\tint\t2\t2\t5\n"
                       "@element-text\tShop\tStock[0].amount\tint\t2\t2\t6\n";
            },
            {"line 2: Stock[0].amount (class \"Shop\") is changed by line 1 too, or lies "
             "in what it changes; an edits file changes each element property and "
             "element once"}},
        ElementRefusal{"InsideARemovedElement",
                       [] {
                           return "@element-text\tShop\tStock[1].Items[0].Amount\tint\t2,2\t4\t5\n"
                                  "@element-remove\tShop\tStock[1]\t" +
                                  StockType + "\t2\t" +
                                  ElementHex(Stock(1, 7, Array({Stock(4, 6), Stock(5, 7)}))) +
                                  "\tAmount\tint\tItemName\tbCString\tDragon Scale\tItems\t" +
                                  ItemType + KettleTexts +
                                  "\tAmount\tint\tItemName\tbCString\tDragon Scale\n";
                       },
                       {"line 2: Stock[1] (class \"Shop\") is changed by line 1 too, or lies in "
                        "what it changes; an edits file changes each element property and element "
                        "once"}},
        ElementRefusal{"ThePropertySetWholeToo",
                       [] {
                           // An overlap of another kind: a line of the ordinary form sets the
                           // whole array after an element line has changed something in it. Taking
                           // both would make the result depend on their order.
                           return "@element-text\tShop\tStock[0].Amount\tint\t2\t2\t5\n"
                                  "@hex\tShop\tStock\t\t0100000000\n";
                       },
                       {"line 2: row 0 \"Stock\" of class 0 \"Shop\" is changed inside by line 1 "
                        "too; an edits file sets each property once"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A string an element uses is removed only with the element.
TEST(PortableEdits, AStringIsRemovedOnceNoElementUsesIt) {
    TemplateLayout layout = Shop(Array({Stock(2, 6), Stock(1, 7)}));
    // The table is completed before "Silver Ladle" is added. That string then comes last, index
    // 13, and can be removed later, as only strings at the end can.
    layout.strings = StringTableOf(layout);
    layout.strings.push_back("Silver Ladle");
    const auto ladle = static_cast<std::uint16_t>(layout.strings.size() - 1);
    // The third element can be built only now, since it stores the index found just above. It is
    // the one place that uses the string.
    layout.classes[0].properties[0].value = Array({Stock(2, 6), Stock(1, 7), Stock(3, ladle)});
    // The count is 3, the array as it stands with the element still in it, and the last text is
    // the string that the next line of the batch removes.
    const std::string removal = "@element-remove\tShop\tStock[2]\t" + StockType + "\t3\t" +
                                ElementHex(Stock(3, ladle)) +
                                "\tAmount\tint\tItemName\tbCString\tSilver Ladle\n";

    TemplateDocument kept = ReadLayout(layout);
    // On its own the removal fails: Stock[2].ItemName counts as a use even though it lies inside
    // an array and is not a property of a class.
    const EditsResult refused =
        ApplyEdits(kept, "@string-remove\tSilver Ladle\n", NoDataSettings());
    EXPECT_EQ(refused.Failures,
              std::vector<std::string>{"line 1: string 13 \"Silver Ladle\" is still used (1 value) "
                                       "in this template; it is not removed"});

    TemplateDocument doc = ReadLayout(layout);
    const EditsResult result =
        ApplyEdits(doc, removal + "@string-remove\tSilver Ladle\n", NoDataSettings());
    ASSERT_TRUE(result.Failures.empty()) << result.Failures.front();
    // The table has 13 entries again, which is the index the removed string had.
    EXPECT_EQ(StringsOf(doc).size(), ladle);
    EXPECT_EQ(ValueOf(PropertyOf(doc, 0, 0)), Array({Stock(2, 6), Stock(1, 7)}));
}

// An array with a replaced element inside an array that goes whole goes with it.
TEST(PortableEdits, AnArrayThatGoesWholeTakesTheArraysInsideIt) {
    // Two reasons for a whole array at two depths: the new header replaces an element of
    // Stock[1].Items, and the element without properties replaces one in the array inside
    // Items[0].
    ElementLayout other = Stock(5, 7);
    other.header = Hex("C9 00 09 09 09 09 C9 00");
    const Bytes items = Array({Stock(4, 6, Array({Stock(8, 6)})), Stock(5, 7)});
    const Bytes changed = Array({Stock(4, 6, Array({Element(Header, {})})), other});
    const TemplateDocument a = ReadLayout(Shop(Array({Stock(2, 6), Stock(1, 7, items)})));
    const TemplateDocument b = ReadLayout(Shop(Array({Stock(2, 6), Stock(1, 7, changed)})));

    const std::string edits = MakeEdits(a, b, NoDataSettings());

    // One line for both. A second one for the inner array would lie within what the first already
    // sets, which ApplyEdits refuses as a clash.
    EXPECT_EQ(EditLines(edits),
              std::vector<std::string>{"@element-hex\tShop\tStock[1].Items\t" + ItemType + "\t2\t" +
                                       HexEncode(items) + "\t" + HexEncode(changed)});
    TemplateDocument applied = a;
    ASSERT_TRUE(ApplyEdits(applied, edits, NoDataSettings()).Failures.empty());
    EXPECT_EQ(WriteTemplateToBytes(applied), WriteTemplateToBytes(b));
}

// A value the array layout does not account for stays an opaque value, and the line says so.
TEST(PortableEdits, AnElementLineOnAnArrayThatDoesNotDecodeIsRefused) {
    TemplateDocument doc = ReadLayout(Shop(Hex("01 05 00 00 00")));

    const EditsResult result =
        ApplyEdits(doc, "@element-text\tShop\tStock[0].Amount\tint\t5\t2\t5\n", NoDataSettings());

    // Asserted, because the next check reads the first entry of the list.
    ASSERT_EQ(result.Failures.size(), 1u);
    // Only the start is compared; the decoder's own reason follows the last colon and may be
    // worded differently without failing this test.
    EXPECT_THAT(result.Failures[0],
                ::testing::StartsWith("line 1: Stock[0].Amount (class \"Shop\"): Stock is an "
                                      "opaque value: the object array layout does not account for "
                                      "it (Damaged object array: "));
    EXPECT_EQ(ValueOf(PropertyOf(doc, 0, 0)), Hex("01 05 00 00 00"));
}

} // namespace elements

} // namespace
} // namespace brenvik::testing

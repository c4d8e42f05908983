// tple set, sethex, apply and roundtrip, run as a subprocess on fixture files.

#include "cli_fixtures.h"

#include "document/template_file.h"
#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

struct TextEdit {
    const char* name;
    const char* classArgument;
    int classIndex;
    int row;
    const char* text;
    Bytes stored;            // the property's bytes afterwards
    const char* displayText; // printed in the property's row
    friend void PrintTo(const TextEdit& c, std::ostream* os) { *os << c.name; }
};

class SetCommand : public ::testing::TestWithParam<TextEdit> {};

TEST_P(SetCommand, EntersTextAsTheGridWouldAndWritesTheFileBack) {
    const TextEdit& edit = GetParam();
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const TemplateDocument before = ReadBack(path);
    const int classIndex = edit.classIndex;
    std::filesystem::create_directories(dir / "data"); // no enum lists

    const RunResult run = RunTple({"--data-dir", (dir / "data").string(), "set", path,
                                   edit.classArgument, std::to_string(edit.row), edit.text});

    ASSERT_EQ(run.status, 0) << run.err;
    const TProperty& old = before.ClassProperties.Item(classIndex, edit.row);
    EXPECT_EQ(run.out, ExpectedKey(before, old) + "\t" + edit.displayText + "\n");
    const TemplateDocument after = ReadBack(path);
    EXPECT_EQ(after.ClassProperties.Item(classIndex, edit.row).Data(), edit.stored);
    const int delta = static_cast<int>(edit.stored.size()) - old.Size();
    EXPECT_EQ(after.ClassHeaders[classIndex].BlockSize,
              before.ClassHeaders[classIndex].BlockSize + delta);
    EXPECT_EQ(after.StringTableOffset, before.StringTableOffset + delta);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SetCommand,
    ::testing::Values(
        TextEdit{"NegativeInt", "0", 0, 0, "-5", Hex("FB FF FF FF"), "-5"},
        TextEdit{"HexInt", "Hero", 0, 0, "$ff", Hex("FF 00 00 00"), "255"},
        TextEdit{"Float", "hero", 0, 1, "-2.5e1", Hex("00 00 C8 C1"), "-25"},
        TextEdit{"BoolFalse", "0", 0, 3, "false", Hex("00"), "false"},
        TextEdit{"BoolTrue", "0", 0, 3, "true", Hex("01"), "true"},
        TextEdit{"EnumLine", "0", 0, 4, "3=Happy", Hex("C9 00 03 00 00 00"), "3"},
        TextEdit{"LongLargest", "0", 0, 5, "$FFFFFFFF", Hex("FF FF FF FF"), "4294967295"},
        TextEdit{"OtherClassByName", "villain", 1, 0, "0x10", Hex("10 00 00 00"), "16"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetCommandSizes, ValueStoredLongerShrinksToItsFormAndTheFileStaysReadable) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    layout.classes[0].properties[0].value = Hex("2A 00 00 00 99 99"); // an int of 6 bytes
    const std::string path = WriteTemplate(dir, "hero.tple", layout);
    const TemplateDocument before = ReadBack(path);

    const RunResult run = RunTple({"set", path, "Hero", "0", "7"});

    ASSERT_EQ(run.status, 0) << run.err;
    const TemplateDocument after = ReadBack(path);
    EXPECT_EQ(after.ClassProperties.Item(0, 0).Data(), I32(7));
    EXPECT_EQ(after.ClassHeaders[0].BlockSize, before.ClassHeaders[0].BlockSize - 2);
    EXPECT_EQ(after.StringTableOffset, before.StringTableOffset - 2);
    EXPECT_EQ(after.ClassProperties.Item(1, 0).Data(), I32(100)); // later classes intact
    EXPECT_EQ(after.StringTable, before.StringTable);
}

TEST(SetCommandOutput, WritesToOutAndLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();

    const RunResult run = RunTple({"set", path, "Hero", "0", "43", "-o", out});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(ReadBack(out).ClassProperties.Item(0, 0).Data(), I32(43));
}

#ifndef _WIN32 // file-size limits are POSIX's
// Past the file-size limit a write fails with a message: tple is not killed by the signal
// the system sends, and neither the template nor its folder is changed.
TEST(FileSizeLimit, WritePastItIsReportedAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* written; // the file the message names
    };
    const Case cases[] = {
        {"roundtrip to a new file", {"roundtrip", "%IN%", "%OUT%"}, "out.tple"},
        {"set in place", {"set", "%IN%", "Hero", "0", "43"}, "big.tple"},
    };
    for (const auto& [what, pattern, written] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        TemplateLayout layout = HeroLayout();
        layout.classes[0].tail = Bytes(64 * 1024, 'x'); // beyond the 16 KB allowed below
        const std::string path = WriteTemplate(dir, "big.tple", layout);
        const Bytes original = ReadFile(path);
        std::vector<std::string> arguments = {"-c", "ulimit -f 32 && exec \"$0\" \"$@\"",
                                              TplePath().string()};
        for (std::string argument : pattern) {
            if (argument == "%IN%") argument = path;
            if (argument == "%OUT%") argument = (dir / "out.tple").string();
            arguments.push_back(argument);
        }
        RunOptions options;
        options.executable = "/bin/sh";

        const RunResult run = RunTple(arguments, options);

        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr("Cannot write file"));
        EXPECT_THAT(run.err, HasSubstr(written));
        EXPECT_EQ(ReadFile(path), original);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"big.tple"});
    }
}
#endif

struct RefusedEdit {
    const char* name;
    std::vector<std::string> arguments; // after FILE
    const char* message;
    friend void PrintTo(const RefusedEdit& c, std::ostream* os) { *os << c.name; }
};

class RefusedSet : public ::testing::TestWithParam<RefusedEdit> {};

TEST_P(RefusedSet, PrintsWhyAndLeavesTheFileUntouched) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    std::vector<std::string> arguments{"set", path};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    const RunResult run = RunTple(arguments);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(path + ": ", 0), 0u) << run.err; // names FILE as typed
    EXPECT_THAT(run.err, HasSubstr(GetParam().message));
    EXPECT_EQ(ReadFile(path), original);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RefusedSet,
    ::testing::Values(
        RefusedEdit{"TypeWithoutText", {"Hero", "2", "x"}, "Type \"bCString\" takes no typed text"},
        RefusedEdit{"BadInteger", {"Hero", "0", "abc"}, "'abc' is not a valid integer value"},
        RefusedEdit{"TrailingSpace", {"Hero", "0", "42 "}, "'42 ' is not a valid integer value"},
        RefusedEdit{"BadFloat", {"Hero", "1", "INF"}, "'INF' is not a valid floating point value"},
        RefusedEdit{"FloatOverflow", {"Hero", "1", "1e39"}, "Floating point overflow"},
        RefusedEdit{"BadEnumNumber", {"Hero", "4", "x=3"}, "'x' is not a valid integer value"},
        RefusedEdit{"RowPastTheEnd", {"Hero", "6", "1"}, "No row 6 in class \"Hero\""},
        RefusedEdit{"RowInEmptyClass", {"Empty", "0", "1"}, "No row 0 in class \"Empty\""},
        RefusedEdit{"RowNeitherNumberNorName",
                    {"Hero", "first", "1"},
                    "No property \"first\" in class \"Hero\""},
        RefusedEdit{"NthOfAPropertyNameThatIsNotThere",
                    {"Hero", "Count#2", "1"},
                    "No property \"Count#2\" in class \"Hero\""},
        RefusedEdit{"NthOfAClassNameThatIsNotThere",
                    {"Hero#2", "0", "1"},
                    "No class \"Hero#2\": give an index from 0 to 2 or a class name"},
        RefusedEdit{"TextWindows1252CannotHold",
                    {"Hero", "0", "中文 Ωmega"},
                    "TEXT: '中' (U+4E2D) at position 1 cannot be stored: a template holds "
                    "Windows-1252 characters only"},
        RefusedEdit{"ClassWindows1252CannotHold",
                    {"HeroΩ", "0", "1"},
                    "CLASS: 'Ω' (U+03A9) at position 5 cannot be stored"},
        RefusedEdit{"RowWindows1252CannotHold",
                    {"Hero", "Coun😀", "1"},
                    "ROW: '😀' (U+1F600) at position 5 cannot be stored"},
        RefusedEdit{"UnknownClass", {"Wizard", "0", "1"}, "No class \"Wizard\""},
        // A bool takes the two texts the grid's bool cell offers, and nothing else.
        RefusedEdit{"BoolInAnotherLetterCase",
                    {"Hero", "Alive", "False"},
                    "'False' is not a valid bool value: write true or false"},
        RefusedEdit{"BoolAsANumber", {"Hero", "3", "0"}, "'0' is not a valid bool value"},
        RefusedEdit{"BoolAsAWord", {"Hero", "3", "no"}, "'no' is not a valid bool value"},
        RefusedEdit{"EmptyBool", {"Hero", "3", ""}, "'' is not a valid bool value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetCommandRefusal, PartlyReadTemplateIsNeverWritten) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    layout.classes[2].endMarker = 0;
    const std::string path = WriteTemplate(dir, "stopped.tple", layout);
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();

    for (const auto& arguments : {std::vector<std::string>{"set", path, "Hero", "0", "1"},
                                  std::vector<std::string>{"sethex", path, "0", "0", "01"},
                                  std::vector<std::string>{"roundtrip", path, out}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_THAT(run.err, ::testing::StartsWith(path + ": Damaged template: the read stopped"));
        EXPECT_THAT(run.err, HasSubstr("a partly read template is not used"));
    }
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(SetHexCommand, GivesAnyTypeTheDecodedBytesAndKeepsSizesConsistent) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    layout.strings = {TitleText, "Lady"};
    const std::string path = WriteTemplate(dir, "hero.tple", layout);
    const TemplateDocument before = ReadBack(path);

    // a string reference now naming entry 1; then an int given five bytes, spaced, either case
    const RunResult title = RunTple({"sethex", path, "Hero", "2", "0100"});
    const RunResult count = RunTple({"sethex", path, "Hero", "0", "2a 00 00 00 0F"});

    ASSERT_EQ(title.status, 0) << title.err;
    EXPECT_EQ(title.out, ExpectedKey(before, before.ClassProperties.Item(0, 2)) + "\tLady\n");
    ASSERT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, ExpectedKey(before, before.ClassProperties.Item(0, 0)) + "\t42\n");
    const TemplateDocument after = ReadBack(path);
    EXPECT_EQ(after.ClassProperties.Item(0, 2).Data(), Hex("01 00"));
    EXPECT_EQ(after.ClassProperties.Item(0, 0).Data(), Hex("2A 00 00 00 0F"));
    EXPECT_EQ(after.ClassHeaders[0].BlockSize, before.ClassHeaders[0].BlockSize + 1);
    EXPECT_EQ(after.StringTableOffset, before.StringTableOffset + 1);
}

struct BadHexCase {
    const char* name;
    std::string hex;
    std::string message;
    friend void PrintTo(const BadHexCase& c, std::ostream* os) { *os << c.name; }
};

class SetHexRefusal : public ::testing::TestWithParam<BadHexCase> {};

TEST_P(SetHexRefusal, HexThatIsNotExactlyPairsOfDigitsWritesNothing) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();

    for (const auto& target : {std::vector<std::string>{}, std::vector<std::string>{"-o", out}}) {
        std::vector<std::string> arguments = {"sethex", path, "0", "0", GetParam().hex};
        arguments.insert(arguments.end(), target.begin(), target.end());
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, path + ": " + GetParam().message + "\n");
    }
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SetHexRefusal,
    ::testing::Values(
        BadHexCase{"Word", "hello", "'h' at position 1 is not a hex digit"},
        BadHexCase{"Prefix", "0x2A", "'x' at position 2 is not a hex digit"},
        BadHexCase{"LetterPastF", "2A 00 0G 00", "'G' at position 8 is not a hex digit"},
        BadHexCase{"NonAsciiLetter", "2A\xC3\xA9", "'\xC3\xA9' at position 3 is not a hex digit"},
        BadHexCase{"OddDigitCount", "2a000000F", "9 hex digits: every byte needs two"},
        BadHexCase{"CharacterWindows1252CannotHold", "2a Ω",
                   "HEX: 'Ω' (U+03A9) at position 4 cannot be stored: a template holds "
                   "Windows-1252 characters only"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32 // a Windows command line is UTF-16: it cannot hold bytes that are not UTF-8
// Bytes that are not UTF-8 are refused, not stored as the characters they happen to spell.
TEST(SetCommand, ArgumentBytesThatAreNotUtf8AreRefused) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"set", path, "Hero", "0", "A\xC3"}, "TEXT: byte 0xC3 at position 2 is not UTF-8"},
        {{"set", path, "H\xE9ro", "0", "1"}, "CLASS: byte 0xE9 at position 2 is not UTF-8"},
        {{"set", path, "Hero", "Count\xFF", "1"}, "ROW: byte 0xFF at position 6 is not UTF-8"},
        {{"sethex", path, "Hero", "0", "2a\xA0"}, "HEX: byte 0xA0 at position 3 is not UTF-8"},
    };
    for (const auto& c : cases) {
        const RunResult run = RunTple(c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, path + ": " + c.message + "\n");
    }
    EXPECT_EQ(ReadFile(path), original);
}
#endif

// CLASS and ROW take what the edits files take: names, NAME#N, indices.
TEST(SetCommand, TakesNamesAndTheNthOfANameForClassAndRow) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    ClassLayout second{.name = "Villain"};
    second.properties = {{.name = "Health", .type = "int", .value = I32(1)},
                         {.name = "Health", .type = "int", .value = I32(2)}};
    layout.classes.push_back(second);
    const std::string path = WriteTemplate(dir, "hero.tple", layout);

    const RunResult named = RunTple({"set", path, "villain#2", "health#2", "7"});
    const RunResult hex = RunTple({"sethex", path, "Hero", "Count", "dead beef"});
    const RunResult missing = RunTple({"set", path, "Villain#2", "Health#3", "7"});

    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(hex.status, 0) << hex.err;
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, path + ": No property \"Health#3\" in class \"Villain\"\n");
    const TemplateDocument after = ReadBack(path);
    EXPECT_EQ(after.ClassProperties.Item(3, 1).Data(), I32(7));
    EXPECT_EQ(after.ClassProperties.Item(3, 0).Data(), I32(1));
    EXPECT_EQ(after.ClassProperties.Item(0, 0).Data(), Hex("DE AD BE EF"));
}

TEST(SetHexCommand, EmptyHexEmptiesTheValue) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const TemplateDocument before = ReadBack(path);

    const RunResult run = RunTple({"sethex", path, "Villain", "0", ""});

    ASSERT_EQ(run.status, 0) << run.err;
    const TemplateDocument after = ReadBack(path);
    EXPECT_EQ(after.ClassProperties.Item(1, 0).Size(), 0);
    EXPECT_EQ(after.ClassHeaders[1].BlockSize, before.ClassHeaders[1].BlockSize - 4);
}

const char* const GoodEdits = "\xEF\xBB\xBF# raise the hero\r\n"
                              "Hero\t0\t50\r\n"
                              "\n"
                              "   \n"
                              "hero\t1\t0.5\n"
                              "1\t0\t-1\n"
                              "Hero\t4\t=with\ttabs in the text\n";

void ExpectGoodEditsApplied(const std::string& path) {
    const TemplateDocument doc = ReadBack(path);
    EXPECT_EQ(doc.ClassProperties.Item(0, 0).Data(), I32(50));
    EXPECT_EQ(doc.ClassProperties.Item(0, 1).Data(), F32(0.5f));
    EXPECT_EQ(doc.ClassProperties.Item(1, 0).Data(), I32(-1));
    EXPECT_EQ(doc.ClassProperties.Item(0, 4).Data(), Hex("C9 00 00 00 00 00"));
}

TEST(ApplyCommand, AppliesEveryLineOfAnEditsFile) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    WriteFile(dir / "edits.txt", GoodEdits);

    const RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectGoodEditsApplied(path);
}

TEST(ApplyCommand, ReadsEditsFromStandardInputAndWritesToOut) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();
    RunOptions options;
    options.input = GoodEdits;

    const RunResult run = RunTple({"apply", path, "-", "-o", out}, options);

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(path), original);
    ExpectGoodEditsApplied(out);
}

TEST(ApplyCommand, AnyFailingLineWritesNothingAndEveryFailureIsReported) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();
    WriteFile(dir / "edits.txt", "# two good lines, four bad ones\n"
                                 "Hero\t0\t50\n"
                                 "Hero\t0\tfifty\n"
                                 "Hero\t2\tSir Robin\n"
                                 "Hero\t1\t2.5\n"
                                 "Wizard\t0\t1\n"
                                 "Hero 0 1\n");

    for (const auto& target : {std::vector<std::string>{}, std::vector<std::string>{"-o", out}}) {
        std::vector<std::string> arguments{"apply", path, (dir / "edits.txt").string()};
        arguments.insert(arguments.end(), target.begin(), target.end());
        const RunResult run = RunTple(arguments);

        EXPECT_EQ(run.status, 1);
        const std::string edits = (dir / "edits.txt").string() + ": ";
        const std::vector<std::string> expected{
            edits + "line 3: 'fifty' is not a valid integer value",
            edits + "line 4: Type \"bCString\" takes no typed text (only int, float, long, bool "
                    "and enum types do); use sethex for its bytes",
            edits + "line 6: No class \"Wizard\": give an index from 0 to 2 or a class name",
            edits + "line 7: expected CLASS<TAB>ROW<TAB>TEXT",
            "4 of 6 edits failed; nothing was written",
        };
        EXPECT_EQ(Lines(run.err), expected);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A bool is true or false, the bytes are UTF-8, and one property is set by one line; any
// other edits file is refused whole, each line named, and nothing is written.
TEST(ApplyCommand, TypedTextIsTakenExactlyAndEachPropertyIsSetOnce) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();
    WriteFile(dir / "edits.txt", "Hero\tAlive\tFalse\n"
                                 "@text\tHero\t3\tbool\t0\n"
                                 "Hero\tCount\tA\xC3\n"
                                 "Villain\tHealth\t5\n"
                                 "@hex\t1\t0\tint\t06000000\n"
                                 "villain#1\t0\t7\n");
    const std::string edits = (dir / "edits.txt").string();

    for (const auto& target : {std::vector<std::string>{}, std::vector<std::string>{"-o", out}}) {
        std::vector<std::string> arguments{"apply", path, edits};
        arguments.insert(arguments.end(), target.begin(), target.end());
        const RunResult run = RunTple(arguments);

        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> expected{
            edits + ": line 1: 'False' is not a valid bool value: write true or false",
            edits + ": line 2: '0' is not a valid bool value: write true or false",
            edits + ": line 3: byte 0xC3 at position 13 is not UTF-8",
            edits + ": line 5: row 0 \"Health\" of class 1 \"Villain\" is set by line 4 too; an "
                    "edits file sets each property once",
            edits + ": line 6: row 0 \"Health\" of class 1 \"Villain\" is set by line 4 too; an "
                    "edits file sets each property once",
            "5 of 6 edits failed; nothing was written",
        };
        EXPECT_EQ(Lines(run.err), expected);
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_FALSE(std::filesystem::exists(out));
    }

    // The two texts a bool is shown as are taken, from the first form and from "@text".
    WriteFile(dir / "bools.txt", "Hero\tAlive\tfalse\n");
    ASSERT_EQ(RunTple({"apply", path, (dir / "bools.txt").string()}).status, 0);
    EXPECT_EQ(ReadBack(path).ClassProperties.Item(0, 3).Data(), U8(0));
    WriteFile(dir / "bools.txt", "@text\tHero\tAlive\tbool\ttrue\n");
    ASSERT_EQ(RunTple({"apply", path, (dir / "bools.txt").string()}).status, 0);
    EXPECT_EQ(ReadFile(path), original);
}

TEST(ApplyCommand, MissingEditsFileIsRefused) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const RunResult run = RunTple({"apply", path, (dir / "none.txt").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("none.txt"));
}

TEST(RoundtripCommand, WritesTheFixedFieldsAndKeepsBytesAfterTheStrings) {
    TempDir dir;
    TemplateLayout unusual = HeroLayout();
    unusual.headerWord = 9;
    unusual.sectionByte = 5;
    unusual.trailing = "left over";
    for (auto& cls : unusual.classes)
        for (auto& property : cls.properties)
            property.word = 77;
    unusual.finalRun = Hex("01 02 03");
    unusual.classes[0].tail = "tail";
    const std::string path = WriteTemplate(dir, "unusual.tple", unusual);
    const std::string out = (dir / "out.tple").string();

    const RunResult run = RunTple({"roundtrip", path, out});

    ASSERT_EQ(run.status, 0) << run.err;
    TemplateLayout expected = unusual;
    expected.headerWord = 1;
    expected.sectionByte = 1;
    for (auto& cls : expected.classes)
        for (auto& property : cls.properties)
            property.word = 30;
    EXPECT_EQ(ReadFile(out), BuildTemplate(expected));
}

TEST(RoundtripCommand, FileThatIsNoTemplateIsRefused) {
    TempDir dir;
    WriteFile(dir / "notes.tple", "just some notes");
    const std::string out = (dir / "out.tple").string();
    const RunResult run = RunTple({"roundtrip", (dir / "notes.tple").string(), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, (dir / "notes.tple").string() + ": Not Duzov File!\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// ---- a string section inside the classes ---------------------------------------------------

TEST(WritingCommands, RefuseAFileWhoseStringSectionLiesInsideTheClasses) {
    TempDir dir;
    std::int64_t offset = 0, classesEnd = 0;
    const std::string path =
        WriteTemplate(dir, "inner.tple", InnerSectionLayout(offset, classesEnd));
    const Bytes original = ReadFile(path);
    const std::string out = (dir / "out.tple").string();
    WriteFile(dir / "edits.txt", "Hero\t0\t50\n");
    const std::string message =
        path + ": Cannot save: the string section at offset " + std::to_string(offset) +
        " lies inside the classes, which end at offset " + std::to_string(classesEnd) +
        "; written back, the header would point into them instead of at "
        "the strings\n";

    for (const auto& arguments :
         {std::vector<std::string>{"set", path, "Hero", "0", "50"},
          std::vector<std::string>{"set", path, "Hero", "0", "50", "-o", out},
          std::vector<std::string>{"sethex", path, "Hero", "0", "32000000"},
          std::vector<std::string>{"apply", path, (dir / "edits.txt").string()},
          std::vector<std::string>{"apply", path, (dir / "edits.txt").string(), "-o", out},
          std::vector<std::string>{"roundtrip", path, out}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_EQ(run.err, message) << arguments[0];
    }
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_FALSE(std::filesystem::exists(out));
}

// ---- messages quote the user's and the file's texts in UTF-8 ---------------------------------

struct QuotedText {
    const char* name;
    std::vector<std::string> arguments; // after "set FILE"
    std::string message;                // the line on standard error
    friend void PrintTo(const QuotedText& c, std::ostream* os) { *os << c.name; }
};

// Hero, Villain and a last class whose name holds an e with acute accent, the euro sign, a
// right single quotation mark, 0x81 (no Windows-1252 character) and a tab.
TemplateLayout OddNamesLayout() {
    TemplateLayout layout = HeroLayout();
    layout.classes[2].name = "Caf\xE9 \x80\x92\x81\t";
    return layout;
}

class MessageText : public ::testing::TestWithParam<QuotedText> {};

TEST_P(MessageText, IsUtf8EscapedAsListingsAre) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "odd.tple", OddNamesLayout());
    const Bytes original = ReadFile(path);
    std::vector<std::string> arguments{"set", path};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    const RunResult run = RunTple(arguments);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, path + ": " + GetParam().message + "\n");
    EXPECT_EQ(ReadFile(path), original);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageText,
    ::testing::Values(
        QuotedText{"AcuteAccent", {"Hero", "0", "é"}, "'é' is not a valid integer value"},
        QuotedText{"EuroSign", {"Hero", "0", "5€"}, "'5€' is not a valid integer value"},
        QuotedText{"Quote", {"Hero", "1", "’1.5’"}, "'’1.5’' is not a valid floating point value"},
        QuotedText{
            "UndefinedByte", {"Hero", "0", "\xC2\x81"}, "'\\x81' is not a valid integer value"},
        QuotedText{"ControlsAndBackslash",
                   {"Hero", "0", "a\tb\\c"},
                   "'a\\tb\\\\c' is not a valid integer value"},
        QuotedText{"EnumNumber", {"Hero", "4", "é=Happy"}, "'é' is not a valid integer value"},
        QuotedText{"ClassNameFromTheFile",
                   {"2", "0", "1"},
                   "No row 0 in class \"Café €’\\x81\\t\": it has 0 properties"},
        QuotedText{"TypedClassName",
                   {"Zoë’s", "0", "1"},
                   "No class \"Zoë’s\": give an index from 0 to 2 or a class name"},
        QuotedText{"TypedRow", {"Hero", "é", "1"}, "No property \"é\" in class \"Hero\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyMessages, QuoteEachLinesTextInUtf8) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "odd.tple", OddNamesLayout());
    WriteFile(dir / "edits.txt", "Hero\t0\té\n"
                                 "Hero\t0\t€’\n"
                                 "Hero\t1\t\xC2\x81\n"
                                 "Café €’\xC2\x81\t0\t1\n"
                                 "Zo\xFF\xC2\x85\xE2\x82\t0\t1\n"
                                 "Zo\xC2\x85\t0\t1\n");

    const RunResult run = RunTple({"apply", path, (dir / "edits.txt").string()});

    EXPECT_EQ(run.status, 1);
    const std::string edits = (dir / "edits.txt").string() + ": ";
    const std::vector<std::string> expected{
        edits + "line 1: 'é' is not a valid integer value",
        edits + "line 2: '€’' is not a valid integer value",
        edits + "line 3: '\\x81' is not a valid floating point value",
        edits + "line 4: No class \"Café €’\\x81\": give an index from 0 to 2 or a class name",
        // bytes that are not UTF-8, named as JSON import names them
        edits + "line 5: byte 0xFF at position 3 is not UTF-8",
        // a C1 control that Windows-1252 has no byte for
        edits + "line 6: '\\x85' (U+0085) at position 3 cannot be stored: a template holds "
                "Windows-1252 characters only",
        "6 of 6 edits failed; nothing was written",
    };
    EXPECT_EQ(Lines(run.err), expected);
}

// File names are UTF-8 already: a message naming one shows it as it is.
TEST(FileMessages, NameTheFileAsItIs) {
    TempDir dir;
    const std::string missing =
        platform::Utf8FromPath(dir.path() / platform::PathFromUtf8("Vorlage_ä€.tple"));
    const std::string out = (dir / "out.tple").string();

    const RunResult roundtrip = RunTple({"roundtrip", missing, out});
    const RunResult verify = RunTple({"verify", missing});

    EXPECT_EQ(roundtrip.status, 1);
    EXPECT_EQ(roundtrip.err, missing + ": Cannot open file: No such file or directory\n");
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(Lines(verify.out).front(), missing + ": Cannot open file: No such file or directory");
}

} // namespace
} // namespace brenvik::testing

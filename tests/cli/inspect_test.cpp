// tple info, dump and strings, run as a subprocess on fixture files.

#include "cli_fixtures.h"

#include "values/listing_text.h"
#include "document/codecs.h"
#include "document/template_file.h"
#include "document/text.h"
#include "template_generator.h"
#include "values/type_names.h"
#include "values/value_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Hero's class end marker broken: the read stops after the first class.
TemplateLayout StoppedLayout() {
    // Builds templates in a temporary folder, runs tple on them as a subprocess and compares exit
    // status, standard output and standard error with what the layout, or the document read back
    // in process, leads one to expect. Three outcomes are kept apart: a complete read exits 0, a
    // read stopped part way lists what it reached and exits 1, and a refused file exits 1 with
    // nothing on standard output. The damaged-file tests take an intact file's listing as the
    // model and cut it where the read stopped. The large-file tests rebuild the whole listing row
    // by row and compare it with the output.
    TemplateLayout layout = HeroLayout();
    // The marker belongs to class 1, Villain, whose properties are read before it. The tests using
    // this layout therefore expect two classes listed, and the third is never reached.
    layout.classes[1].endMarker = 0x12345678;
    return layout;
}

TEST(InfoCommand, ShowsHeaderReferencesOffsetCountsAndCompleteness) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    // Taken from the built file, so the expected line follows the layout when its strings or
    // classes change.
    const std::int32_t offset = HeaderStringTableOffset(ReadFile(path));

    const RunResult run = RunTple({"info", path});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected{
        "File: " + path,
        "GUID1: {03020100-0504-0706-0809-0A0B0C0D0E0F}:2A",
        "GUID2: {00000000-0000-0000-0000-000000000000}:0",
        "String section offset: " + std::to_string(offset) + " (0x" +
            [&] {
                // A 32-bit value needs at most eight hex digits and the terminator, so 16 bytes
                // are enough. The lambda lets the formatting happen inside the initializer list.
                char hex[16];
                std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(offset));
                return std::string(hex);
            }() +
            ")",
        "Classes: 3",
        "Properties: 7",
        "Strings: " + std::to_string(StringTableOf(HeroLayout()).size()),
        "Read: complete",
    };
    // Comparing the whole list also pins the order and rules out extra lines, such as the "Write
    // back" line that info adds for a file it could not save.
    EXPECT_EQ(Lines(run.out), expected);
}

TEST(InfoCommand, StoppedReadTellsWhereAndWhyAndExitsOne) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "stopped.tple", StoppedLayout());

    const RunResult run = RunTple({"info", path});

    EXPECT_EQ(run.status, 1);
    // The count from the file stays 3 and the number really read stands beside it. All 7
    // properties are there, since the third class has none.
    EXPECT_THAT(run.out, HasSubstr("Classes: 3 (2 read)\n"));
    EXPECT_THAT(run.out, HasSubstr("Properties: 7\n"));
    EXPECT_THAT(run.out, HasSubstr("String section offset: unknown\n"));
    EXPECT_THAT(run.out, HasSubstr("Read: stopped: "));
    EXPECT_THAT(run.err, HasSubstr(path + ": the read stopped: "));
}

// The name becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores. PrintTo shows it in place of the file's bytes.
struct RefusedFileCase {
    const char* name;
    Bytes bytes;
    const char* message;
    friend void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedFile : public ::testing::TestWithParam<RefusedFileCase> {};

// The empty standard output is what separates a refusal from a stopped read, which also exits 1
// but still lists what it reached.
TEST_P(RefusedFile, EveryInspectionPrintsTheReadersMessageAndExitsOne) {
    TempDir dir;
    const std::string path = (dir / "file.tple").string();
    WriteFile(path, GetParam().bytes);
    for (const char* command : {"info", "dump", "strings"}) {
        const RunResult run = RunTple({command, path});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_THAT(run.err, HasSubstr(GetParam().message)) << command;
    }
}

// Overrides only the offset field of the layout. With 1 << 20 it points 1,048,576 bytes in, far
// beyond the end of this small file, so no section can be found there.
Bytes WithStringOffset(std::int32_t offset) {
    TemplateLayout layout = HeroLayout();
    layout.stringTableOffsetField = offset;
    return BuildTemplate(layout);
}

// The string count is the four bytes that start five bytes into the section. They are overwritten
// with four others, so the file keeps its length and nothing after them moves. With 1 << 20 the
// file claims 1048576 strings, the number the expected message quotes.
Bytes WithStringCount(std::int32_t count) {
    Bytes file = BuildTemplate(HeroLayout());
    const auto section = static_cast<std::size_t>(HeaderStringTableOffset(file));
    file.replace(section + 5, 4, I32(count));
    return file;
}

// Refused before anything is read (the damage at the string count is found before the
// previous document would be discarded): nothing to list.
INSTANTIATE_TEST_SUITE_P(
    Inspection, RefusedFile,
    ::testing::Values(RefusedFileCase{"ShorterThanTheMagic", "GENOM", "Not Duzov File!"},
                      RefusedFileCase{"LowerCaseMagic", "genomfle" + Bytes(300, '\0'),
                                      "Not Duzov File!"},
                      RefusedFileCase{"OffsetPastTheEnd", WithStringOffset(1 << 20),
                                      "DEADBEEF section is missing"},
                      RefusedFileCase{"StringCountPastTheEnd", WithStringCount(1 << 20),
                                      "Damaged template: string count 1048576 at offset "}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that stops after the header checks is listed as far as it got, whatever stopped
// it; the stop is reported on standard error and the exit status is 1.
class DamagedFile : public ::testing::TestWithParam<DamagedInCharlie> {
protected:
    // The expected line on standard error contains the path, which is known only once the fixture
    // has written its file.
    [[nodiscard]] std::string StopLine() const { return GetParam().StopLine(path); }
    // Every class of the five-class layout has three properties, and all classes before the last
    // one read are whole. With classesRead 3 and rowsOfLast 1 this gives 3 * 2 + 1 = 7. It needs
    // classesRead to be at least 1.
    [[nodiscard]] int PropertiesRead() const {
        return 3 * (GetParam().classesRead - 1) + GetParam().rowsOfLast;
    }
    // Declared before the two paths because members are initialized in this order and both files
    // are written into the folder. GoogleTest sets the parameter before it constructs the fixture,
    // so the initializers may call GetParam().
    TempDir dir;
    std::string intact = WriteTemplate(dir, "intact.tple", FiveClassLayout());
    std::string path = WriteTemplate(dir, "damaged.tple", GetParam().layout);
};

// The strings are read before the classes, so damage in a class leaves the string count whole
// while the classes and properties are cut short. The string section offset is unknown after such
// a stop.
TEST_P(DamagedFile, InfoShowsWhatWasReadAndWhereAndWhyTheReadStopped) {
    const RunResult run = RunTple({"info", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, StopLine());
    const std::vector<std::string> expected{
        "File: " + path,
        "GUID1: {00000000-0000-0000-0000-000000000000}:0",
        "GUID2: {00000000-0000-0000-0000-000000000000}:0",
        "String section offset: unknown",
        "Classes: 5 (" + std::to_string(GetParam().classesRead) + " read)",
        "Properties: " + std::to_string(PropertiesRead()),
        "Strings: " + std::to_string(StringTableOf(GetParam().layout).size()),
        "Read: stopped: " + GetParam().why,
    };
    EXPECT_EQ(Lines(run.out), expected);
}

// Damage in the strings stops the read before the header references and the class count.
TEST(InfoCommand, ReadStoppedInTheStringsSaysWhatItDidNotReach) {
    // The strings start nine bytes into the section, each a two-byte length followed by its text.
    // TitleText is the first, so the second length lies at section + 9 + 2 + TitleText.size(), and
    // this is also the offset the message must name.
    TempDir dir;
    Bytes file = BuildTemplate(HeroLayout());
    const std::size_t section = static_cast<std::size_t>(HeaderStringTableOffset(file));
    // Two bytes replace two, so only this length changes. 0xFFFF claims 65535 bytes, more than the
    // file has left, and the read stops with one string taken.
    file.replace(section + 9 + 2 + TitleText.size(), 2, U16(0xFFFF)); // the second string's length
    const std::string path = (dir / "strings.tple").string();
    WriteFile(path, file);

    const RunResult run = RunTple({"info", path});

    EXPECT_EQ(run.status, 1);
    const std::string why = "Damaged template: string length 65535 at offset " +
                            std::to_string(section + 9 + 2 + TitleText.size()) +
                            " runs past the end of the file";
    EXPECT_EQ(run.err, path + ": " + why + "\n");
    // What was not reached is told apart from what is zero: the references are "not read" and the
    // class count is "unknown", while properties are counted as 0.
    const std::vector<std::string> expected{
        "File: " + path,
        "GUID1: not read",
        "GUID2: not read",
        "String section offset: unknown",
        "Classes: unknown (0 read)",
        "Properties: 0",
        "Strings: 1",
        "Read: stopped: " + why,
    };
    EXPECT_EQ(Lines(run.out), expected);
}

TEST_P(DamagedFile, DumpListsTheClassesAndPropertiesReadBeforeTheStop) {
    // The intact file is dumped by the same program, so this test checks only where the listing is
    // cut. The format itself is pinned by the DumpCommand tests.
    const RunResult whole = RunTple({"dump", intact});
    ASSERT_EQ(whole.status, 0) << whole.err;

    const RunResult run = RunTple({"dump", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, StopLine());
    // The bytes before the damage are the intact file's: so is their listing. A class is a
    // line of its own and one per property.
    const std::vector<std::string> lines = Lines(whole.out);
    // A whole class takes four lines, its header and three properties. The last class read gives
    // its header and rowsOfLast lines. With classesRead 3 and rowsOfLast 1 that is 4 * 2 + 1 + 1 =
    // 10 lines out of the intact file's 20.
    const auto listed =
        static_cast<std::ptrdiff_t>(4 * (GetParam().classesRead - 1) + 1 + GetParam().rowsOfLast);
    EXPECT_EQ(Lines(run.out), std::vector<std::string>(lines.begin(), lines.begin() + listed));
}

TEST_P(DamagedFile, DumpJsonListsTheClassesAndPropertiesReadBeforeTheStop) {
    const RunResult whole = RunTple({"dump", "--json", intact});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Held by value: the parsed document is a temporary and a reference into it would dangle after
    // this statement.
    const auto classes = nlohmann::json::parse(whole.out)["classes"];

    const RunResult run = RunTple({"dump", "--json", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, StopLine());
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["complete"], false);
    // The string table is complete in the JSON form too, although the classes are not.
    EXPECT_EQ(json["strings"], nlohmann::json(StringTableOf(GetParam().layout)));
    const int read = GetParam().classesRead;
    ASSERT_EQ(json["classes"].size(), static_cast<std::size_t>(read));
    // Stops one short of the last class read, which may be cut and is compared on its own below.
    for (int i = 0; i + 1 < read; ++i)
        EXPECT_EQ(json["classes"][i], classes[i]) << "class " << i;
    // A copy of the intact class, trimmed to the properties read. With rowsOfLast 1 the second and
    // third are erased and all other fields must still match, so a class cut short keeps its
    // header values.
    auto last = classes[read - 1];
    last["properties"].erase(last["properties"].begin() + GetParam().rowsOfLast,
                             last["properties"].end());
    EXPECT_EQ(json["classes"][read - 1], last);
}

// The listing has the whole table even though the command exits 1, because the strings had been
// read before the damage was met.
TEST_P(DamagedFile, StringsAreListedAndTheStopReported) {
    const RunResult run = RunTple({"strings", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, StopLine());
    std::vector<std::string> expected;
    const std::vector<std::string> strings = StringTableOf(GetParam().layout);
    for (std::size_t i = 0; i < strings.size(); ++i)
        expected.push_back(std::to_string(i) + "\t" + strings[i]);
    EXPECT_EQ(Lines(run.out), expected);
}

// These commands need a complete document. A partial listing is useful to someone inspecting a
// file, but a partial export, comparison or copy could pass for a whole one. Any non-zero status
// is accepted here, and nothing may appear on standard output.
TEST_P(DamagedFile, CommandsThatWriteOrCompareStillRefuseIt) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"export", path},
             {"diff", intact, path},
             {"roundtrip", path, (dir / "out.tple").string()},
         }) {
        const RunResult run = RunTple(arguments);
        EXPECT_NE(run.status, 0) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        EXPECT_THAT(run.err, HasSubstr(GetParam().why)) << arguments[0];
    }
    // The refusal must come before the output file is created, or a partial copy would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.tple"));
}

INSTANTIATE_TEST_SUITE_P(Inspection, DamagedFile, ::testing::ValuesIn(DamagedInCharlieCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading such a file is harmless: it is shown like any other; info says that a save would
// be refused.
TEST(InspectionCommands, ShowAFileWhoseStringSectionLiesInsideTheClasses) {
    // The layout function sets offset and classesEnd through its reference parameters, so both
    // hold their values only after the file is written. The second file has the ordinary layout
    // and serves as the model for the dump.
    TempDir dir;
    std::int64_t offset = 0, classesEnd = 0;
    const std::string path =
        WriteTemplate(dir, "inner.tple", InnerSectionLayout(offset, classesEnd));
    const std::string plainPath = WriteTemplate(dir, "plain.tple", HeroLayout());

    const RunResult info = RunTple({"info", path});
    const RunResult dump = RunTple({"dump", path});
    const RunResult plainDump = RunTple({"dump", plainPath});
    const RunResult strings = RunTple({"strings", path});

    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    const auto lines = Lines(info.out);
    // An ordinary complete file gives eight lines and the warning is the ninth. This is an
    // assertion because the checks below index up to lines[8].
    ASSERT_EQ(lines.size(), 9u) << info.out;
    EXPECT_EQ(
        lines[3], "String section offset: " + std::to_string(offset) + " (0x" + [&] {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(offset));
            return std::string(hex);
        }() + ")");
    EXPECT_EQ(lines[4], "Classes: 3");
    EXPECT_EQ(lines[7], "Read: complete");
    EXPECT_EQ(lines[8],
              "Write back: refused: the string section at offset " + std::to_string(offset) +
                  " lies inside the classes, which end at offset " + std::to_string(classesEnd) +
                  "; written back, the header would point into them instead of at the "
                  "strings");
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    // The same classes and values as the file without the copy; only the last class's tail,
    // which a listing does not show, differs.
    EXPECT_EQ(dump.out, plainDump.out);
    EXPECT_EQ(strings.status, 0) << strings.err;
    EXPECT_EQ(Lines(strings.out).size(), StringTableOf(HeroLayout()).size());
}

// The wording of the error is left open; only the file's name must appear in it.
TEST(InfoCommand, MissingFileIsNamedInTheMessage) {
    TempDir dir;
    const std::string path = (dir / "absent.tple").string();
    const RunResult run = RunTple({"info", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("absent.tple"));
}

// The empty data folder is passed explicitly so that enum lists beside the executable cannot
// change the result. Without a list the enum value is shown as the bare number 2. The first key is
// written out in full, which ties the listing to one literal offset, while the others come from
// the document read back.
TEST(DumpCommand, ListsEveryClassWithGridKeysAndDisplayTexts) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const TemplateDocument doc = ReadBack(path);
    // Refers into doc, which has to stay alive and unchanged while the expected lines are built.
    const auto& hero = doc.ClassProperties.Row(0);
    std::filesystem::create_directories(dir / "data"); // no enum lists

    const RunResult run = RunTple({"--data-dir", (dir / "data").string(), "dump", path});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected{
        "[0] Hero",
        "Count: int[0xF7]\t42",
        ExpectedKey(doc, hero[1]) + "\t1.5",
        ExpectedKey(doc, hero[2]) + "\tSir \\t\\\\ caf\xC3\xA9",
        ExpectedKey(doc, hero[3]) + "\ttrue",
        ExpectedKey(doc, hero[4]) + "\t2",
        ExpectedKey(doc, hero[5]) + "\t7",
        "[1] Villain",
        ExpectedKey(doc, doc.ClassProperties.Item(1, 0)) + "\t100",
        "[2] Empty",
    };
    EXPECT_EQ(Lines(run.out), expected);
}

// The line breaks and the NUL in the name must come out as escapes, or one class would spread over
// several lines or end early. Bytes that have a Windows-1252 character become UTF-8, so 0x80 is
// printed as E2 82 AC, while 0x81 has none and is printed as the four characters \x81.
TEST(DumpCommand, EscapesControlCharactersAndConvertsWindows1252) {
    TempDir dir;
    TemplateLayout layout;
    // 0x81 has no Windows-1252 character; 0x80 is the euro sign.
    const std::string oddName =
        std::string("a\tb\nc\rd", 7) + std::string(1, '\0') + "e\x01\x7F\\\x81\x80";
    layout.classes = {ClassLayout{.name = oddName}};
    // The value is index 0 into the string table, where the class name stands. The same odd text
    // is therefore shown as a name and as a value, and one expected string checks both.
    layout.classes[0].properties = {{.name = "x\ty", .type = "bCString", .value = U16(0)}};
    const std::string path = WriteTemplate(dir, "odd.tple", layout);

    const RunResult run = RunTple({"dump", path});

    EXPECT_EQ(run.status, 0) << run.err;
    const std::string escaped = "a\\tb\\nc\\rd\\0e\\x01\\x7F\\\\\\x81\xE2\x82\xAC";
    ASSERT_EQ(Lines(run.out).size(), 2u) << run.out;
    EXPECT_EQ(Lines(run.out)[0], "[0] " + escaped);
    // Only the start and end of the line are checked, since the offset between them does not
    // matter here.
    EXPECT_THAT(Lines(run.out)[1], ::testing::StartsWith("x\\ty: bCString[0x"));
    EXPECT_THAT(Lines(run.out)[1], ::testing::EndsWith("]\t" + escaped));
}

struct ClassChoice {
    const char* argument;
    const char* header; // the one class listed
    friend void PrintTo(const ClassChoice& c, std::ostream* os) { *os << c.argument; }
};

class DumpOneClass : public ::testing::TestWithParam<ClassChoice> {};

TEST_P(DumpOneClass, ListsOnlyTheClassNamedByIndexOrName) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    // It becomes class 3, so the argument "2" fits both the index of Empty and the name of this
    // class.
    layout.classes.push_back(ClassLayout{.name = "2"}); // a name that looks like an index
    const std::string path = WriteTemplate(dir, "hero.tple", layout);

    const RunResult run = RunTple({"dump", "--class", GetParam().argument, path});

    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(Lines(run.out)[0], GetParam().header);
    const auto lines = Lines(run.out);
    // Class headers start with '[' and the property lines here with a name, so counting the
    // brackets counts the classes listed.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with('['); }),
              1)
        << run.out;
}

// Indexes win over names: "2" gives class 2, Empty, and the class named "2" is reached as "3".
// Names are matched without regard to case, as "vILLAIN" and "hero" show.
INSTANTIATE_TEST_SUITE_P(Dump, DumpOneClass,
                         ::testing::Values(ClassChoice{"1", "[1] Villain"},
                                           ClassChoice{"vILLAIN", "[1] Villain"},
                                           ClassChoice{"2", "[2] Empty"}, ClassChoice{"3", "[3] 2"},
                                           ClassChoice{"hero", "[0] Hero"}));

TEST(DumpCommand, UnknownClassIsRefusedWithTheArgumentNamed) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    // One argument is a name no class has. The other is a number past the last of the three
    // classes and no class's name either; both are refused with the same message.
    for (const char* argument : {"Wizard", "17"}) {
        const RunResult run = RunTple({"dump", "--class", argument, path});
        EXPECT_EQ(run.status, 1) << argument;
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr(std::string("No class \"") + argument + "\""));
    }
}

#ifndef _WIN32 // a Windows command line is UTF-16: it cannot hold bytes that are not UTF-8
// A class name or a pattern is typed text: bytes that are not UTF-8 are refused, not taken
// as the characters they happen to spell.
TEST(TypedArguments, BytesThatAreNotUtf8AreRefused) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    // Positions in the messages count from 1. In "H\xE9ro" the byte 0xE9 would start a longer
    // sequence, but 'r' cannot continue it. In "A\xC3" the sequence is cut off by the end of the
    // argument. Each message must be all there is on standard error.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"dump", "--class", "H\xE9ro", path}, "CLASS: byte 0xE9 at position 2 is not UTF-8"},
        {{"find", "A\xC3", path}, "PATTERN: byte 0xC3 at position 2 is not UTF-8"},
    };
    for (const auto& c : cases) {
        const RunResult run = RunTple(c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message + "\n");
    }
}
#endif

// Villain is listed although its own end marker is the broken one, because its properties had been
// read by then.
TEST(DumpCommand, StoppedReadListsTheClassesReadAndExitsOne) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "stopped.tple", StoppedLayout());

    const RunResult run = RunTple({"dump", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("[0] Hero\n"));
    EXPECT_THAT(run.out, HasSubstr("[1] Villain\n"));
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("[2]")));
    EXPECT_THAT(run.err, HasSubstr("the read stopped"));
}

TEST(DumpCommand, EnumTextsComeFromTheDataFolder) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    // The list has Windows line endings. The expected text ends in "2=Angry\n", so a carriage
    // return left in the entry would fail the test.
    WriteEnumList(dir / "mydata", "Mood", "1=Calm\r\n2=Angry\r\n");
    const TemplateDocument back = ReadBack(path);
    const std::string key = ExpectedKey(back, back.ClassProperties.Item(0, 4));

    // before and after the command, as CLI11 lets the main options follow it
    for (const auto& arguments :
         {std::vector<std::string>{"--data-dir", (dir / "mydata").string(), "dump", path},
          std::vector<std::string>{"dump", path, "--data-dir", (dir / "mydata").string()}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, HasSubstr(key + "\t2=Angry\n"));
    }
}

TEST(DumpCommand, DefaultDataFolderLiesBesideTheExecutable) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    // The program is copied into a folder of its own with a list beside it, so the text can come
    // only from there and not from data near the built executable.
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(TplePath(), dir / "bin" / "tple");
    WriteEnumList(dir / "bin" / "data", "Mood", "2=Beside the executable\n");
    const TemplateDocument back = ReadBack(path);
    const std::string key = ExpectedKey(back, back.ClassProperties.Item(0, 4));

    // started from another folder, through a relative path
    RunOptions options;
    options.executable = dir / "bin" / "tple";
    // The working directory is the parent of bin and has no data folder. A lookup that started
    // from the current directory would find no list, and the value would be shown as a bare 2.
    options.workingDirectory = dir.path();
    const RunResult run = RunTple({"dump", path}, options);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(key + "\t2=Beside the executable\n"));
}

TEST(DumpJson, HoldsHeaderStringsAndEveryPropertyField) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const Bytes file = ReadFile(path);
    const TemplateDocument doc = ReadBack(path);

    const RunResult run = RunTple({"dump", "--json", path});

    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["file"], path);
    EXPECT_EQ(json["complete"], true);
    EXPECT_EQ(json["guid1"], "{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A");
    EXPECT_EQ(json["guid2"], "{00000000-0000-0000-0000-000000000000}:0");
    EXPECT_EQ(json["stringTableOffset"], HeaderStringTableOffset(file));
    const auto strings = StringTableOf(HeroLayout());
    ASSERT_EQ(json["strings"].size(), strings.size());
    // JSON carries the characters themselves, converted to UTF-8. The backslash escapes of the
    // text form must not appear in the parsed string.
    EXPECT_EQ(json["strings"][0], "Sir \t\\ caf\xC3\xA9");
    for (std::size_t i = 1; i < strings.size(); ++i)
        EXPECT_EQ(json["strings"][i], strings[i]);

    ASSERT_EQ(json["classes"].size(), 3u);
    const auto& villain = json["classes"][1];
    EXPECT_EQ(villain["index"], 1);
    EXPECT_EQ(villain["name"], "Villain");
    EXPECT_EQ(villain["leadWord"], 7);
    EXPECT_EQ(villain["blockSize"], doc.ClassHeaders[1].BlockSize);
    // The size is compared with the document read back and with a literal sum of 39, so an error
    // shared by the reader and the command would still show.
    EXPECT_EQ(villain["blockSize"], 21 + 4 + 14);
    EXPECT_TRUE(json["classes"][2]["properties"].empty());

    // The stored bytes are the string index 0, hence size 2 and hex "0000", while the text is the
    // string that index leads to.
    const auto& title = json["classes"][0]["properties"][2];
    const TProperty& titleProperty = doc.ClassProperties.Item(0, 2);
    EXPECT_EQ(title["key"], ExpectedKey(doc, titleProperty));
    EXPECT_EQ(title["name"], "Title");
    EXPECT_EQ(title["type"], "bCString");
    EXPECT_EQ(title["nameIndex"], titleProperty.NameIndex());
    EXPECT_EQ(title["typeIndex"], titleProperty.TypeIndex());
    EXPECT_EQ(title["offset"], titleProperty.Offset());
    EXPECT_EQ(title["size"], 2);
    EXPECT_EQ(title["hex"], "0000");
    EXPECT_EQ(title["text"], "Sir \t\\ caf\xC3\xA9");
    // Six bytes give twelve hex digits. The last four bytes, 02000000, are the little-endian 2
    // that the text form shows for this property.
    const auto& mood = json["classes"][0]["properties"][4];
    EXPECT_EQ(mood["hex"], "C90002000000");
    EXPECT_EQ(mood["size"], 6);
}

// A template large enough to be listed a stretch of classes at a time, on several threads
// (about 30,000 properties: several stretches of either form), with enum lists whose texts
// need escapes: both forms are every row formatted on its own.
class LargeDump : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (dir_ / "large.tple").string();
        bench::WriteLargeTemplate(path_, 600'000, 5, bench::LargeShape::SmallProperties);
        // The list is named after the enum inside the type name. "bTPropertyContainer<enum " has
        // 25 characters and the closing '>' is one more, so for "bTPropertyContainer<enum Mood>",
        // 30 characters long, substr(25, 4) gives "Mood". The entries hold an accented letter, a
        // tab, a control character, quotes and a backslash, which the two output forms escape
        // differently.
        for (const std::string& type : bench::SyntheticTypeNames())
            if (IsEnumType(type))
                WriteEnumList(data_, type.substr(25, type.size() - 26),
                              "0=Zero\n1=Caf\xE9\tau lait\n2=\x01\"quoted\"\\\n");
        doc_ = ReadBack(path_);
        // The context keeps a pointer into doc_, so doc_ must be loaded for the texts to resolve
        // and has to live as long as the context is used.
        context_.StringTable = &doc_.StringTable;
        context_.DataFolders = DataSearchPath(data_);
    }
    [[nodiscard]] RunResult Dump(const std::string& form = {}) const {
        std::vector<std::string> arguments{"--data-dir", data_.string(), "dump", path_};
        if (!form.empty()) arguments.push_back(form);
        return RunTple(arguments);
    }
    // Formats one value in this process with the same enum lists the command gets through
    // --data-dir. The result is not escaped yet; each test applies the escaping or conversion of
    // its own form.
    [[nodiscard]] std::string Text(const TProperty& property) const {
        return FormatValue(doc_.TypeNameOf(property), property.Data(), context_);
    }
    TempDir dir_;
    std::filesystem::path data_ = dir_ / "data";
    std::string path_;
    TemplateDocument doc_;
    ValueContext context_;
};

TEST_F(LargeDump, TheTextFormIsEveryRowFormattedAlone) {
    std::string expected;
    for (int i = 0; i < doc_.ClassProperties.RowCount(); ++i) {
        expected += '[';
        expected += std::to_string(i);
        expected += "] ";
        expected += EscapeText(doc_.StringOrEmpty(doc_.ClassHeaders[i].NameIndex));
        expected += '\n';
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& property) {
            expected +=
                EscapeText(ExpectedKey(doc_, property)) + "\t" + EscapeText(Text(property)) + "\n";
        });
    }
    // Guards the purpose of the test: with few classes the output might never be split into
    // stretches, and an error where they join would go unseen.
    ASSERT_GT(doc_.ClassProperties.RowCount(), 1000);
    // Makes sure that an enum text with an escaped tab really occurs, so that the comparison
    // covers such rows.
    ASSERT_NE(expected.find("Caf\xC3\xA9\\tau lait"), std::string::npos);
    const RunResult run = Dump();
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared first because two numbers are a readable failure, where the texts themselves are
    // not.
    EXPECT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected); // megabytes: not printed
}

TEST_F(LargeDump, TheJsonFormIsEveryRowFormattedAlone) {
    const RunResult run = Dump("--json");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    const auto& classes = json["classes"];
    ASSERT_EQ(classes.size(), static_cast<std::size_t>(doc_.ClassProperties.RowCount()));
    // Differences are counted and checked once at the end, so a fault that affects every row gives
    // one failure and not tens of thousands.
    int mismatches = 0;
    for (int i = 0; i < doc_.ClassProperties.RowCount(); ++i) {
        const auto& cls = classes[static_cast<std::size_t>(i)];
        const TClassHeader& header = doc_.ClassHeaders[static_cast<std::size_t>(i)];
        mismatches += cls["index"] != i || cls["leadWord"] != header.LeadWord ||
                      cls["blockSize"] != header.BlockSize ||
                      cls["name"] != Cp1252ToUtf8(doc_.StringOrEmpty(header.NameIndex));
        // Walks the JSON array in step with ForEachInRow, so the order of the properties is
        // checked as well. Afterwards it holds the number of properties in the document, and
        // comparing it with the array's size finds surplus entries.
        std::size_t row = 0;
        doc_.ClassProperties.ForEachInRow(i, [&](const TProperty& property) {
            const auto& p = cls["properties"][row++];
            mismatches +=
                p["key"] != Cp1252ToUtf8(ExpectedKey(doc_, property)) ||
                p["name"] != Cp1252ToUtf8(doc_.NameOf(property)) ||
                p["type"] != Cp1252ToUtf8(doc_.TypeNameOf(property)) ||
                p["nameIndex"] != property.NameIndex() || p["typeIndex"] != property.TypeIndex() ||
                p["offset"] != property.Offset() || p["size"] != property.Size() ||
                p["hex"] != HexEncode(property.Data()) || p["text"] != Cp1252ToUtf8(Text(property));
        });
        mismatches += cls["properties"].size() != row;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_NE(run.out.find("\"2=\\u0001\\\"quoted\\\"\\\\\""), std::string::npos);
}

// Rebuilds the text listing from the JSON one, class headers and property lines in order, and
// compares the two. Both runs use the default data folder, so enum values are shown alike in both.
TEST(DumpJson, AgreesWithTheTextFormOnEveryKeyAndText) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const RunResult text = RunTple({"dump", path});
    const RunResult json = RunTple({"dump", "--json", path});
    ASSERT_EQ(text.status, 0);
    ASSERT_EQ(json.status, 0);

    std::vector<std::string> fromJson;
    const auto document = nlohmann::json::parse(json.out);
    for (const auto& cls : document["classes"]) {
        std::string header = "[";
        header += std::to_string(cls["index"].get<int>());
        header += "] ";
        header += cls["name"].get<std::string>();
        fromJson.push_back(header);
        for (const auto& property : cls["properties"]) {
            std::string line =
                property["key"].get<std::string>() + "\t" + property["text"].get<std::string>();
            // the one text here with characters the text form escapes
            if (property["name"] == "Title")
                line = property["key"].get<std::string>() + "\tSir \\t\\\\ caf\xC3\xA9";
            fromJson.push_back(line);
        }
    }
    EXPECT_EQ(fromJson, Lines(text.out));
}

TEST(DumpJson, StoppedReadIsIncompleteWithoutAnOffset) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "stopped.tple", StoppedLayout());

    const RunResult run = RunTple({"dump", "--json", path});

    EXPECT_EQ(run.status, 1);
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["complete"], false);
    // The offset is null and not 0, so a reader of the JSON cannot take it for a position in the
    // file.
    EXPECT_TRUE(json["stringTableOffset"].is_null());
    EXPECT_EQ(json["classes"].size(), 2u);
}

TEST(StringsCommand, ListsIndexAndEscapedTextPerEntry) {
    TempDir dir;
    TemplateLayout layout = HeroLayout();
    // Fixes the first three entries. The table may go on with further strings the layout needs, so
    // the rest is taken from StringTableOf.
    layout.strings = {TitleText, "", "Hero"};
    const std::string path = WriteTemplate(dir, "hero.tple", layout);
    const auto table = StringTableOf(layout);

    const RunResult run = RunTple({"strings", path});

    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), table.size());
    EXPECT_EQ(lines[0], "0\tSir \\t\\\\ caf\xC3\xA9");
    // An empty string keeps its line and its tab; leaving it out would break the match between
    // lines and indexes.
    EXPECT_EQ(lines[1], "1\t");
    EXPECT_EQ(lines[2], "2\tHero");
    // Compared without escaping, which holds only while these names have no control characters,
    // backslashes or bytes outside ASCII.
    for (std::size_t i = 3; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::to_string(i) + "\t" + table[i]);
}

} // namespace
} // namespace brenvik::testing

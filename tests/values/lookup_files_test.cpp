/*
 * Checks the reading of text files that give numbers a name: enum lists, found from a property's
 * type name, and the skills list. The enum tests follow a lookup from type name to file path, from
 * file to lines, through an optional cache, and on to the line whose name part is the number, with
 * FormatValue showing the result. Reading an enum list that cannot be opened throws IoError,
 * whereas loading skills returns a message beside an empty list. The unreadable files are tested
 * on POSIX systems, through a helper that gives up root first.
 */
#include "values/lookup_files.h"

#include "document/errors.h"
#include "template_builder.h"
#include "values/value_context.h"
#include "values/value_display.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace brenvik {
namespace {

using fixtures::TempDir;
namespace fs = std::filesystem;

// ---- EnumListPath ------------------------------------------------------------------------

struct PathCase {
    std::string typeName;
    std::optional<std::string> fileName; // inside <data>/enum; nullopt: names no file
};

// The prefix up to and including the space after "enum" is 25 characters long. Without that space
// the 25th character is the C of Colour, which leaves "olour". A missing ">" costs the name its
// own last letter, and a type name with nothing left after both cuts gives the bare ".txt".
const PathCase PathCases[] = {
    {"bTPropertyContainer<enum Colour>", "Colour.txt"},
    {"bTPropertyContainer<enum gEMoodState>", "gEMoodState.txt"},
    // Characters are counted, not looked for.
    {"bTPropertyContainer<enumColour>", "olour.txt"},
    {"bTPropertyContainer<enum Colour", "Colou.txt"},
    {"bTPropertyContainer<enum Co lour>", "Co lour.txt"},
    {"bTPropertyContainer<enum", ".txt"},
    {"bTPropertyContainer<enum X", ".txt"},
    {"bTPropertyContainer<enum XY", "X.txt"},
    {"bTPropertyContainer<enum ...>", "....txt"},
    // Names that would lead outside the enum folder.
    {"bTPropertyContainer<enum ../secret>", std::nullopt},
    {"bTPropertyContainer<enum ..\\secret>", std::nullopt},
    {"bTPropertyContainer<enum sub/Colour>", std::nullopt},
    {"bTPropertyContainer<enum ..>", std::nullopt},
    {"bTPropertyContainer<enum .>", std::nullopt},
    {std::string("bTPropertyContainer<enum a\0b>", 29), std::nullopt},
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << "[" << c.typeName << "]";
}

class EnumListPathTable : public testing::TestWithParam<PathCase> {};

TEST_P(EnumListPathTable, DropsFirst25AndLastCharacterAndStaysInEnumFolder) {
    const PathCase& c = GetParam();
    const fs::path data = "/opt/brenvik/data";
    const auto path = EnumListPath(data, c.typeName);
    if (!c.fileName) {
        // The streamed path->string() is evaluated only when the check fails, which is just when
        // path holds a value to print.
        EXPECT_FALSE(path.has_value()) << path->string();
        return;
    }
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, data / "enum" / *c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Names, EnumListPathTable, testing::ValuesIn(PathCases));

// ---- Reading enum lists ------------------------------------------------------------------

constexpr const char* ColourType = "bTPropertyContainer<enum Colour>";

// Can be called again for the same folder, since create_directories accepts one that already
// exists.
void WriteEnumFile(const fs::path& data, const std::string& name, const std::string& content) {
    fs::create_directories(data / "enum");
    fixtures::WriteFile(data / "enum" / name, content);
}

struct SplitCase {
    // Becomes part of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it
    // must be unique in the table and free of spaces and punctuation.
    const char* label;
    std::string content;
    StringList lines;
};

// A line end closes a line and does not open another, so "\n" gives one empty line and an empty
// file gives none. In "d\n\re" the LF closes "d" and the CR closes an empty line before "e". The
// NUL row states its length, 22, so that the text after the NUL really reaches the file.
const SplitCase SplitCases[] = {
    {"CrLf", "1=Red\r\n2=Green\r\n", {"1=Red", "2=Green"}},
    {"Lf", "1=Red\n2=Green\n", {"1=Red", "2=Green"}},
    {"Cr", "1=Red\r2=Green\r", {"1=Red", "2=Green"}},
    {"LfCrIsTwoLineEnds", "1=Red\n\r2=Green\n", {"1=Red", "", "2=Green"}},
    {"NoFinalLineEnd", "1=Red\r\n2=Green", {"1=Red", "2=Green"}},
    {"NulEndsTheText", std::string("1=Red\n2=Gr\0een\n3=Blue\n", 22), {"1=Red", "2=Gr"}},
    {"EmptyFile", "", {}},
    {"OneLineEnd", "\n", {""}},
    {"EmptyLinesAndDuplicatesKept", "1=Red\n\n1=Red\nplain\n", {"1=Red", "", "1=Red", "plain"}},
    {"BytesKeptAsTheyAre", "7=Caf\xE9 \t\n", {"7=Caf\xE9 \t"}},
    {"MixedLineEnds", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}},
};

class EnumFileLines : public testing::TestWithParam<SplitCase> {};

TEST_P(EnumFileLines, SplitsAtCrLfLfAndCr) {
    TempDir dir;
    WriteEnumFile(dir.path(), "Colour.txt", GetParam().content);
    const auto lines = ReadEnumList(dir.path(), ColourType);
    // An empty file must still give a list, one without lines; having no value is kept for a file
    // that is not there.
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, EnumFileLines, testing::ValuesIn(SplitCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EnumList, MissingFileOrFolderOfThatNameIsNoList) {
    TempDir dir;
    EXPECT_FALSE(ReadEnumList(dir.path(), ColourType).has_value());
    // A folder now stands where the file is expected, so the path exists and yet cannot be read as
    // a list.
    fs::create_directories(dir.path() / "enum" / "Colour.txt");
    EXPECT_FALSE(ReadEnumList(dir.path(), ColourType).has_value());
}

// A grid's fill reads each list file once, through one cache, whatever the number of rows.
TEST(EnumListCache, ReadsEachListFileOnceAndRemembersAMissingOne) {
    TempDir dir;
    fs::create_directories(dir.path() / "enum");
    fixtures::WriteFile(dir.path() / "enum" / "Colour.txt", "1=Red\r\n2=Green\r\n");
    EnumListCache cache(dir.path());
    ValueContext context;
    context.DataFolders = DataSearchPath(dir.path());
    context.EnumLists = &cache;
    // The value is the two bytes C9 00 followed by the number 2, low byte first. The length of 6
    // keeps the NUL bytes, at which a plain literal would end.
    const Bytes two = Bytes("\xC9\x00\x02\x00\x00\x00", 6);
    EXPECT_EQ(FormatValue(ColourType, two, context), "2=Green");
    // Changed on disk: the cache keeps what it read for the rest of the fill.
    fixtures::WriteFile(dir.path() / "enum" / "Colour.txt", "2=Blue\r\n");
    // ASSERT_EQ stops at the first wrong row, so a broken cache does not report a hundred
    // failures.
    for (int row = 0; row < 100; ++row)
        ASSERT_EQ(FormatValue(ColourType, two, context), "2=Green");
    ASSERT_TRUE(cache.Lines(ColourType).has_value());
    EXPECT_EQ(*cache.Lines(ColourType), (StringList{"1=Red", "2=Green"}));
    const std::string absent = "bTPropertyContainer<enum Absent>";
    EXPECT_FALSE(cache.Lines(absent).has_value());
    EXPECT_FALSE(cache.Lines(absent).has_value());
    // One read for Colour and one for Absent: the second question about Absent is answered from
    // the remembered miss and does not raise the count.
    EXPECT_EQ(cache.FilesRead(), 2);
    // The next fill sees the file as it is now.
    EnumListCache next(dir.path());
    // The context holds a pointer to the cache, so changing it is enough to switch, and the cache
    // must live as long as the context is used for formatting.
    context.EnumLists = &next;
    EXPECT_EQ(FormatValue(ColourType, two, context), "2=Blue");
}

TEST(EnumList, NameLeavingTheEnumFolderReadsNothing) {
    TempDir dir;
    // A file that "../Colour" would reach from the enum folder.
    WriteEnumFile(dir.path(), "Colour.txt", "1=Red\n");
    fixtures::WriteFile(dir.path() / "Colour.txt", "1=Outside\n");
    const ValueContext context{nullptr, dir.path(), '.'};
    EXPECT_FALSE(ReadEnumList(dir.path(), "bTPropertyContainer<enum ../Colour>").has_value());
    // With no list to consult, the display falls back to the bare number. "1=Outside" would mean
    // the name had climbed out of the enum folder; the last check shows that the same bytes do
    // find "1=Red" under a proper name.
    EXPECT_EQ(FormatValue("bTPropertyContainer<enum ../Colour>", fixtures::Hex("C9 00 01 00 00 00"),
                          context),
              "1");
    EXPECT_EQ(FormatValue(ColourType, fixtures::Hex("C9 00 01 00 00 00"), context), "1=Red");
}

#ifndef _WIN32 // permissions and users as POSIX has them
// Root reads any file, so the check runs in a child process that has given up root (the
// folder is opened up for it to enter). Returns what check returned, through a pipe.
std::string RunWithoutRoot(const fs::path& folder, const std::function<std::string()>& check) {
    if (::geteuid() != 0) return check();
    // Execute permission for group and others lets the child pass through the folder to a path it
    // already knows, without being able to list it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string result;
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            result = "could not give up root";
        else
            result = check();
        // The child leaves through _exit, which skips the exit handlers and the flushing of output
        // buffers it copied from the parent. Returning from here would carry on the test run in a
        // second process.
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[512];
    // The parent has closed its own write end, so read gives 0 as soon as the child is gone. Were
    // that end still open, this loop would wait for ever.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// Makes a file of content that nobody may read.
void MakeUnreadable(const fs::path& file, const std::string& content) {
    // The order matters: the content has to be written before the permissions are taken away.
    fs::create_directories(file.parent_path());
    fixtures::WriteFile(file, content);
    fs::permissions(file, fs::perms::none);
}

TEST(EnumList, UnreadableFileRaisesIoErrorNamingFileAndReason) {
    TempDir dir;
    const fs::path file = dir.path() / "enum" / "Colour.txt";
    MakeUnreadable(file, "1=Red\n");
    // A failed expectation inside the child would be lost with that process, so the lambda gathers
    // what it saw as text and the parent does the comparing.
    const std::string outcome = RunWithoutRoot(dir.path(), [&] {
        std::string seen;
        // The first attempt reads the list directly and the second goes through FormatValue. Both
        // must raise the same message, which is why the expected text is the same line twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                const ValueContext context{nullptr, dir.path(), '.'};
                if (attempt == 0)
                    (void)ReadEnumList(dir.path(), ColourType);
                else
                    (void)FormatValue(ColourType, fixtures::Hex("C9 00 01 00 00 00"), context);
                seen += "no error;";
            } catch (const IoError& error) {
                seen += std::string(error.what()) + ";";
            }
        }
        return seen;
    });
    const std::string expected = "Cannot open file \"" + file.string() + "\": Permission denied;";
    EXPECT_EQ(outcome, expected + expected);
}
#endif

// ---- Enum line lookup --------------------------------------------------------------------

struct LineCase {
    StringList lines;
    std::int32_t number;
    std::optional<std::string> found;
};

// The number is compared as text with what stands before the first "=", so "02", "2 " and "+2" do
// not match 2, and a line without "=" does not match either. The least value is written as
// -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
const LineCase LineCases[] = {
    {{"1=Red", "2=Green"}, 2, "2=Green"},
    {{"1=First", "1=Second"}, 1, "1=First"},
    {{"02=Leading zero", "2 =Space", "+2=Plus"}, 2, std::nullopt},
    {{"02=Leading zero", "2 =Space", "2=Two"}, 2, "2=Two"},
    {{"2", "2=Two=Deux"}, 2, "2=Two=Deux"},
    {{"-1=None", "1=One"}, -1, "-1=None"},
    {{"=0", "0="}, 0, "0="},
    {{"-2147483648=Least"}, -2147483647 - 1, "-2147483648=Least"},
    {{"1=One"}, 3, std::nullopt},
    {{}, 0, std::nullopt},
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.number;
}

class EnumLineLookup : public testing::TestWithParam<LineCase> {};

TEST_P(EnumLineLookup, FindsFirstLineWhoseNamePartIsTheNumber) {
    EXPECT_EQ(FindEnumLine(GetParam().lines, GetParam().number), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Lines, EnumLineLookup, testing::ValuesIn(LineCases));

// ---- Skills ------------------------------------------------------------------------------

TEST(Skills, MissingFileGivesTheMessageAndAnEmptyList) {
    TempDir dir;
    const SkillsLoad missing = LoadSkills(dir / "skills.txt");
    // The message is a fixed text: it does not name the path that was asked for.
    EXPECT_EQ(missing.Message, "File \".\\Data\\Skills.txt\" is missing!");
    EXPECT_TRUE(missing.Skills.empty());

    // A folder under the asked name counts as a missing file and not as one that cannot be opened.
    fs::create_directories(dir / "folder.txt");
    const SkillsLoad folder = LoadSkills(dir / "folder.txt");
    EXPECT_EQ(folder.Message, MissingSkillsMessage);
    EXPECT_TRUE(folder.Skills.empty());
}

TEST(Skills, LineNNamesSkillNAndOthersAreNumbered) {
    TempDir dir;
    fixtures::WriteFile(dir / "skills.txt", "Swordplay\r\nArchery\rAlchemy");
    const SkillsLoad load = LoadSkills(dir / "skills.txt");
    EXPECT_EQ(load.Message, "");
    ASSERT_EQ(load.Skills, (StringList{"Swordplay", "Archery", "Alchemy"}));

    // Numbers count from 0, so three lines name skills 0 to 2. Beyond them, and below zero, the
    // number itself is put after "Skill#".
    const std::pair<std::int64_t, std::string> names[] = {
        {0, "Swordplay"}, {1, "Archery"},   {2, "Alchemy"},
        {3, "Skill#3"},   {-1, "Skill#-1"}, {2147483647, "Skill#2147483647"},
    };
    for (const auto& [n, name] : names)
        EXPECT_EQ(SkillName(load.Skills, n), name) << n;
}

TEST(Skills, RelativePathIsResolvedAgainstTheCurrentDirectory) {
    TempDir dir;
    fs::create_directories(dir / "data");
    fixtures::WriteFile(dir / "data" / "skills.txt", "Mining\n");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const SkillsLoad here = LoadSkills("data/skills.txt");
    fs::current_path(dir / "data");
    const SkillsLoad elsewhere = LoadSkills("data/skills.txt");
    // The working directory belongs to the whole process, so it is put back before the temporary
    // folder goes out of scope and before another test runs.
    fs::current_path(before);
    EXPECT_EQ(here.Skills, StringList{"Mining"});
    EXPECT_EQ(elsewhere.Message, MissingSkillsMessage);
}

#ifndef _WIN32
TEST(Skills, UnreadableFileGivesMessageNamingItAndAnEmptyList) {
    TempDir dir;
    const fs::path file = dir / "skills.txt";
    MakeUnreadable(file, "Mining\n");
    // Message and list size are joined with "|" because one string is all that RunWithoutRoot can
    // bring back. The "0" after the bar shows that the list stayed empty.
    const std::string outcome = RunWithoutRoot(dir.path(), [&] {
        const SkillsLoad load = LoadSkills(file);
        return load.Message + "|" + std::to_string(load.Skills.size());
    });
    EXPECT_EQ(outcome, "Cannot open file \"" + file.string() + "\": Permission denied|0");
}
#endif

} // namespace
} // namespace brenvik

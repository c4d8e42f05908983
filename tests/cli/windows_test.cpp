// tple.exe as Windows users meet it: names beyond the code page on the command line,
// NUL as an output, edits files with CRLF line ends, and bytes on standard output as
// written.

#include "cli_fixtures.h"
#include "platform/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const std::string TurtleName = "\xC5\xBB\xC3\xB3\xC5\x82w \xE2\x82\xAC.tple"; // "Żółw €.tple"

std::string Utf8(const fs::path& path) {
    return platform::Utf8FromPath(path);
}

TEST(WindowsCommandLine, FileNamesOutsideTheCodePageAreReadAndWritten) {
    TempDir dir;
    const std::string path = Utf8(dir.path()) + "\\" + TurtleName;
    WriteFile(platform::PathFromUtf8(path), BuildTemplate(HeroLayout()));
    const std::string out = Utf8(dir.path()) + "\\neu " + TurtleName;

    const RunResult set = RunTple({"set", path, "Hero", "0", "43", "-o", out});
    ASSERT_EQ(set.status, 0) << set.err;
    const RunResult dump = RunTple({"dump", out});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_THAT(dump.out, HasSubstr("\t43\n"));

    const std::string missing = Utf8(dir.path()) + "\\nie " + TurtleName;
    const RunResult refused = RunTple({"dump", missing});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr(missing + ": Cannot open file: No such file or directory"));
}

// Lines end in "\n" alone in a file or a pipe, as they do on POSIX: listings compare alike.
TEST(WindowsStandardOutput, LineEndsAreWrittenAsTheyAre) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    const RunResult dump = RunTple({"dump", path});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_THAT(dump.out, HasSubstr("\n"));
    EXPECT_THAT(dump.out, Not(HasSubstr("\r\n")));
}

TEST(WindowsOutputs, NulTakesTheBytesAndNoFileIsMade) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "hero.tple", HeroLayout());
    RunOptions inFolder;
    inFolder.workingDirectory = dir.path();
    const RunResult exported = RunTple({"export", path, "-o", "NUL"}, inFolder);
    EXPECT_EQ(exported.status, 0) << exported.err;
    const RunResult set = RunTple({"set", path, "Hero", "0", "43", "-o", "NUL"}, inFolder);
    EXPECT_EQ(set.status, 0) << set.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(Utf8(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"hero.tple"});
}

// An edits file saved by a Windows editor applies as the one diff wrote.
TEST(WindowsEditsFiles, CrLfLineEndsApplyAsLf) {
    TempDir dir;
    TemplateLayout changed = HeroLayout();
    changed.classes[0].properties[0].value = I32(43);
    const std::string oldPath = WriteTemplate(dir, "old.tple", HeroLayout());
    const std::string newPath = WriteTemplate(dir, "new.tple", changed);
    const RunResult made = RunTple({"diff", "--edits", oldPath, newPath});
    ASSERT_EQ(made.status, 0) << made.err;
    std::string crlf;
    for (const char c : made.out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    WriteFile(dir / "edits.txt", crlf);
    const std::string out = Utf8(dir / "out.tple");
    const RunResult applied = RunTple({"apply", oldPath, Utf8(dir / "edits.txt"), "-o", out});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(ReadFile(dir / "out.tple"), ReadFile(dir / "new.tple"));
}

} // namespace
} // namespace brenvik::testing

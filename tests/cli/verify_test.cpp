// tple verify, run as a subprocess on folders of fixture files.

#include "cli_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// The string-section marker placed inside header run 2, where the header's offset points,
// with a count of 0; the real section after the classes holds one string. The file reads
// completely, but written back, the table would go after the (no) classes while the offset
// still points into run 2: it cannot be written back.
TemplateLayout OverlappingSectionLayout() {
    TemplateLayout layout;
    layout.strings = {"only"};
    layout.run2 = Bytes(62, '\0');
    // Nine bytes replace nine, so the run keeps its length and nothing behind it moves.
    layout.run2.replace(12, 9, Hex("EF BE AD DE 01 00 00 00 00"));
    // The run starts at file offset 138, so the marker 12 bytes into it stands at 150, the offset
    // the expected messages name.
    layout.stringTableOffsetField = 138 + 12;
    return layout;
}

TEST(VerifyCommand, ReportsEachFileOfTheFoldersThenASummary) {
    TempDir dir;
    // Unusual values in the header, the string section, a property word and the bytes at the end.
    // Writing back has to reproduce them; putting the usual values in their place would make the
    // file differ.
    TemplateLayout unusual = HeroLayout();
    unusual.headerWord = 3;
    unusual.sectionByte = 0;
    unusual.trailing = "after the strings";
    unusual.classes[0].properties[1].word = 0xFFFF;
    WriteTemplate(dir, "set/a_unusual.tple", unusual);
    // The subfolder and the upper-case extension show that the search goes down into folders and
    // ignores case in ".tple".
    WriteTemplate(dir, "set/deeper/b_plain.TPLE", HeroLayout());
    WriteTemplate(dir, "set/c_overlaps.tple", OverlappingSectionLayout());
    TemplateLayout stopped = HeroLayout();
    stopped.classes[1].endMarker = 0;
    WriteTemplate(dir, "set/d_stopped.tple", stopped);
    WriteFile(dir / "set" / "e_notes.tple", "not a template");
    WriteFile(dir / "set" / "readme.txt", "skipped: not *.tple");
    // Named on the command line itself, this file is reported after the folder's files, in the
    // order of the arguments, and with its path as given.
    const std::string loose = WriteTemplate(dir, "loose.tple", HeroLayout());
    const std::string set = (dir / "set").string();

    const RunResult run = RunTple({"verify", set, loose});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    // Six files and the summary; readme.txt gets no line. The ASSERT guards the indexing below.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // Found in the folder, named as the system writes paths.
    const auto in = [&](const char* name) {
        return ((dir / "set") / name).make_preferred().string();
    };
    EXPECT_EQ(lines[0], in("a_unusual.tple") + ": OK");
    EXPECT_EQ(lines[1], in("c_overlaps.tple") +
                            ": cannot be written back: the string section at "
                            "offset 150 lies inside the classes, which end at offset 204; "
                            "written back, the header would point into them instead of at the "
                            "strings");
    // Files of a folder come sorted by path: d_stopped stands before deeper because '_' (5F) is
    // below 'e' (65). The reason after "read stopped: " is left open.
    EXPECT_THAT(lines[2], ::testing::StartsWith(in("d_stopped.tple") + ": read stopped: "));
    EXPECT_EQ(lines[3], in("deeper/b_plain.TPLE") + ": OK");
    EXPECT_EQ(lines[4], in("e_notes.tple") + ": Not Duzov File!");
    EXPECT_EQ(lines[5], loose + ": OK");
    // The stopped file and the foreign one both count as unreadable, and the counts add up to the
    // total: 3 + 0 + 1 + 2 = 6.
    EXPECT_EQ(lines[6], "6 files: 3 OK, 0 differ, 1 cannot be written back, 2 unreadable");
}

// The file is checked alone so that status 1 can have no other cause; in the folder test above,
// the unreadable files call for it as well.
TEST(VerifyCommand, FileThatReadsButCannotBeWrittenBackFailsTheRun) {
    TempDir dir;
    const std::string path = WriteTemplate(dir, "overlaps.tple", OverlappingSectionLayout());

    const RunResult run = RunTple({"verify", path});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_THAT(lines[0], ::testing::StartsWith(path + ": cannot be written back: the string "
                                                       "section at offset 150 lies inside"));
    EXPECT_EQ(lines[1], "1 file: 0 OK, 0 differ, 1 cannot be written back, 0 unreadable");
}

TEST(VerifyCommand, AllFilesReproducedExitsZero) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        TemplateLayout layout = HeroLayout();
        // Gives the three files different contents, with Count at 0, 1 and 2.
        layout.classes[0].properties[0].value = I32(i);
        std::string name = "t";
        name += std::to_string(i);
        name += ".tple";
        WriteTemplate(dir, name, layout);
    }
    const RunResult run = RunTple({"verify", dir.path().string()});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Lines(run.out).back(),
              "3 files: 3 OK, 0 differ, 0 cannot be written back, 0 unreadable");
}

TEST(VerifyCommand, DamagedAndMissingFilesAreReportedAndTheRunGoesOn) {
    TempDir dir;
    TemplateLayout damaged = HeroLayout();
    // Claims 2^30 bytes for one value, over a billion and far more than the file holds, so the
    // reader has to refuse the size instead of following it.
    damaged.classes[0].properties[2].sizeField = 1 << 30;
    const std::string bad = WriteTemplate(dir, "bad.tple", damaged);
    const std::string good = WriteTemplate(dir, "good.tple", HeroLayout());
    const std::string missing = (dir / "missing.tple").string();

    // The good file comes last: its OK shows that neither failure before it ended the run.
    const RunResult run = RunTple({"verify", bad, missing, good});

    EXPECT_EQ(run.status, 1);
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_THAT(lines[0], ::testing::StartsWith(bad + ": Damaged template: "));
    EXPECT_THAT(lines[1], ::testing::StartsWith(missing + ": "));
    EXPECT_EQ(lines[1], missing + ": Cannot open file: No such file or directory");
    EXPECT_EQ(lines[2], good + ": OK");
    // A damaged file and one that cannot be opened fall under the same count.
    EXPECT_EQ(lines[3], "3 files: 1 OK, 0 differ, 0 cannot be written back, 2 unreadable");
}

// With no files checked there are no failures either; the error status keeps an empty or mistaken
// folder from passing as verified.
TEST(VerifyCommand, FolderWithoutTemplatesIsNotASuccess) {
    TempDir dir;
    WriteFile(dir / "readme.txt", "nothing to check");
    const RunResult run = RunTple({"verify", dir.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("No template files"));
}

#ifndef _WIN32 // pseudo-terminals are POSIX's
TEST(VerifyProgress, ShownOnATerminalOnly) {
    TempDir dir;
    WriteTemplate(dir, "a.tple", HeroLayout());
    WriteTemplate(dir, "b.tple", HeroLayout());

    // Standard error is a terminal in the first run only. Progress goes there, and the equal
    // outputs at the end show that it does not mix into the results.
    RunOptions terminal;
    terminal.stderrTerminal = true;
    const RunResult shown = RunTple({"verify", dir.path().string()}, terminal);
    const RunResult redirected = RunTple({"verify", dir.path().string()});

    EXPECT_EQ(shown.status, 0);
    // Matches the final state only, wherever it stands among the progress written before it.
    EXPECT_THAT(shown.err, HasSubstr("verify: 2 of 2 files"));
    EXPECT_EQ(redirected.status, 0);
    EXPECT_EQ(redirected.err, "");
    EXPECT_EQ(shown.out, redirected.out);
}
#endif

} // namespace
} // namespace brenvik::testing

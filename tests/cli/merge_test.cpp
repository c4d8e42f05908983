// tple merge on its own and as git's merge driver, and tple textconv (and dump) as git's text
// conversion, with real git.

#include "cli_fixtures.h"
#include "object_array_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;

// Spelled-out strings, so that every side has the same table unless a case changes it; the
// last one, string 17, is used by nothing.
TemplateLayout Base() {
    TemplateLayout layout = HeroLayout();
    // The table is gathered from the classes first and "spare" is pushed after it, so the unused
    // string takes the last index and no reference in the layout moves. A case that appends one
    // string therefore finds it at index 18.
    layout.strings = StringTableOf(layout);
    layout.strings.push_back("spare");
    return layout;
}

using Change = std::function<void(TemplateLayout&)>;

// One row of the merge table. ours and theirs each change a fresh Base(). Whether expected holds a
// function decides which half of the test runs, so a row that expects conflicts must pass nullptr
// there. PrintTo lets GoogleTest name the row in a failure instead of printing its raw bytes.
struct MergeCase {
    const char* name;
    Change ours, theirs;
    std::vector<std::string> flags; // --ours, --theirs
    Change expected;                // applied to Base(): the merge; none: conflicts
    std::vector<std::string> stderrLines;
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

class MergeCommand : public ::testing::TestWithParam<MergeCase> {};

// A clean result is compared with a template built from scratch out of Base() and the expected
// change. Whole files are compared, so a wrong size, a string in the wrong order or a reference
// left at its old index fails the test just as a wrong value does.
TEST_P(MergeCommand, TakesOneSidedChangesAndListsConflicts) {
    const MergeCase& c = GetParam();
    TempDir dir;
    TemplateLayout ours = Base(), theirs = Base();
    c.ours(ours);
    c.theirs(theirs);
    const std::string basePath = WriteTemplate(dir, "base.tple", Base());
    const std::string oursPath = WriteTemplate(dir, "ours.tple", ours);
    const std::string theirsPath = WriteTemplate(dir, "theirs.tple", theirs);
    // The output path is ours itself, as in git's driver line, so the old bytes must be read
    // before the run. Afterwards they show that a merge with conflicts left the file alone.
    const Bytes oursBefore = ReadFile(oursPath);
    // The folder is created empty and handed over with --data-dir, so the run finds no data in it.
    std::filesystem::create_directories(dir / "data");

    std::vector<std::string> arguments{
        "--data-dir", (dir / "data").string(), "merge", basePath, oursPath, theirsPath, "-o",
        oursPath};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    const RunResult run = RunTple(arguments);

    // Checked for both outcomes: a conflict settled by --ours or --theirs is still reported on
    // stderr, although the status is then 0.
    EXPECT_EQ(Lines(run.err), c.stderrLines);
    if (c.expected) {
        EXPECT_EQ(run.status, 0);
        TemplateLayout merged = Base();
        c.expected(merged);
        EXPECT_EQ(ReadFile(oursPath), BuildTemplate(merged));
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReadFile(oursPath), oursBefore);
    }
    EXPECT_EQ(run.out, "");
}

// A function that does nothing, which is not the same as an empty one: as an expected change it
// still tests as true and asks for status 0 and the bytes of Base().
const Change None = [](TemplateLayout&) {};
// Count holds 42 in Base(). 50 on one side and 60 on the other give three different values and so
// a conflict, while Gold9 touches another property and merges with either.
const Change Count50 = [](TemplateLayout& t) { t.classes[0].properties[0].value = I32(50); };
const Change Count60 = [](TemplateLayout& t) { t.classes[0].properties[0].value = I32(60); };
const Change Gold9 = [](TemplateLayout& t) { t.classes[0].properties[5].value = U32(9); };
// Six bytes in an int property, so the value changes its length and what follows it in the file
// moves. The merge has to carry the value over as bytes, since it does not read as a plain int.
const Change LongHealth = [](TemplateLayout& t) {
    t.classes[1].properties[0].value = Hex("01 02 03 04 05 06");
};
// The Hero's Title refers to string 0, so this changes what the property shows while its own bytes
// stay the same. Against Rename, the conflict is therefore reported for the string and not for the
// property.
const Change Title = [](TemplateLayout& t) { t.strings[0] = "Lady"; };
const Change Rename = [](TemplateLayout& t) { t.strings[0] = "Lord"; };
const Change AddString = [](TemplateLayout& t) { t.strings.push_back("added"); };
const Change AddOther = [](TemplateLayout& t) { t.strings.push_back("other"); };
// Takes off whatever string is last, so it means "spare" (index 17) only on a table to which
// nothing has been appended.
const Change RemoveSpare = [](TemplateLayout& t) { t.strings.pop_back(); };
// The index is captured by value because the returned function outlives this call. It is stored
// unchecked, so the same side must also have that string: TitleAt(18) goes together with a change
// that appends one.
Change TitleAt(std::uint16_t index) {
    return [=](TemplateLayout& t) { t.classes[0].properties[2].value = U16(index); };
}
const Change Guid = [](TemplateLayout& t) { t.guid2 = SampleGuid(); };
// Runs a and then b on the same layout, and keeps copies of both so that calls can be nested. The
// order counts where both append: Both(AddString, AddOther) puts "added" at 18 and "other" at 19,
// which is the order the merge must produce, ours before theirs.
const Change Both(const Change& a, const Change& b) {
    return [a, b](TemplateLayout& t) { a(t), b(t); };
}
// Used bare in the table below and after a path in the --path and git tests, so a change of the
// message's wording must be made here for all of them.
const char* CountConflict =
    "conflict: class 0 \"Hero\", property 0 \"Count\" (int): base 42, ours 50, theirs 60";

// Strings are merged by text, not by number. When both sides append, each has its own string 18:
// ours stays at 18 and theirs moves to 19. If both Titles hold 18, the equal numbers still mean
// "added" and "other", which is a conflict, and --theirs must write 19. The flags settle just the
// conflicting value: Gold9, changed by ours alone, survives under --theirs too.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCommand,
    ::testing::Values(
        MergeCase{"NothingChanged", None, None, {}, None, {}},
        MergeCase{"DifferentPropertiesMergeCleanly", Count50, Gold9, {}, Both(Count50, Gold9), {}},
        MergeCase{"ValuesChangingLength", LongHealth, Count50, {}, Both(LongHealth, Count50), {}},
        MergeCase{"SameChangeOnBothSidesIsNoConflict", Count50, Count50, {}, Count50, {}},
        MergeCase{"StringsAndHeaderReferences",
                  Both(Title, AddString),
                  Guid,
                  {},
                  Both(Both(Title, AddString), Guid),
                  {}},
        MergeCase{"SameValueChangedDifferently",
                  Both(Count50, Gold9),
                  Count60,
                  {},
                  nullptr,
                  {CountConflict, "1 conflict; nothing was written"}},
        MergeCase{"EveryConflictIsListed",
                  Both(Count50, Title),
                  Both(Count60, Rename),
                  {},
                  nullptr,
                  {"conflict: class 0 \"Hero\", property 0 \"Count\" (int): base 42, ours 50, "
                   "theirs 60",
                   "conflict: string 0: base \"Sir \\t\\\\ caf\xC3\xA9\", ours \"Lady\", theirs "
                   "\"Lord\"",
                   "2 conflicts; nothing was written"}},
        MergeCase{"OursSettlesConflicts",
                  Both(Count50, Gold9),
                  Count60,
                  {"--ours"},
                  Both(Count50, Gold9),
                  {"conflict, took ours: class 0 \"Hero\", property 0 \"Count\" (int): base 42, "
                   "ours 50, theirs 60"}},
        MergeCase{"TheirsSettlesConflicts",
                  Both(Count50, Gold9),
                  Count60,
                  {"--theirs"},
                  Both(Count60, Gold9),
                  {"conflict, took theirs: class 0 \"Hero\", property 0 \"Count\" (int): base "
                   "42, ours 50, theirs 60"}},
        // Both appended a string at 18: each keeps its text, the reference goes with it.
        MergeCase{"StringsAppendedOnBothSidesAreAllAppended",
                  Both(AddString, TitleAt(18)),
                  Both(AddOther, Gold9),
                  {},
                  Both(Both(AddString, AddOther), Both(TitleAt(18), Gold9)),
                  {}},
        MergeCase{"AReferenceSettledTowardTheirsKeepsTheirText",
                  Both(AddString, TitleAt(18)),
                  Both(AddOther, TitleAt(18)),
                  {"--theirs"},
                  Both(Both(AddString, AddOther), TitleAt(19)),
                  {"conflict, took theirs: class 0 \"Hero\", property 2 \"Title\" (bCString): "
                   "base Sir \\t\\\\ caf\xC3\xA9, ours added, theirs other"}},
        MergeCase{"AStringRemovedThatTheOtherSideUsesIsAConflict",
                  RemoveSpare,
                  TitleAt(17),
                  {},
                  nullptr,
                  {"conflict: string 17 \"spare\": removed by ours, but the merge still uses it "
                   "(class 0 \"Hero\", property 2 \"Title\")",
                   "1 conflict; nothing was written"}},
        MergeCase{"StructureChangedIsRefused",
                  [](TemplateLayout& t) { t.classes[0].properties.pop_back(); },
                  Gold9,
                  {},
                  nullptr,
                  {"Cannot merge: ours differs from the base in structure (class 0 has another "
                   "number of properties (6 and 5)); merge takes header references, strings "
                   "and values only"}},
        MergeCase{"OpaqueDataChangedIsRefused",
                  None,
                  [](TemplateLayout& t) { t.classes[2].tail = "x"; },
                  {},
                  nullptr,
                  {"Cannot merge: theirs differs from the base in structure (the opaque data "
                   "differs in the tail of class 2); merge takes header references, strings "
                   "and values only"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Status 2 marks a wrong command line, unlike the 1 of a merge that stopped. The test creates no
// files under these names, so the arguments have to be judged before a missing file can matter.
TEST(MergeCommandUsage, OutputIsRequiredAndOursExcludesTheirs) {
    for (const auto& arguments :
         {std::vector<std::string>{"merge", "a", "b", "c"},
          std::vector<std::string>{"merge", "a", "b", "c", "-o", "d", "--ours", "--theirs"}}) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 2);
    }
}

// One row for a merge that must fail. Its expected lines may write DIR/ for the temporary folder,
// whose real path is known only when the test runs.
struct PathCase {
    const char* name;
    std::function<void(const TempDir&)> prepare; // changes base / ours / theirs .tple
    std::vector<std::string> extra;              // after the usual arguments
    std::vector<std::string> stderrLines;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class MergeMessages : public ::testing::TestWithParam<PathCase> {};

// What git's driver line passes: three temporary files, and the path they stand for.
TEST_P(MergeMessages, NameThePathAndWriteNothing) {
    const PathCase& c = GetParam();
    TempDir dir;
    // ours has Count 50 and theirs equals the base, a merge that would go through. The failure in
    // each row comes from what prepare does to one of the files.
    TemplateLayout ours = Base();
    Count50(ours);
    WriteTemplate(dir, "base.tple", Base());
    const std::string oursPath = WriteTemplate(dir, "ours.tple", ours);
    WriteTemplate(dir, "theirs.tple", Base());
    // Has to follow the three writes, which would otherwise undo it. Reading ours after it keeps
    // the later comparison right even for a row that changes ours.
    c.prepare(dir);
    const Bytes oursBefore = ReadFile(oursPath);
    std::vector<std::string> arguments{"merge",  (dir / "base.tple").string(),
                                       oursPath, (dir / "theirs.tple").string(),
                                       "-o",     oursPath};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    std::vector<std::string> expected;
    // The line is a copy because DIR/ is replaced in place. Joining the folder with an empty name
    // adds the closing separator that the four replaced characters include, so DIR/base.tple
    // becomes the folder's path, a separator and base.tple.
    for (std::string line : c.stderrLines) {
        // DIR/NAME as the system writes the path of NAME in the folder.
        for (std::size_t at; (at = line.find("DIR/")) != std::string::npos;)
            line.replace(at, 4, (dir.path() / "").make_preferred().string());
        expected.push_back(line);
    }

    const RunResult run = RunTple(arguments);

    // Status 1 also where the base is gone or a side is no template. To git, a small nonzero
    // status of a merge driver means a conflict in that path, so the file is left for the user to
    // settle.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), expected);
    EXPECT_EQ(ReadFile(oursPath), oursBefore);
}

// No file of this name is created: the path serves the messages alone, in place of the names of
// the files that are really read.
const std::vector<std::string> PathW = {"--path", "maps/w.tple"};

// git hands a driver an empty base when both sides added the file, so with --path an empty or a
// removed base is told as two additions. Without --path the message names the base file and says
// just that it is empty or missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeMessages,
    ::testing::Values(
        PathCase{"EmptyBaseIsTwoAdditions",
                 [](const TempDir& d) { WriteFile(d / "base.tple", ""); },
                 PathW,
                 {"maps/w.tple: both sides added this template; there is no common base to "
                  "merge from",
                  "maps/w.tple: nothing was written"}},
        PathCase{"EmptyBaseWithoutPath",
                 [](const TempDir& d) { WriteFile(d / "base.tple", ""); },
                 {},
                 {"DIR/base.tple: the base is empty or missing; there is no common base to "
                  "merge from",
                  "nothing was written"}},
        PathCase{"MissingBase",
                 [](const TempDir& d) { std::filesystem::remove(d / "base.tple"); },
                 PathW,
                 {"maps/w.tple: both sides added this template; there is no common base to "
                  "merge from",
                  "maps/w.tple: nothing was written"}},
        PathCase{"ForeignSideIsNamedByPathAndSide",
                 [](const TempDir& d) { WriteFile(d / "theirs.tple", "<<<<<<< not ours\n"); },
                 PathW,
                 {"maps/w.tple (theirs): Not Duzov File!", "maps/w.tple: nothing was written"}},
        PathCase{"ConflictsNameThePath",
                 [](const TempDir& d) {
                     // Count 60 replaces the harmless theirs.tple, against 50 in ours and 42 in
                     // the base. That gives exactly the line in CountConflict, here with the path
                     // in front.
                     TemplateLayout theirs = Base();
                     Count60(theirs);
                     WriteFile(d / "theirs.tple", BuildTemplate(theirs));
                 },
                 PathW,
                 {std::string("maps/w.tple: ") + CountConflict,
                  "maps/w.tple: 1 conflict; nothing was written"}},
        PathCase{"StructureRefusalNamesThePath",
                 [](const TempDir& d) {
                     // A tail is neither a value nor a string nor a header reference, so the merge
                     // refuses it even though theirs alone has changed it.
                     TemplateLayout theirs = Base();
                     theirs.classes[2].tail = "x";
                     WriteFile(d / "theirs.tple", BuildTemplate(theirs));
                 },
                 PathW,
                 {"maps/w.tple: Cannot merge: theirs differs from the base in structure (the "
                  "opaque data differs in the tail of class 2); merge takes header references, "
                  "strings and values only",
                  "maps/w.tple: nothing was written"}}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32 // real git runs in the Linux test run
// git, run in a repository of its own with no system or user configuration.
class GitRepository {
public:
    // Searches the folders in PATH from left to right and keeps the first that holds git. git_
    // stays empty if none does, which Found() reports and the fixtures assert before anything
    // else.
    GitRepository() {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "git")) {
                git_ = std::filesystem::path(folder) / "git";
                break;
            }
        // Run() uses root() as the working directory, so the folder must exist before the first
        // git command. init comes next because the config calls write into the repository's own
        // configuration.
        std::filesystem::create_directories(root());
        Run({"init", "-q"});
        // Commits need a name and an address, and Run() keeps the user's own settings out, so the
        // repository carries its own.
        Run({"config", "user.name", "Test"});
        Run({"config", "user.email", "test@example.invalid"});
        // git replaces %O, %A and %B with temporary files holding the base, ours and theirs, and
        // %P with the path in the repository. It takes the result from %A, hence the -o %A.
        Run({"config", "merge.tple.driver",
             TplePath().string() + " merge %O %A %B -o %A --path %P"});
        Run({"config", "diff.tple.textconv", TplePath().string() + " textconv"});
        // Without these attributes git would use neither of the two settings above for a template.
        // The file is written before the first commit, so add -A takes it in and both branches
        // have it.
        WriteFile(root() / ".gitattributes", "*.tple merge=tple diff=tple\n");
    }

    [[nodiscard]] bool Found() const { return !git_.empty(); }
    [[nodiscard]] std::filesystem::path root() const { return dir_ / "repo"; }

    // RunTple starts whatever options.executable names, here git, so git's status and output come
    // back in the same RunResult as those of tple.
    RunResult Run(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.executable = git_;
        options.workingDirectory = root();
        // Keeps the machine's settings from changing the results. The global configuration is a
        // path beside the repository that nothing here creates, so it adds no settings; prompts
        // are off and the pager is cat, so no command waits for a user.
        options.environment = {"GIT_CONFIG_NOSYSTEM=1",
                               "GIT_CONFIG_GLOBAL=" + (dir_ / "no-global").string(),
                               "GIT_TERMINAL_PROMPT=0", "GIT_PAGER=cat", "PAGER=cat"};
        return RunTple(arguments, options);
    }
    // An ASSERT that fails here ends Commit, not the test that called it: the failure is recorded
    // and the caller runs on.
    void Commit(const std::string& message) {
        ASSERT_EQ(Run({"add", "-A"}).status, 0);
        // git commit fails when nothing has changed, so each call needs a real difference from the
        // commit before it.
        const RunResult run = Run({"commit", "-q", "-m", message});
        ASSERT_EQ(run.status, 0) << run.err;
    }

private:
    TempDir dir_;
    std::filesystem::path git_;
};

class GitTest : public ::testing::Test {
protected:
    // theirs branches off right after the first commit while HEAD stays where it was, so this
    // commit is the common base of the merges in the tests.
    void SetUp() override {
        ASSERT_TRUE(repo.Found()) << "git is one of the packages scripts/deps.sh installs";
        WriteFile(file(), BuildTemplate(Base()));
        repo.Commit("base");
        ASSERT_EQ(repo.Run({"branch", "theirs"}).status, 0);
    }
    [[nodiscard]] std::filesystem::path file() const { return repo.root() / "hero.tple"; }
    // The layout starts from Base(), not from the file on the branch, so a second call for the
    // same branch would drop the first change. The branch stays checked out afterwards.
    void ChangeOnBranch(const std::string& branch, const Change& change) {
        ASSERT_EQ(repo.Run({"checkout", "-q", branch}).status, 0);
        TemplateLayout layout = Base();
        change(layout);
        WriteFile(file(), BuildTemplate(layout));
        repo.Commit("change on " + branch);
    }
    // init names the first branch after git's default, so the name is asked for rather than
    // assumed. HEAD must still be on that branch, so call this before ChangeOnBranch switches to
    // theirs.
    [[nodiscard]] std::string MainBranch() {
        const RunResult run = repo.Run({"symbolic-ref", "--short", "HEAD"});
        return run.out.substr(0, run.out.find('\n'));
    }

    GitRepository repo;
};

// Both branches have a commit of their own that changes hero.tple, so git cannot fast-forward and
// has to call the driver. Changing theirs first leaves the main branch checked out, which makes it
// ours in the merge.
TEST_F(GitTest, MergeDriverMergesChangesOfDifferentPropertiesCleanly) {
    const std::string main = MainBranch();
    ChangeOnBranch("theirs", Gold9);
    ChangeOnBranch(main, Count50);

    // --no-edit takes the prepared message, so no editor is opened for the merge commit.
    const RunResult merge = repo.Run({"merge", "--no-edit", "theirs"});

    ASSERT_EQ(merge.status, 0) << merge.out << merge.err;
    TemplateLayout expected = Base();
    Both(Count50, Gold9)(expected);
    EXPECT_EQ(ReadFile(file()), BuildTemplate(expected));
    // Empty output means that the merge was committed and left nothing modified or unmerged
    // behind.
    EXPECT_EQ(repo.Run({"status", "--porcelain"}).out, "");
}

TEST_F(GitTest, MergeDriverStopsAtAConflictLeavingTheFileAsItWas) {
    const std::string main = MainBranch();
    ChangeOnBranch("theirs", Count60);
    ChangeOnBranch(main, Count50);
    // Read while the main branch is checked out and before the merge, so this is the ours side
    // that must come back unchanged.
    const Bytes ours = ReadFile(file());

    const RunResult merge = repo.Run({"merge", "--no-edit", "theirs"});

    EXPECT_NE(merge.status, 0);
    EXPECT_THAT(merge.out + merge.err, HasSubstr("CONFLICT"));
    // Named by the path in the repository, not by git's temporary files.
    EXPECT_THAT(merge.out + merge.err, HasSubstr(std::string("hero.tple: ") + CountConflict));
    EXPECT_THAT(merge.out + merge.err, HasSubstr("hero.tple: 1 conflict; nothing was written"));
    EXPECT_THAT(merge.out + merge.err, ::testing::Not(HasSubstr(".merge_file")));
    // The driver left %A as it was and git takes that as the content of the file, so there are no
    // conflict markers in the template, and the path is merely marked unmerged.
    EXPECT_EQ(ReadFile(file()), ours);
    EXPECT_THAT(repo.Run({"status", "--porcelain"}).out, HasSubstr("UU hero.tple"));
}

// The change is left uncommitted, so a plain git diff shows it. The -c setting replaces the
// textconv command from the configuration by dump for this one call.
TEST_F(GitTest, DumpAsTextConversionShowsAChangedValueAsItsGridLine) {
    TemplateLayout layout = Base();
    Count50(layout);
    WriteFile(file(), BuildTemplate(layout));

    const RunResult diff =
        repo.Run({"-c", "diff.tple.textconv=" + TplePath().string() + " dump", "diff"});

    ASSERT_EQ(diff.status, 0) << diff.err;
    // The file already holds 50 here, but just the key of the row is taken from it, and that key
    // must stand on both the old and the new line.
    const TemplateDocument doc = ReadBack(file().string());
    const std::string key = ExpectedKey(doc, doc.ClassProperties.Item(0, 0));
    // One search text for both lines, so they must follow each other directly, the old value 42
    // before the new one 50.
    EXPECT_THAT(diff.out, HasSubstr("\n-" + key + "\t42\n+" + key + "\t50\n"));
    EXPECT_THAT(diff.out, ::testing::Not(HasSubstr("Binary files")));
}

// w.tple is missing from the first commit, so the two branches add it independently and git has no
// common version to pass. The driver gets an empty base, the case that MergeMessages builds by
// hand.
TEST_F(GitTest, MergeDriverRefusesTwoAddedVersionsNamingThePath) {
    const std::string main = MainBranch();
    const std::filesystem::path added = repo.root() / "w.tple";
    ASSERT_EQ(repo.Run({"checkout", "-q", "theirs"}).status, 0);
    TemplateLayout theirs = Base();
    Count60(theirs);
    WriteFile(added, BuildTemplate(theirs));
    repo.Commit("add w on theirs");
    // Going back removes w.tple from the working folder, as the main branch does not track it. The
    // write below therefore adds a new file instead of changing the one from theirs.
    ASSERT_EQ(repo.Run({"checkout", "-q", main}).status, 0);
    TemplateLayout ours = Base();
    Count50(ours);
    WriteFile(added, BuildTemplate(ours));
    repo.Commit("add w on main");

    const RunResult merge = repo.Run({"merge", "--no-edit", "theirs"});

    EXPECT_NE(merge.status, 0);
    const std::string said = merge.out + merge.err;
    EXPECT_THAT(said, HasSubstr("w.tple: both sides added this template; there is no common base "
                                "to merge from"));
    // An empty base must be noticed before it is read as a template, since reading it would end in
    // this message about a foreign file.
    EXPECT_THAT(said, ::testing::Not(HasSubstr("Not Duzov File!")));
    EXPECT_EQ(ReadFile(added), BuildTemplate(ours));
    EXPECT_THAT(repo.Run({"status", "--porcelain"}).out, HasSubstr("AA w.tple"));
}

// The lines of a diff that say what changed: those starting with one "-" or "+".
std::vector<std::string> ChangedLines(const std::string& diff) {
    // Drops the file headers and keeps the content: "--- a/hero.tple" is left out, "-Hero#1 /
    // Count: int = 42" stays. This relies on no template line starting with two dashes or plus
    // signs of its own.
    std::vector<std::string> changed;
    for (const std::string& line : Lines(diff))
        if ((line.starts_with('-') && !line.starts_with("---")) ||
            (line.starts_with('+') && !line.starts_with("+++")))
            changed.push_back(line);
    return changed;
}

TEST_F(GitTest, TextconvShowsExactlyTheChangedLinesOfEachCommit) {
    struct Step {
        const char* what;
        Change change; // applied on top of the steps before
        std::vector<std::string> lines;
    };
    // The lines of a step are in the order of the diff from top to bottom, which is why the
    // changed value stands before the changed string.
    const std::vector<Step> steps = {
        {"one value", Count50, {"-Hero#1 / Count: int = 42", "+Hero#1 / Count: int = 50"}},
        // The string shows in the table and in the value that refers to it.
        {"one string",
         Title,
         {"-Hero#1 / Title: bCString = Sir \\t\\\\ caf\xC3\xA9", "+Hero#1 / Title: bCString = Lady",
          "-string 0: Sir \\t\\\\ caf\xC3\xA9", "+string 0: Lady"}},
        {"a header reference",
         Guid,
         {"-GUID2: {00000000-0000-0000-0000-000000000000}:0",
          "+GUID2: {03020100-0504-0706-0809-0A0B0C0D0E0F}:2A"}},
        // A bool stored as 02 reads "true" like 01: its bytes show.
        {"a hidden byte",
         [](TemplateLayout& t) { t.classes[0].properties[3].value = U8(2); },
         {"-Hero#1 / Alive: bool = true", "+Hero#1 / Alive: bool = true <02>"}},
    };
    // Declared outside the loop so that the changes add up: each commit differs from the one
    // before by a single step, and its diff shows that step alone.
    TemplateLayout layout = Base();
    for (const Step& step : steps) {
        step.change(layout);
        WriteFile(file(), BuildTemplate(layout));
        repo.Commit(step.what);
    }

    // Walks from the newest commit back. With four steps, back 0 is HEAD and the last step, and
    // back 3 is HEAD~3 and the first step; the base commit at HEAD~4 is not looked at.
    for (std::size_t back = 0; back < steps.size(); ++back) {
        const Step& step = steps[steps.size() - 1 - back];
        const RunResult show =
            repo.Run({"log", "-p", "-1", "--format=%s", "HEAD~" + std::to_string(back)});
        ASSERT_EQ(show.status, 0) << show.err;
        EXPECT_THAT(show.out, HasSubstr(step.what));
        // Equality and not a search, so one extra changed line anywhere in the conversion fails
        // the step.
        EXPECT_EQ(ChangedLines(show.out), step.lines) << step.what;
    }
}

// git gives up on the whole log when a text conversion fails, so textconv has to succeed and put
// its complaint into the text instead. A damaged template and a file that is none are tried, with
// a good one after them.
TEST_F(GitTest, ADamagedTemplateInHistoryDoesNotStopGitLog) {
    Bytes damaged = BuildTemplate(Base());
    // XOR with a nonzero mask is sure to change the byte, whatever it was. The start of the file
    // stays whole, so it is still taken for a template, and the read stops later.
    damaged[204 + 4 + 1] ^= 0x7F; // the first class's block size
    WriteFile(file(), damaged);
    repo.Commit("damaged");
    WriteFile(file(), "not a template at all\n");
    repo.Commit("foreign");
    TemplateLayout repaired = Base();
    Count50(repaired);
    WriteFile(file(), BuildTemplate(repaired));
    repo.Commit("repaired");

    const RunResult log = repo.Run({"log", "-p"});

    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_THAT(log.out, HasSubstr("+note: the read stopped"));
    EXPECT_THAT(log.out, HasSubstr("+note: not a template: Not Duzov File!"));
    EXPECT_THAT(log.out, HasSubstr("+Hero#1 / Count: int = 50"));
    EXPECT_THAT(log.out, HasSubstr("base")); // the log went through to the first commit
}

// A shop whose Stock array has two elements of an Amount, a Price and an ItemName; change
// edits the array before it is built.
TemplateLayout ShopLayout(const std::function<void(ObjectArrayLayout&)>& change = {}) {
    // The numbers given to ElementProperty below are positions in this list, name first and type
    // second: 3 and 4 are Amount and int. The values 9 and 10 refer to the two items, so a string
    // inserted earlier would shift them all.
    TemplateLayout layout;
    layout.strings = {"Shop",          "Stock",       "bTObjArray<class gCStock>",
                      "Amount",        "int",         "Price",
                      "float",         "ItemName",    "bCString",
                      "Copper Kettle", "Dragon Scale"};
    const Bytes header = Hex("C9 00 53 54 4B 31 C9 00");
    ObjectArrayLayout stock;
    stock.elements = {
        Element(header, {ElementProperty(3, 4, I32(2)), ElementProperty(5, 6, F32(0.5f)),
                         ElementProperty(7, 8, U16(9))}),
        Element(header, {ElementProperty(3, 4, I32(1)), ElementProperty(5, 6, F32(0.75f)),
                         ElementProperty(7, 8, U16(10))})};
    // Has to come before BuildObjectArray, which turns the elements into the bytes of one property
    // value; from then on there are no separate elements to edit.
    if (change) change(stock);
    layout.classes = {ClassLayout{
        .name = "Shop",
        .properties = {
            {.name = "Stock", .type = layout.strings[2], .value = BuildObjectArray(stock)}}}};
    return layout;
}

// Both positions count from 0, so SetElement(1, 1, F32(2.5f)) sets the Price of the second
// element. The arguments are captured by value because the function runs after this call has
// returned.
std::function<void(ObjectArrayLayout&)> SetElement(std::size_t element, std::size_t property,
                                                   Bytes value) {
    return [=](ObjectArrayLayout& stock) {
        stock.elements[element].properties[property].value = value;
    };
}

class GitArrayTest : public ::testing::Test {
protected:
    // The same start as in GitTest: one commit and the branch theirs on it. The name of the first
    // branch is kept in main now, while HEAD is still on it.
    void SetUp() override {
        ASSERT_TRUE(repo.Found()) << "git is one of the packages scripts/deps.sh installs";
        WriteFile(file(), BuildTemplate(ShopLayout()));
        repo.Commit("base");
        ASSERT_EQ(repo.Run({"branch", "theirs"}).status, 0);
        const RunResult head = repo.Run({"symbolic-ref", "--short", "HEAD"});
        main = head.out.substr(0, head.out.find('\n'));
    }
    [[nodiscard]] std::filesystem::path file() const { return repo.root() / "shop.tple"; }
    // Builds the shop anew from its original elements plus this change, so a branch holds the
    // change of the last call and none from before.
    void ChangeOnBranch(const std::string& branch,
                        const std::function<void(ObjectArrayLayout&)>& change) {
        ASSERT_EQ(repo.Run({"checkout", "-q", branch}).status, 0);
        WriteFile(file(), BuildTemplate(ShopLayout(change)));
        repo.Commit("change on " + branch);
    }

    GitRepository repo;
    std::string main;
};

// Both changes lie in the bytes of one property, Stock. Comparing whole values would find a
// conflict, so the merge has to look into the array and take Amount from ours and Price from
// theirs.
TEST_F(GitArrayTest, BranchesChangingDifferentElementsOfAnArrayMergeCleanly) {
    ChangeOnBranch("theirs", SetElement(1, 1, F32(2.5f)));
    ChangeOnBranch(main, SetElement(0, 0, I32(5)));

    const RunResult merge = repo.Run({"merge", "--no-edit", "theirs"});

    ASSERT_EQ(merge.status, 0) << merge.out << merge.err;
    EXPECT_EQ(ReadFile(file()), BuildTemplate(ShopLayout([](ObjectArrayLayout& stock) {
                  SetElement(0, 0, I32(5))(stock);
                  SetElement(1, 1, F32(2.5f))(stock);
              })));
    EXPECT_EQ(repo.Run({"status", "--porcelain"}).out, "");
}

// The same property of the same element gets 3 in ours and 2.5 in theirs, against 0.75 in the
// base. The message must name the path inside the array, as Stock alone would not tell which of
// the two prices is meant.
TEST_F(GitArrayTest, OneElementPropertyChangedTwoWaysIsAConflictNamingItsPath) {
    ChangeOnBranch("theirs", SetElement(1, 1, F32(2.5f)));
    ChangeOnBranch(main, SetElement(1, 1, F32(3.0f)));
    const Bytes ours = ReadFile(file());

    const RunResult merge = repo.Run({"merge", "--no-edit", "theirs"});

    EXPECT_NE(merge.status, 0);
    EXPECT_THAT(merge.out + merge.err,
                HasSubstr("shop.tple: conflict: class 0 \"Shop\", Stock[1].Price (float): base "
                          "0.75, ours 3, theirs 2.5"));
    EXPECT_EQ(ReadFile(file()), ours);
    EXPECT_THAT(repo.Run({"status", "--porcelain"}).out, HasSubstr("UU shop.tple"));
}

// Amount of the first element goes from 2 to 5. The other five element properties must not show
// up, although they are stored in the same changed value.
TEST_F(GitArrayTest, LogShowsTheElementPropertyThatChanged) {
    ChangeOnBranch(main, SetElement(0, 0, I32(5)));

    const RunResult log = repo.Run({"log", "-p", "-1", "--format=%s"});

    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(ChangedLines(log.out),
              (std::vector<std::string>{"-Shop#1 / Stock[0].Amount: int = 2",
                                        "+Shop#1 / Stock[0].Amount: int = 5"}));
}
#endif

} // namespace
} // namespace brenvik::testing

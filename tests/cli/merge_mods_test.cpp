// tple merge-mods on templates and on folders of mods, as a real process on real files.

#include "cli_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace brenvik::testing {
namespace {

using namespace fixtures;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

using Change = std::function<void(TemplateLayout&)>;

// Hero's Count, Speed and Gold, and a string appended and named by Title.
const Change Nothing = [](TemplateLayout&) {};
// Sets property 0 of class 0, an int. The lambda holds its own copy of n, so the returned Change
// can be stored in a case table and run later, more than once.
Change Count(std::int32_t n) {
    return [n](TemplateLayout& t) { t.classes[0].properties[0].value = I32(n); };
}
const Change Speed3 = [](TemplateLayout& t) { t.classes[0].properties[1].value = F32(3.0f); };
const Change Gold9 = [](TemplateLayout& t) { t.classes[0].properties[5].value = U32(9); };
// Gives property 2 of class 0 a new text. The table is filled before the text is appended, so the
// text lands at the end and its index is size() - 1: after a table of 5 strings it gets index 5.
// The index is stored in 16 bits, which limits how long the table may grow.
Change TitleNamed(std::string text) {
    return [text](TemplateLayout& t) {
        t.strings = StringTableOf(t);
        t.strings.push_back(text);
        t.classes[0].properties[2].value = U16(static_cast<std::uint16_t>(t.strings.size() - 1));
    };
}
// Changes the structure instead of a value: the class count goes from 3 to 4. The new class goes
// last, so class 0 keeps the index that the other changes rely on.
const Change ExtraClass = [](TemplateLayout& t) {
    t.classes.push_back(ClassLayout{.name = "Extra"});
};
// Runs a, then b, so where both set the same property b wins. The lambda copies both functions
// because the parameters are gone when it is called.
Change Both(Change a, Change b) {
    return [=](TemplateLayout& t) { a(t), b(t); };
}
// Builds a fresh layout on each call, so changes never leak between files. The string table is
// filled in even for Nothing: the original, the mods and the expected result all start from the
// same table, and a byte comparison then shows just the change.
TemplateLayout Changed(const Change& change) {
    TemplateLayout layout = HeroLayout();
    layout.strings = StringTableOf(layout);
    change(layout);
    return layout;
}

struct TemplateCase {
    const char* name;
    std::vector<Change> mods; // a.tple, b.tple, c.tple
    std::vector<std::string> flags;
    // An empty function, written as nullptr in the cases, means that the merge must fail. Nothing
    // is not empty: it would ask for an output with the values of the original.
    Change expected; // none: nothing is written
    // Compared with the whole of stderr, line by line, so an empty list demands a silent run.
    std::vector<std::string> stderrLines;
    // GoogleTest finds this by argument-dependent lookup and prints the case name for a failing
    // parameter instead of a dump of its bytes.
    friend void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }
};

class MergeModsCommand : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(MergeModsCommand, MergesTheModsInLoadOrder) {
    const TemplateCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> arguments{"merge-mods",
                                       WriteTemplate(dir, "original.tple", Changed(Nothing))};
    // The position in the list gives the file name: index 0 becomes a.tple, index 2 becomes
    // c.tple. The order of the arguments is the load order that "first" and "last" refer to.
    for (std::size_t m = 0; m < c.mods.size(); ++m)
        arguments.push_back(WriteTemplate(dir, std::string(1, static_cast<char>('a' + m)) + ".tple",
                                          Changed(c.mods[m])));
    // This full path is kept for the checks below, since the test process does not run in the
    // temporary folder; the copy in the arguments is shortened.
    const std::string out = (dir / "out.tple").string();
    arguments.insert(arguments.end(), {"-o", out});
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    RunOptions options;
    options.workingDirectory = dir.path();
    // Paths in the temporary folder are cut to their file names, which still resolve because the
    // command runs there. Messages can then be compared with fixed text such as "original.tple:
    // conflict". Flags do not begin with the folder's path and stay as they are.
    for (std::string& argument : arguments)
        if (argument.starts_with(dir.path().string()))
            argument = fs::path(argument).filename().string();
    const RunResult run = RunTple(arguments, options);

    EXPECT_EQ(Lines(run.err), c.stderrLines);
    if (c.expected) {
        EXPECT_EQ(run.status, 0);
        // The whole file is compared, so the merge must produce the same bytes as a template built
        // directly with the combined changes, string table included.
        EXPECT_EQ(ReadFile(out), BuildTemplate(Changed(c.expected)));
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists(out));
    }
}

// Shared by the cases that load Count(50), Gold9 and Count(60). b.tple is not named because it
// leaves Count at 42; a conflict lists just the mods that changed the value.
const char* CountConflict = "original.tple: conflict: class 0 \"Hero\", property 0 \"Count\" "
                            "(int): original 42, a.tple 50, c.tple 60";

// Conflicts are settled per property: with "last", Count becomes 60 from c.tple while Gold 9 from
// b.tple is kept. Equal changes are no conflict, and "Lady" added by two mods ends up in the table
// once. A mod equal to the original does not count as a change, so ExtraClass beside Nothing is
// taken whole, but ExtraClass beside Count(50) is a conflict.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeModsCommand,
    ::testing::Values(
        TemplateCase{"DisjointChanges",
                     {Count(50), Speed3, Gold9},
                     {},
                     Both(Count(50), Both(Speed3, Gold9)),
                     {}},
        TemplateCase{"TheSameChangeAgrees", {Count(50), Count(50)}, {}, Count(50), {}},
        TemplateCase{"AConflictStopsTheMerge",
                     {Count(50), Gold9, Count(60)},
                     {},
                     nullptr,
                     {CountConflict, "1 conflict; nothing was written"}},
        TemplateCase{"LastTakesTheModLoadedLast",
                     {Count(50), Gold9, Count(60)},
                     {"--conflicts", "last"},
                     Both(Count(60), Gold9),
                     {std::string(CountConflict) + "; took c.tple (--conflicts last)"}},
        TemplateCase{"FirstTakesTheModLoadedFirst",
                     {Count(50), Gold9, Count(60)},
                     {"--conflicts", "first"},
                     Both(Count(50), Gold9),
                     {std::string(CountConflict) + "; took a.tple (--conflicts first)"}},
        TemplateCase{"StringsAddedOncePerText",
                     {TitleNamed("Lady"), Count(50), TitleNamed("Lady")},
                     {},
                     Both(TitleNamed("Lady"), Count(50)),
                     {}},
        TemplateCase{
            "AModOfAnotherStructureAloneIsTakenWhole", {Nothing, ExtraClass}, {}, ExtraClass, {}},
        TemplateCase{"AnotherStructureBesideOtherChangesConflicts",
                     {ExtraClass, Count(50)},
                     {},
                     nullptr,
                     {"original.tple: conflict: the classes: original 3 classes, a.tple differs in "
                      "structure: the number of classes differs (3 and 4), b.tple changes values "
                      "only; a.tple differs from the original in structure and b.tple changes this "
                      "template too, so it is taken whole from one mod or not at all",
                      "1 conflict; nothing was written"}}));

TEST(MergeModsReport, JsonLinesNameEveryConflictAndTheTemplate) {
    TempDir dir;
    const std::string original = WriteTemplate(dir, "original.tple", Changed(Nothing));
    const std::string a = WriteTemplate(dir, "a.tple", Changed(Count(50)));
    const std::string b = WriteTemplate(dir, "b.tple", Changed(Both(Count(60), Gold9)));
    const std::string report = (dir / "report.jsonl").string();
    // The paths are passed in full here, without a working directory, because the report is
    // expected to repeat them exactly as given.
    const RunResult run = RunTple({"merge-mods", original, a, b, "-o", (dir / "out.tple").string(),
                                   "--conflicts", "last", "--report", report});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(std::string(ReadFile(report)));
    // One line for the Count conflict and one for the template. Gold, changed by b alone, adds no
    // line. The size is asserted because lines[0] and lines[1] are read below.
    ASSERT_EQ(lines.size(), 2u);
    const nlohmann::json conflict = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(conflict["kind"], "conflict");
    EXPECT_EQ(conflict["template"], original);
    EXPECT_EQ(conflict["path"], "class 0 \"Hero\", property 0 \"Count\"");
    EXPECT_EQ(conflict["type"], "int");
    // Values are reported as text, so this is the string "42" and not a number.
    EXPECT_EQ(conflict["original"], "42");
    EXPECT_EQ(conflict["mods"], nlohmann::json::array({{{"mod", a}, {"value", "50"}},
                                                       {{"mod", b}, {"value", "60"}}}));
    EXPECT_EQ(conflict["outcome"], "settled");
    EXPECT_EQ(conflict["took"], b);
    const nlohmann::json templ = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(templ["kind"], "template");
    // Both mods are listed although the settled Count and the Gold both come from b: a mod that
    // changed the template counts even when its value lost.
    EXPECT_EQ(templ["from"], nlohmann::json::array({a, b}));
    EXPECT_EQ(templ["outcome"], "merged");
}

TEST(MergeModsUsage, AnOutputThatIsAnInputIsRefused) {
    TempDir dir;
    const std::string original = WriteTemplate(dir, "original.tple", Changed(Nothing));
    const std::string a = WriteTemplate(dir, "a.tple", Changed(Count(50)));
    // Read before the run to show that the refusal comes before the input is overwritten. Wrong
    // usage exits with 2, a conflict with 1.
    const Bytes before = ReadFile(a);
    const RunResult run = RunTple({"merge-mods", original, a, "-o", a});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("is the same file as the input"));
    EXPECT_EQ(ReadFile(a), before);
}

// --- Folders ---

void Put(const fs::path& path, const Bytes& bytes) {
    // Folders that already exist are accepted, so several files can be put below the same parent.
    fs::create_directories(path.parent_path());
    WriteFile(path, bytes);
}

// Everything below a folder, as "path: bytes" lines in the order of the paths.
std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> files;
    // Links to folders are not followed, so a linked folder's files are not listed twice. The
    // number after each path is the file's size: "from a" in modA gives "modA/notes.txt: 6".
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(folder).generic_string() + ": " +
                            std::to_string(fs::file_size(entry.path())));
    // Directory iteration has no fixed order; without sorting, two listings of the same folder
    // could compare unequal.
    std::sort(files.begin(), files.end());
    return files;
}

// Nothing but the inputs is left beside them.
std::vector<std::string> Entries(const fs::path& folder) {
    // Looks at one level and includes folders, so an output or working folder left beside the
    // inputs shows up as an extra name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An original and three mods that merge without conflict as they stand; tests add or replace files
// before calling Run. Hero.tple is spelled differently in each mod, and each changes another
// property of it.
struct ModFolders {
    // Must stay the first member: the paths below are initialized from it, in order of
    // declaration.
    TempDir dir;
    fs::path original = dir / "game", a = dir / "modA", b = dir / "modB", c = dir / "modC";
    ModFolders() {
        Put(original / "Shops" / "Hero.tple", BuildTemplate(Changed(Nothing)));
        Put(original / "Unused.tple", BuildTemplate(Changed(Nothing)));
        Put(a / "shops" / "hero.TPLE", BuildTemplate(Changed(Count(50))));
        Put(b / "SHOPS" / "Hero.tple", BuildTemplate(Changed(Gold9)));
        Put(c / "Shops" / "HERO.tple", BuildTemplate(Changed(Speed3)));
        Put(b / "New.tple", BuildTemplate(Changed(ExtraClass)));
        Put(a / "notes.txt", "from a");
        // The same bytes as modA's notes.txt under another spelling, so the two copies agree.
        Put(c / "Notes.TXT", "from a");
    }
    // Runs inside the temporary folder with relative names, so messages say "modA" and not a full
    // path. The load order is modA, modB, modC, and extra flags follow the output.
    RunResult Run(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{"merge-mods", "game", "modA", "modB",
                                           "modC",       "-o",   "out"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        RunOptions options;
        options.workingDirectory = dir.path();
        return RunTple(arguments, options);
    }
};

TEST(MergeModsFolders, MatchesPathsIgnoringCaseSpellsThemAsTheFirstModAndWritesOnlyWhatModsHave) {
    ModFolders folders;
    const RunResult run = folders.Run();
    ASSERT_EQ(run.status, 0) << run.err;
    // The lines come in path order, and the spelling is that of modA, the first mod to have the
    // file. Unused.tple gets no line because no mod contains it.
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{"New.tple: copied from modB",
                                        "notes.txt: copied from modA and modC",
                                        "shops/hero.TPLE: merged from modA, modB and modC"}));
    EXPECT_EQ(ReadFile(folders.dir / "out" / "shops" / "hero.TPLE"),
              BuildTemplate(Changed(Both(Count(50), Both(Gold9, Speed3)))));
    EXPECT_EQ(ReadFile(folders.dir / "out" / "New.tple"), BuildTemplate(Changed(ExtraClass)));
    EXPECT_EQ(Tree(folders.dir / "out").size(), 3u);
}

TEST(MergeModsFolders, AConflictLeavesNothingOfTheOutputBehind) {
    ModFolders folders;
    // Other spellings of the same files, other bytes. The old spellings go first: on a file
    // system that ignores case, writing the new spelling would open the old file.
    fs::remove(folders.c / "Notes.TXT");
    // As long as "from a", 6 bytes, so the conflict can be found by content but not by size.
    Put(folders.c / "notes.txt", "from c");
    fs::remove_all(folders.b / "SHOPS");
    // This replaces modB's template, so its Gold9 is gone too, and the settled result below holds
    // just Count 60 and Speed 3.
    Put(folders.b / "Shops" / "hero.tple", BuildTemplate(Changed(Count(60))));
    const std::vector<std::string> before = Entries(folders.dir.path());
    const RunResult run = folders.Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("notes.txt: conflict: the file: original (none), modA 6 bytes, "
                                   "modC 6 bytes; the mods' copies differ\n"));
    // modC is not listed, since it changes Speed and leaves Count at 42.
    EXPECT_THAT(run.err, HasSubstr("shops/hero.TPLE: conflict: class 0 \"Hero\", property 0 "
                                   "\"Count\" (int): original 42, modA 50, modB 60\n"));
    // Both conflicts are reported in one run; the first does not hide the second.
    EXPECT_THAT(run.err, HasSubstr("2 conflicts; nothing was written"));
    EXPECT_EQ(Entries(folders.dir.path()), before);

    // The same output name works again because the failed run left no folder behind.
    const RunResult settled = folders.Run({"--conflicts", "last"});
    ASSERT_EQ(settled.status, 0) << settled.err;
    EXPECT_EQ(std::string(ReadFile(folders.dir / "out" / "notes.txt")), "from c");
    EXPECT_EQ(ReadFile(folders.dir / "out" / "shops" / "hero.TPLE"),
              BuildTemplate(Changed(Both(Count(60), Speed3))));
}

TEST(MergeModsFolders, AnUnreadableModTemplateLeavesNothingBehind) {
    ModFolders folders;
    Put(folders.c / "Shops" / "HERO.tple", "GENOMFLE but no template");
    const std::vector<std::string> before = Entries(folders.dir.path());
    const RunResult run = folders.Run();
    EXPECT_EQ(run.status, 1);
    // Built through fs::path so that the separators match those of the platform.
    EXPECT_THAT(run.err, HasSubstr((fs::path("modC") / "Shops" / "HERO.tple").string() + ": "));
    EXPECT_EQ(Entries(folders.dir.path()), before);
}

TEST(MergeModsFolders, TemplatesTheOriginalLacksAreCopiedWhenTheModsAgree) {
    ModFolders folders;
    Put(folders.a / "New.tple", BuildTemplate(Changed(ExtraClass)));
    // Differs from the copies in modA and modB, which are equal. Without an original there is
    // nothing to compare single properties with, so whole files must agree.
    Put(folders.c / "new.tple", BuildTemplate(Changed(Count(1))));
    const RunResult run = folders.Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("New.tple: conflict: the file: original (none), modA"));
    EXPECT_THAT(run.err, HasSubstr("the original folder has no such template to merge against, "
                                   "and the mods' copies differ"));
    fs::remove(folders.c / "new.tple");
    const RunResult agreed = folders.Run();
    ASSERT_EQ(agreed.status, 0) << agreed.err;
    EXPECT_THAT(agreed.err, HasSubstr("New.tple: copied from modA and modB"));
}

// The output function prepares the folder for its case and returns the path to pass after -o.
struct OutputCase {
    const char* name;
    std::function<std::string(const ModFolders&)> output;
    const char* message;
};

TEST(MergeModsFolders, AnOutputThatExistsOrLiesInsideAnInputIsWrongUsage) {
    const std::vector<OutputCase> cases = {
        {"NotEmpty",
         [](const ModFolders& f) {
             Put(f.dir / "full" / "x", "x");
             return std::string("full");
         },
         "full: exists and is not an empty folder"},
        {"InsideAMod", [](const ModFolders&) { return std::string("modB/merged"); },
         "modB/merged: lies inside the input folder \"modB\""},
        {"InsideTheOriginalThroughALink",
         [](const ModFolders& f) {
             // The path link/out leads into game although its spelling does not show it, so the
             // check has to resolve links. The message still shows the path as it was given.
             fs::create_directory_symlink(f.original, f.dir / "link");
             return std::string("link/out");
         },
         "link/out: lies inside the input folder \"game\""},
    };
    for (const OutputCase& c : cases) {
#ifdef _WIN32
        if (std::string(c.name) == "InsideTheOriginalThroughALink") continue; // needs privileges
#endif
        // Fresh folders for each case, so that "full" or "link" from one case is not present in
        // the next.
        ModFolders folders;
        const std::string output = c.output(folders);
        // Taken after output() has run, so the files it creates belong to the expected state.
        const std::vector<std::string> before = Tree(folders.dir.path());
        RunOptions options;
        options.workingDirectory = folders.dir.path();
        const RunResult run =
            RunTple({"merge-mods", "game", "modA", "modB", "-o", output}, options);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_THAT(run.err, HasSubstr(c.message)) << c.name;
        EXPECT_EQ(Tree(folders.dir.path()), before) << c.name;
    }
}

TEST(MergeModsFolders, AnEmptyOutputFolderIsFilled) {
    ModFolders folders;
    // An existing output folder is accepted as long as it is empty, in contrast to "full" above.
    fs::create_directory(folders.dir / "out");
    const RunResult run = folders.Run();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Tree(folders.dir / "out").size(), 3u);
}

} // namespace
} // namespace brenvik::testing

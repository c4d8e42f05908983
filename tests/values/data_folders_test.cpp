// The search path of the side files: which folders a build run and an installed program
// use, the user's folder before the system's, and where class templates are written.

#include "values/data_folders.h"

#include "object_array_builder.h"
#include "template_builder.h"
#include "values/lookup_files.h"
#include "values/object_array.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brenvik {
namespace {

using fixtures::ReadFile;
using fixtures::TempDir;
using fixtures::WriteFile;
namespace fs = std::filesystem;

// The part after "enum " names the list file, here enum/Colour.txt within a data folder.
constexpr const char* ColourType = "bTPropertyContainer<enum Colour>";

// Creates missing parent folders first; existing ones are no error, so tests can call it
// repeatedly for the same folder.
void WriteIn(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    WriteFile(file, content);
}

// ---- Which folders -----------------------------------------------------------------------

TEST(DataLocations, BuildRunUsesOnlyTheFolderBesideTheExecutable) {
    TempDir dir;
    fs::create_directories(dir / "bin" / "data");
    // The folder beside the executable exists, which alone decides the choice: the user and system
    // paths passed in appear nowhere in the result. The skills file is relative, so it depends on
    // the current directory and not on the executable.
    const DataLocations locations =
        ChooseDataLocations(dir / "bin" / "data", dir / "user", dir / "system");
    EXPECT_EQ(locations.Data.Folders, std::vector<fs::path>{dir / "bin" / "data"});
    EXPECT_EQ(locations.Data.WriteFolder(), dir / "bin" / "data");
    EXPECT_EQ(locations.SkillsFiles, std::vector<fs::path>{fs::path("data/skills.txt")});
}

TEST(DataLocations, InstalledProgramSearchesTheUsersFolderBeforeTheSystems) {
    TempDir dir;
    // No data folder beside the executable; a file of that name is no folder either.
    WriteIn(dir / "bin" / "data", "not a folder");
    const DataLocations locations =
        ChooseDataLocations(dir / "bin" / "data", dir / "user", dir / "system");
    // The test creates neither folder, yet both are listed: they are candidates to search, not
    // folders known to exist. Writing goes to the first.
    EXPECT_EQ(locations.Data.Folders, (std::vector<fs::path>{dir / "user", dir / "system"}));
    EXPECT_EQ(locations.Data.WriteFolder(), dir / "user");
    EXPECT_EQ(locations.SkillsFiles,
              (std::vector<fs::path>{fs::path("data/skills.txt"), dir / "user" / "skills.txt",
                                     dir / "system" / "skills.txt"}));
}

// The two environment values keep null, for a variable that is not set, apart from an empty
// string. The label becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct UserFolderCase {
    const char* label;
    const char* xdgDataHome;
    const char* home;
    const char* expected;
};

// XDG_DATA_HOME counts only when it is an absolute path; unset, empty or relative, it gives way to
// .local/share under the home folder. Without a home folder the result starts at the root, so it
// is still absolute and does not depend on the current directory.
const UserFolderCase UserFolderCases[] = {
    {"XdgDataHomeSet", "/data/alice", "/home/alice", "/data/alice/brenvik"},
    {"XdgDataHomeWithTrailingSlash", "/data/alice/", "/home/alice", "/data/alice/brenvik"},
    {"XdgDataHomeUnset", nullptr, "/home/alice", "/home/alice/.local/share/brenvik"},
    {"XdgDataHomeEmpty", "", "/home/alice", "/home/alice/.local/share/brenvik"},
    {"XdgDataHomeRelativeIsIgnored", "data", "/home/alice", "/home/alice/.local/share/brenvik"},
    {"HomeUnset", nullptr, nullptr, "/.local/share/brenvik"},
    {"HomeEmpty", nullptr, "", "/.local/share/brenvik"},
};

class UserFolderTable : public testing::TestWithParam<UserFolderCase> {};

TEST_P(UserFolderTable, FollowsTheXdgBaseDirectoryRules) {
    const UserFolderCase& c = GetParam();
    EXPECT_EQ(UserDataFolder(c.xdgDataHome, c.home), fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Environments, UserFolderTable, testing::ValuesIn(UserFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DataLocations, InstalledUnderTheUsersOwnPrefixSearchesThatFolderOnce) {
    TempDir dir;
    const fs::path user = dir / "home" / ".local" / "share" / "brenvik";
    // The system folder works out as home/.local/bin/../share/brenvik, which is
    // home/.local/share/brenvik and so equal to user. The ".." must be resolved before the two are
    // compared, or the same folder would be listed and searched twice. None of these folders
    // exists on disk here.
    const DataLocations locations =
        ChooseDataLocations(dir / "home" / ".local" / "bin" / "data", user,
                            SystemDataFolder(dir / "home" / ".local" / "bin", "../share"));
    EXPECT_EQ(locations.Data.Folders, std::vector<fs::path>{user});
    EXPECT_EQ(locations.SkillsFiles,
              (std::vector<fs::path>{fs::path("data/skills.txt"), user / "skills.txt"}));
}

// On Windows: a portable folder beside the executable, else the user's application data
// folder and then the executable's own folder.
TEST(WindowsDataLocations, PortableFolderBesideTheExecutableIsTheOnlyOne) {
    TempDir dir;
    fs::create_directories(dir / "tple" / "data");
    // As with a build run, an existing data folder shuts out the others: AppData is passed but not
    // listed.
    const DataLocations locations = WindowsDataLocations(dir / "tple", dir / "AppData");
    EXPECT_EQ(locations.Data.Folders, std::vector<fs::path>{dir / "tple" / "data"});
    EXPECT_EQ(locations.SkillsFiles, std::vector<fs::path>{SkillsFileInCurrentFolder()});
}

TEST(WindowsDataLocations, AppDataComesBeforeTheExecutablesFolder) {
    TempDir dir;
    const DataLocations locations = WindowsDataLocations(dir / "tple", dir / "AppData");
    // No tple/data was created, so the fallback applies. "Brenvik" is appended to the application
    // data folder, while the executable's folder is used as it is: its skills file is
    // tple/skills.txt, not tple/data/skills.txt.
    EXPECT_EQ(locations.Data.Folders,
              (std::vector<fs::path>{dir / "AppData" / "Brenvik", dir / "tple"}));
    EXPECT_EQ(locations.Data.WriteFolder(), dir / "AppData" / "Brenvik");
    EXPECT_EQ(locations.SkillsFiles,
              (std::vector<fs::path>{SkillsFileInCurrentFolder(),
                                     dir / "AppData" / "Brenvik" / "skills.txt",
                                     dir / "tple" / "skills.txt"}));
}

TEST(WindowsDataLocations, WithoutAppDataOnlyTheExecutablesFolder) {
    TempDir dir;
    // An empty path stands for no application data folder. It must be dropped before "Brenvik" is
    // appended, since that would give a relative path that follows the current directory.
    const DataLocations locations = WindowsDataLocations(dir / "tple", fs::path());
    EXPECT_EQ(locations.Data.Folders, std::vector<fs::path>{dir / "tple"});
}

#ifdef _WIN32
// The order the programs use, from the environment as Windows hands it over.
TEST(WindowsDataLocations, ProgramsTakeAppDataFromTheEnvironment) {
    TempDir dir;
    const std::wstring appData = (dir / "Roaming").native();
    // Windows limits a variable's value to 32767 characters, so with the terminating null this
    // buffer can hold any of them.
    wchar_t saved[32768];
    // APPDATA belongs to the whole process, so it is saved here and put back before the checks
    // below. A length of 0 leads to null being passed, which removes the variable again.
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", saved, 32768);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", appData.c_str()));
    const DataLocations locations = ProgramDataLocations(dir / "bin", fs::path("../share"));
    ::SetEnvironmentVariableW(L"APPDATA", length > 0 ? saved : nullptr);
    // The "../share" given above has no effect on the Windows result.
    EXPECT_EQ(locations.Data.Folders,
              (std::vector<fs::path>{dir / "Roaming" / "Brenvik", dir / "bin"}));
}
#endif

// The relative part is applied to the executable's folder and the ".." steps are resolved:
// /usr/bin/../share becomes /usr/share, then brenvik is added. A trailing slash must not count as
// a level of its own, and two ".." steps lead from /usr/local/bin to /usr.
TEST(DataLocations, SystemFolderLiesUnderTheInstallPrefix) {
    EXPECT_EQ(SystemDataFolder("/usr/bin", "../share"), fs::path("/usr/share/brenvik"));
    EXPECT_EQ(SystemDataFolder("/opt/brenvik/bin/", "../share"),
              fs::path("/opt/brenvik/share/brenvik"));
    EXPECT_EQ(SystemDataFolder("/usr/local/bin", "../../share"), fs::path("/usr/share/brenvik"));
}

// ---- Search order ------------------------------------------------------------------------

class SearchOrderTest : public testing::Test {
protected:
    // Declaration order matters: user and system are built from dir, and folders from both.
    // Neither folder exists at first, so each test creates just what it needs.
    TempDir dir;
    fs::path user = dir / "user";
    fs::path system = dir / "system";
    DataSearchPath folders{std::vector<fs::path>{user, system}};
};

TEST_F(SearchOrderTest, UsersEnumListHidesTheShippedOne) {
    WriteIn(system / "enum" / "Colour.txt", "1=Shipped\n");
    EXPECT_EQ(ReadEnumList(folders, ColourType), StringList{"1=Shipped"});
    // The same call now gives another result, so lists are read afresh and not kept from the first
    // call. The user's file replaces the shipped one whole; the lines are not merged.
    WriteIn(user / "enum" / "Colour.txt", "1=Mine\n");
    EXPECT_EQ(ReadEnumList(folders, ColourType), StringList{"1=Mine"});
    EXPECT_FALSE(ReadEnumList(folders, "bTPropertyContainer<enum Other>").has_value());
    // A name leaving the enum folder reads nothing in any folder.
    WriteIn(system / "Colour.txt", "1=Outside\n");
    // enum/../Colour.txt would lead to the file just written, so having no value here means that
    // the name was refused, not that the file was missing.
    EXPECT_FALSE(ReadEnumList(folders, "bTPropertyContainer<enum ../Colour>").has_value());
}

TEST_F(SearchOrderTest, SkillsListComesFromTheFirstFileThatExists) {
    // The files are then created from last to first, so each new one takes over from the one
    // before. With none present the result carries a message.
    const std::vector<fs::path> files{dir / "here.txt", user / "skills.txt", system / "skills.txt"};
    EXPECT_EQ(LoadSkills(files).Message, MissingSkillsMessage);
    WriteIn(system / "skills.txt", "Shipped\n");
    EXPECT_EQ(LoadSkills(files).Skills, StringList{"Shipped"});
    WriteIn(user / "skills.txt", "Mine\n");
    EXPECT_EQ(LoadSkills(files).Skills, StringList{"Mine"});
    WriteIn(dir / "here.txt", "Here\n");
    const SkillsLoad load = LoadSkills(files);
    EXPECT_EQ(load.Skills, StringList{"Here"});
    EXPECT_EQ(load.Message, "");
}

// An array of gCFoo with one element, whose template the editor writes when none exists.
constexpr const char* FooArray = "bTObjArray<class gCFoo>";
// Counted from 0, the 1 and 2 that OneFoo passes to ElementProperty are the places of "Count" and
// "int" in this table.
const StringList FooTable = {"gCFoo", "Count", "int"};

// The array's bytes hold no names, so they have to be opened together with FooTable.
Bytes OneFoo() {
    fixtures::ObjectArrayLayout layout;
    layout.elements = {fixtures::Element(fixtures::Hex("01 02 11 22 33 44 03 04"),
                                         {fixtures::ElementProperty(1, 2, fixtures::I32(5))})};
    return fixtures::BuildObjectArray(layout);
}

TEST_F(SearchOrderTest, ClassTemplateIsWrittenOnlyToTheFirstFolder) {
    // The system's classes folder is made in advance so that an existing folder is seen not to
    // attract the write, and because is_empty throws for a missing path. The user's has to be
    // created by the call itself.
    fs::create_directories(system / "classes");
    const ObjectArrayEdit edit = OpenObjectArray(FooArray, OneFoo(), FooTable, folders);
    EXPECT_TRUE(edit.TemplateWritten);
    EXPECT_EQ(edit.TemplatePath, user / "classes" / "_ gCFoo.txt");
    EXPECT_TRUE(fs::exists(edit.TemplatePath));
    EXPECT_TRUE(fs::is_empty(system / "classes"));
}

TEST_F(SearchOrderTest, ClassTemplateIsReadFromTheFirstFolderThatHasIt) {
    // The two template files differ in their first line, which shows below which of them was read.
    WriteIn(system / "classes" / "_ gCFoo.txt", "00000001\r\n0\r\n");
    const ObjectArrayEdit shipped = OpenObjectArray(FooArray, OneFoo(), FooTable, folders);
    EXPECT_FALSE(shipped.TemplateWritten);
    EXPECT_EQ(shipped.TemplatePath, system / "classes" / "_ gCFoo.txt");
    EXPECT_EQ(shipped.TemplateLines, (StringList{"00000001", "0"}));
    // Reading a shipped template must not create or copy anything in the user's folder.
    EXPECT_FALSE(fs::exists(user / "classes"));

    WriteIn(user / "classes" / "_ gCFoo.txt", "00000002\r\n0\r\n");
    const ObjectArrayEdit mine = OpenObjectArray(FooArray, OneFoo(), FooTable, folders);
    EXPECT_FALSE(mine.TemplateWritten);
    EXPECT_EQ(mine.TemplateLines, (StringList{"00000002", "0"}));
    // The shipped file is still byte for byte as written, although the user's now hides it.
    EXPECT_EQ(ReadFile(system / "classes" / "_ gCFoo.txt"), "00000001\r\n0\r\n");
}

} // namespace
} // namespace brenvik

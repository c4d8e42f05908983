#pragma once
// Where the side files are found. The editor and tple work the folders out at start-up and
// hand them in as plain values; the core only searches them in the order given.

#include <filesystem>
#include <vector>

namespace brenvik {

// The name of the program's folder inside the user's and the system's data folders; on
// Windows, inside the user's application data folder.
inline constexpr const char* DataFolderName = "brenvik";
inline constexpr const char* WindowsDataFolderName = "Brenvik";

// The data folders, each holding enum/ and classes/, in search order: a file in an earlier
// folder hides the file of the same name in a later one. Class templates are written to
// the first folder.
struct DataSearchPath {
    DataSearchPath() = default;
    // One folder, searched and written: a build run, tple --data-dir, a test's folder.
    DataSearchPath(std::filesystem::path folder) { Folders.push_back(std::move(folder)); }
    explicit DataSearchPath(std::vector<std::filesystem::path> folders)
        : Folders(std::move(folders)) {}

    std::vector<std::filesystem::path> Folders;

    // Where class templates are written: the first folder, or an empty path (the current
    // directory) when there is none.
    [[nodiscard]] std::filesystem::path WriteFolder() const {
        return Folders.empty() ? std::filesystem::path() : Folders.front();
    }
};

// Everything a program needs to find its side files.
struct DataLocations {
    DataSearchPath Data;
    // The skills list: the first of these files that exists is read.
    std::vector<std::filesystem::path> SkillsFiles;
};

// The skills list relative to the current directory: data/skills.txt.
[[nodiscard]] std::filesystem::path SkillsFileInCurrentFolder();

// A build run keeps its side files in the folder "data" beside its executable
// (besideExecutable): when that folder exists it is the only data folder, and the skills
// list is looked up in the current directory only. Otherwise the program runs installed:
// the user's folder comes first, then the system's, and the skills list is looked up in the
// current directory, then in the user's folder, then in the system's (once, when the
// two are the same folder).
[[nodiscard]] DataLocations ChooseDataLocations(const std::filesystem::path& besideExecutable,
                                                const std::filesystem::path& userFolder,
                                                const std::filesystem::path& systemFolder);

// The user's data folder for Brenvik by the XDG base directory rules, from the values of
// $XDG_DATA_HOME and $HOME (null when unset): $XDG_DATA_HOME/brenvik when it is an absolute
// path, else $HOME/.local/share/brenvik ("/" standing in for an unset or empty $HOME).
[[nodiscard]] std::filesystem::path UserDataFolder(const char* xdgDataHome, const char* home);

// The shipped data folder of an installed program: the install tree's data folder, found
// from the executable's folder by the relative path between the two (as the build
// configured it, "../share" by default), then "brenvik". Lexically normal.
[[nodiscard]] std::filesystem::path
SystemDataFolder(const std::filesystem::path& executableFolder,
                 const std::filesystem::path& dataDirFromBinDir);

// The data locations on Windows: a folder "data" beside the executable makes a portable run
// (as in a build); else %APPDATA%\Brenvik (appData; the executable's folder when that is
// unset), then the executable's folder itself.
[[nodiscard]] DataLocations WindowsDataLocations(const std::filesystem::path& executableFolder,
                                                 const std::filesystem::path& appData);

// The data locations of a program whose executable is in executableFolder, by the rules of
// the system it runs on, from the environment: the XDG rules and the install tree on POSIX,
// WindowsDataLocations on Windows.
[[nodiscard]] DataLocations ProgramDataLocations(const std::filesystem::path& executableFolder,
                                                 const std::filesystem::path& dataDirFromBinDir);

} // namespace brenvik

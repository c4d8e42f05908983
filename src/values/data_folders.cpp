/*
 * Works out the ordered folders and skills files a program searches, from its executable's folder
 * and the environment. ProgramDataLocations gathers the platform's values, and ChooseDataLocations
 * makes the decision shared by both platforms. The disk is asked only whether the folder beside
 * the executable exists; the other paths are merely composed and may name nothing.
 */
#include "values/data_folders.h"

#include "platform/files.h"
#include "platform/process.h"

#include <system_error>

namespace brenvik {

std::filesystem::path SkillsFileInCurrentFolder() {
    return std::filesystem::path("data") / "skills.txt";
}

DataLocations ChooseDataLocations(const std::filesystem::path& besideExecutable,
                                  const std::filesystem::path& userFolder,
                                  const std::filesystem::path& systemFolder) {
    DataLocations locations;
    std::error_code error;
    // A failed check counts as no folder and leads to the installed layout instead of throwing.
    if (std::filesystem::is_directory(besideExecutable, error)) {
        locations.Data = DataSearchPath(besideExecutable);
        locations.SkillsFiles = {SkillsFileInCurrentFolder()};
        return locations;
    }
    locations.Data = DataSearchPath(std::vector{userFolder});
    locations.SkillsFiles = {SkillsFileInCurrentFolder(), userFolder / "skills.txt"};
    // Installed for one user under ~/.local, the shipped folder is the user's own.
    if (systemFolder.lexically_normal() != userFolder.lexically_normal()) {
        // The comparison is textual, so one folder reached through a symbolic link would be listed
        // twice.
        locations.Data.Folders.push_back(systemFolder);
        locations.SkillsFiles.push_back(systemFolder / "skills.txt");
    }
    return locations;
}

std::filesystem::path UserDataFolder(const char* xdgDataHome, const char* home) {
    // The leading slash test rejects empty and relative values at once.
    if (xdgDataHome && *xdgDataHome == '/')
        return (std::filesystem::path(xdgDataHome) / DataFolderName).lexically_normal();
    const std::filesystem::path homeFolder = home && *home ? home : "/";
    return (homeFolder / ".local" / "share" / DataFolderName).lexically_normal();
}

std::filesystem::path SystemDataFolder(const std::filesystem::path& executableFolder,
                                       const std::filesystem::path& dataDirFromBinDir) {
    // "/usr/bin" with "../share" becomes "/usr/share/brenvik".
    return (executableFolder / dataDirFromBinDir / DataFolderName).lexically_normal();
}

DataLocations WindowsDataLocations(const std::filesystem::path& executableFolder,
                                   const std::filesystem::path& appData) {
    // Without appData both folders are the executable's, and ChooseDataLocations lists it once.
    const std::filesystem::path user =
        appData.empty() ? executableFolder : appData / WindowsDataFolderName;
    return ChooseDataLocations(executableFolder / "data", user, executableFolder);
}

DataLocations ProgramDataLocations(const std::filesystem::path& executableFolder,
                                   const std::filesystem::path& dataDirFromBinDir) {
    // This is no template, so both branches must compile on every platform.
    if constexpr (platform::IsWindows) {
        const auto appData = platform::EnvironmentValue("APPDATA");
        return WindowsDataLocations(executableFolder, appData ? platform::PathFromUtf8(*appData)
                                                              : std::filesystem::path());
    }
    // Kept in named variables because the c_str() pointers below point into them.
    const auto xdgDataHome = platform::EnvironmentValue("XDG_DATA_HOME");
    const auto home = platform::EnvironmentValue("HOME");
    return ChooseDataLocations(executableFolder / "data",
                               UserDataFolder(xdgDataHome ? xdgDataHome->c_str() : nullptr,
                                              home ? home->c_str() : nullptr),
                               SystemDataFolder(executableFolder, dataDirFromBinDir));
}

} // namespace brenvik

#include "ui/editor_context.h"

#include "build_config.h"
#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStandardPaths>

#include <cstdlib>

namespace brenvik::ui {

namespace {

std::optional<DataLocations>& LocationsOverride() {
    static std::optional<DataLocations> locations;
    return locations;
}

// $XDG_DATA_HOME/brenvik. Qt passes a relative $XDG_DATA_HOME through, which the XDG rules
// say to ignore; the core's rule, which tple follows too, then decides.
std::filesystem::path UserFolder() {
    const std::filesystem::path generic =
        ToPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (generic.is_absolute()) return (generic / DataFolderName).lexically_normal();
    return UserDataFolder(nullptr, std::getenv("HOME"));
}

DataLocations InstalledOrBuildLocations() {
    const std::filesystem::path executableFolder =
        ToPath(QCoreApplication::applicationDirPath());
    return ChooseDataLocations(executableFolder / "data", UserFolder(),
                               SystemDataFolder(executableFolder, build::DataDirFromBinDir));
}

} // namespace

DataLocations EditorDataLocations() {
    if (LocationsOverride()) return *LocationsOverride();
    // Decided once: the folders do not change under a running editor.
    static const DataLocations locations = InstalledOrBuildLocations();
    return locations;
}

void SetDataLocations(std::optional<DataLocations> locations) {
    LocationsOverride() = std::move(locations);
}

void SetDataFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        SetDataLocations(std::nullopt);
    else
        SetDataLocations(DataLocations{folder, {SkillsFileInCurrentFolder()}});
}

DataSearchPath DataFolders() {
    return EditorDataLocations().Data;
}

std::vector<std::filesystem::path> SkillsFiles() {
    return EditorDataLocations().SkillsFiles;
}

char DecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

ValueContext MakeValueContext(const StringList& stringTable) {
    ValueContext context;
    context.StringTable = &stringTable;
    context.DataFolders = DataFolders();
    context.DecimalSeparator = DecimalSeparator();
    return context;
}

} // namespace brenvik::ui

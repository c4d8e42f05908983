#include "ui/editor_context.h"

#include "build_config.h"
#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QLocale>

namespace brenvik::ui {

namespace {

std::optional<DataLocations>& LocationsOverride() {
    static std::optional<DataLocations> locations;
    return locations;
}

// The same folders as tple's, by the same rules of the system it runs on.
DataLocations InstalledOrBuildLocations() {
    return ProgramDataLocations(ToPath(QCoreApplication::applicationDirPath()),
                                build::DataDirFromBinDir);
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
    // Only a single ASCII character fits the returned char; another separator, such as the Arabic
    // U+066B, falls back to the point.
    if (point.size() == 1 && point.at(0).unicode() < 0x80)
        return static_cast<char>(point.at(0).unicode());
    return '.';
}

ValueContext MakeValueContext(const StringList& stringTable) {
    ValueContext context;
    // The context points at the caller's table and does not copy it, so stringTable must outlive
    // the context.
    context.StringTable = &stringTable;
    context.DataFolders = DataFolders();
    context.DecimalSeparator = DecimalSeparator();
    return context;
}

} // namespace brenvik::ui

#include "ui/editor_context.h"

#include "ui/qt_text.h"

#include <QCoreApplication>
#include <QLocale>

namespace brenvik::ui {

namespace {
std::filesystem::path& DataFolderOverride() {
    static std::filesystem::path folder;
    return folder;
}
} // namespace

std::filesystem::path DataFolder() {
    if (!DataFolderOverride().empty()) return DataFolderOverride();
    return ToPath(QCoreApplication::applicationDirPath()) / "data";
}

void SetDataFolder(const std::filesystem::path& folder) {
    DataFolderOverride() = folder;
}

std::filesystem::path SkillsPath() {
    return std::filesystem::path("data") / "skills.txt";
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
    context.DataFolder = DataFolder();
    context.DecimalSeparator = DecimalSeparator();
    return context;
}

} // namespace brenvik::ui

#pragma once
// Where the editor finds its side files and how it writes numbers: handed to the core,
// never looked up inside it.

#include "values/data_folders.h"
#include "values/value_context.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace brenvik::ui {

// Where the side files are, worked out once (see ChooseDataLocations): a build run uses the
// folder "data" beside the executable; an installed editor the user's folder
// ($XDG_DATA_HOME/brenvik, from QStandardPaths) first, then the system's
// (<prefix>/share/brenvik, found from the executable's folder). A test may set its own
// with SetDataLocations; nullopt restores the default.
[[nodiscard]] DataLocations EditorDataLocations();
void SetDataLocations(std::optional<DataLocations> locations);
// The same for one data folder, with the skills list in the current directory (as in a
// build run); an empty path restores the default.
void SetDataFolder(const std::filesystem::path& folder);

// The data folders (enum/ and classes/), in search order.
[[nodiscard]] DataSearchPath DataFolders();

// The skills files, the first one that exists being read.
[[nodiscard]] std::vector<std::filesystem::path> SkillsFiles();

// The decimal separator of the user's locale.
[[nodiscard]] char DecimalSeparator();

// The context for value display and entry over stringTable.
[[nodiscard]] ValueContext MakeValueContext(const StringList& stringTable);

} // namespace brenvik::ui

#pragma once
// Where the editor finds its side files and how it writes numbers: handed to the core,
// never looked up inside it.

#include "values/value_context.h"

#include <filesystem>

namespace brenvik::ui {

// The folder "data" beside the executable (it holds enum/ and classes/), unless a test
// has pointed it elsewhere with SetDataFolder.
[[nodiscard]] std::filesystem::path DataFolder();
void SetDataFolder(const std::filesystem::path& folder); // an empty path restores the default

// The skills list, relative to the current directory.
[[nodiscard]] std::filesystem::path SkillsPath();

// The decimal separator of the user's locale.
[[nodiscard]] char DecimalSeparator();

// The context for value display and entry over stringTable.
[[nodiscard]] ValueContext MakeValueContext(const StringList& stringTable);

} // namespace brenvik::ui

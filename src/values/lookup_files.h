#pragma once
// The plain-text side files: one value list per enum type, and the skills list.

#include "document/text.h"
#include "values/data_folders.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brenvik {

// <dataFolder>/enum/<enum name>.txt, the enum name being the type name without its first
// 25 characters and its last one. nullopt for a name that would leave that folder
// (one containing "/" or "\", or "." or "..").
[[nodiscard]] std::optional<std::filesystem::path>
EnumListPath(const std::filesystem::path& dataFolder, std::string_view typeName);

// The lines of the enum's list file in the first data folder that has one; nullopt when
// none has. A file that exists but cannot be read raises IoError naming it and the reason.
[[nodiscard]] std::optional<StringList> ReadEnumList(const DataSearchPath& dataFolders,
                                                     std::string_view typeName);

// The enum list files read once for a batch of values (a grid's fill): each file is read at
// its first asking and its lines (or its absence) kept for the cache's life. An IoError is
// raised to the caller and nothing is kept for that file.
class EnumListCache {
public:
    explicit EnumListCache(DataSearchPath dataFolders) : dataFolders_(std::move(dataFolders)) {}
    [[nodiscard]] const DataSearchPath& DataFolders() const { return dataFolders_; }
    // As ReadEnumList(DataFolders(), typeName).
    [[nodiscard]] const std::optional<StringList>& Lines(std::string_view typeName);
    // How many files were read (for the tests of "once").
    [[nodiscard]] int FilesRead() const { return filesRead_; }

private:
    DataSearchPath dataFolders_;
    std::map<std::string, std::optional<StringList>, std::less<>> lists_; // by enum name
    int filesRead_ = 0;
};

// The first line whose text before its first "=" equals n in signed decimal, letter case
// ignored.
[[nodiscard]] std::optional<std::string> FindEnumLine(const StringList& lines, std::int32_t n);

inline constexpr const char* MissingSkillsMessage = "File \".\\Data\\Skills.txt\" is missing!";

struct SkillsLoad {
    StringList Skills;
    std::string Message; // to show in a plain message box; empty when all went well
};

// Loads the skills list from the first of skillsFiles that exists (see DataLocations). One
// that exists but cannot be read ends the search with a message naming it.
[[nodiscard]] SkillsLoad LoadSkills(std::span<const std::filesystem::path> skillsFiles);
[[nodiscard]] SkillsLoad LoadSkills(const std::filesystem::path& skillsFile);

// "Skill#n" when n has no entry.
[[nodiscard]] std::string SkillName(const StringList& skills, std::int64_t n);

} // namespace brenvik

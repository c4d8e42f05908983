/*
 * Finds and reads the text lists that give names to numbers. Enum lists are searched folder by
 * folder and the skills list file by file, and in both the first file present ends the search. An
 * unreadable enum list raises IoError to the caller, while LoadSkills turns that error into a
 * message. EnumListCache wraps the enum search and remembers its outcome by enum name.
 */
#include "values/lookup_files.h"

#include "document/errors.h"
#include "document/file_io.h"
#include "values/type_names.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace brenvik {

namespace {

// A name taken from a template must not lead the program outside data/enum.
bool NamesFileInsideFolder(std::string_view name) {
    if (name == "." || name == "..") return false;
    // The explicit length 3 puts the NUL into the searched set; a plain literal would end before
    // it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace

std::optional<std::filesystem::path> EnumListPath(const std::filesystem::path& dataFolder,
                                                  std::string_view typeName) {
    const std::string_view enumName = EnumNameOf(typeName);
    if (!NamesFileInsideFolder(enumName)) return std::nullopt;
    std::string fileName(enumName);
    fileName += ".txt";
    return dataFolder / "enum" / fileName;
}

std::optional<StringList> ReadEnumList(const DataSearchPath& dataFolders,
                                       std::string_view typeName) {
    for (const std::filesystem::path& folder : dataFolders.Folders) {
        const auto path = EnumListPath(folder, typeName);
        // The verdict depends on the type name alone, so a name refused for one folder would be
        // refused for all.
        if (!path) return std::nullopt;
        if (const auto content = ReadWholeFileIfPresent(*path)) return SplitLines(*content);
    }
    return std::nullopt;
}

// The reference points at a map entry or at the static empty value. Adding entries to a std::map
// does not move existing ones, so earlier references stay valid while the cache lives.
const std::optional<StringList>& EnumListCache::Lines(std::string_view typeName) {
    static const std::optional<StringList> none;
    const std::string_view enumName = EnumNameOf(typeName);
    if (!NamesFileInsideFolder(enumName)) return none;
    if (const auto found = lists_.find(enumName); found != lists_.end()) return found->second;
    // When this throws, neither the count nor the map has changed, so the next call for the same
    // name tries the file again.
    std::optional<StringList> lines = ReadEnumList(dataFolders_, typeName);
    ++filesRead_;
    return lists_.emplace(std::string(enumName), std::move(lines)).first->second;
}

std::optional<std::string> FindEnumLine(const StringList& lines, std::int32_t n) {
    // The longest number, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code is not checked.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    const std::string_view number(buffer, static_cast<std::size_t>(end - buffer));
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The number text holds only digits and "-", which have no letter case, so an
        // exact comparison is the same as one that ignores case.
        if (std::string_view(line).substr(0, equals) == number) return line;
    }
    return std::nullopt;
}

SkillsLoad LoadSkills(std::span<const std::filesystem::path> skillsFiles) {
    SkillsLoad result;
    try {
        for (const std::filesystem::path& file : skillsFiles) {
            if (const auto content = ReadWholeFileIfPresent(file)) {
                result.Skills = SplitLines(*content);
                return result;
            }
        }
        result.Message = MissingSkillsMessage;
    } catch (const IoError& error) {
        // Start-up goes on with no skill names; the caller shows why.
        result.Message = error.what();
    }
    return result;
}

SkillsLoad LoadSkills(const std::filesystem::path& skillsFile) {
    return LoadSkills(std::span(&skillsFile, 1));
}

std::string SkillName(const StringList& skills, std::int64_t n) {
    // The sign is tested before the unsigned cast, which would turn -1 into a huge index; -1 gives
    // "Skill#-1".
    if (n >= 0 && static_cast<std::uint64_t>(n) < skills.size())
        return skills[static_cast<std::size_t>(n)];
    return "Skill#" + std::to_string(n);
}

} // namespace brenvik

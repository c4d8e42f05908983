/*
 * Reads and writes line-based template files and turns their lines into the properties of a new
 * array element. A type name becomes a path through ClassPartOfType, StripFileNameChars and
 * ClassTemplatePath; the lines read from there go to AppendTemplateElement, which has
 * MakeTemplateProperties build the row before it grows the list. MakeTemplateProperties works on
 * local copies and extends the caller's string table last, so a rejected template changes neither
 * table nor list.
 */
#include "class_template.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/file_io.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

namespace brenvik {

namespace {

constexpr std::string_view RemovedFileNameChars = "\\/:*.?\"<>|";
constexpr std::size_t ClassPartStart = 16;   // right after "bTObjArray<class"
constexpr std::size_t FirstPropertyLine = 2; // 0-based: line 3 holds the first name
constexpr std::size_t LinesPerProperty = 3;

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

// A property count: decimal digits only, no sign, no spaces.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
    // Eighteen digits stay below 10^18, so neither the value nor the later count * 3 + 2 can
    // overflow 64 bits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

std::string StripFileNameChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (RemovedFileNameChars.find(c) == std::string_view::npos) out += c;
    return out;
}

std::string ClassPartOfType(std::string_view typeName) {
    // The length test also keeps the unsigned subtraction below from wrapping on short names.
    if (typeName.size() <= ClassPartStart + 1) return {};
    return std::string(typeName.substr(ClassPartStart, typeName.size() - ClassPartStart - 1));
}

std::filesystem::path ClassTemplatePath(const std::filesystem::path& dataFolder,
                                        std::string_view typeName) {
    // "bTObjArray<class CItem*>" has the class part " CItem*"; the star is stripped and the space
    // stays, giving "_ CItem.txt". A name too short for a class part gives "_.txt".
    std::string fileName = "_";
    fileName += StripFileNameChars(ClassPartOfType(typeName));
    fileName += ".txt";
    return dataFolder / "classes" / fileName;
}

std::optional<StringList> ReadClassTemplate(const std::filesystem::path& path) {
    std::error_code status;
    // With an error_code a failed lookup yields false instead of an exception, so it comes back as
    // nullopt too.
    if (!std::filesystem::exists(path, status)) return std::nullopt;
    return SplitLines(ReadFileContents(path).View());
}

void WriteClassTemplate(const std::filesystem::path& path, const StringList& lines) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code status;
    std::filesystem::create_directories(folder, status);
    // The status is tested, not the return value, which is false also when the folder already
    // exists.
    if (status) throw IoError("Cannot create folder " + Quoted(folder) + ": " + status.message());
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    FileWriter writer(path);
    writer.Write(text);
    writer.Commit();
}

TList2D::RowType MakeTemplateProperties(const StringList& templateLines, StringList& stringTable) {
    if (templateLines.size() < FirstPropertyLine) throw Refusal(UnknownClassMessage);
    const std::optional<std::uint64_t> count = ParseCount(templateLines[1]);
    if (!count)
        throw ConversionError("Bad class template: line 2 ('" + templateLines[1] +
                              "') is not a property count");
    // Nine lines leave (9 - 2) / 3 = 2 whole properties, so a count of 3 is refused as needing 11
    // lines. Lines beyond the count are ignored. Testing this before the row is allocated keeps an
    // absurd count from asking for huge memory.
    const std::uint64_t available = (templateLines.size() - FirstPropertyLine) / LinesPerProperty;
    if (*count > available)
        throw ConversionError("Bad class template: " + std::to_string(*count) +
                              " properties need " +
                              std::to_string(FirstPropertyLine + *count * LinesPerProperty) +
                              " lines, the template has " + std::to_string(templateLines.size()));

    // Work out every index before the table changes, so a refusal leaves it as it was.
    StringList appended;
    // Looks in the table first, then among the strings waiting to be added, so a new text used
    // twice gets one entry. With 10 strings in the table, two new texts get 10 and 11, and a
    // repeat of the first gets 10 again.
    auto indexOf = [&](const std::string& text) -> std::uint16_t {
        int index = IndexOfText(stringTable, text);
        if (index < 0) {
            const int pending = IndexOfText(appended, text);
            if (pending >= 0) {
                index = static_cast<int>(stringTable.size()) + pending;
            } else {
                index = static_cast<int>(stringTable.size() + appended.size());
                appended.push_back(text);
            }
        }
        if (index > std::numeric_limits<std::uint16_t>::max())
            throw ConversionError("Bad class template: the string table is full, \"" + text +
                                  "\" would get the index " + std::to_string(index) +
                                  ", beyond 65535");
        return static_cast<std::uint16_t>(index);
    };

    TList2D::RowType properties(static_cast<std::size_t>(*count));
    for (std::size_t j = 0; j < properties.size(); ++j) {
        const std::size_t line = FirstPropertyLine + LinesPerProperty * j;
        const std::uint16_t nameIndex = indexOf(templateLines[line]);
        const std::uint16_t typeIndex = indexOf(templateLines[line + 1]);
        properties[j] = TProperty(nameIndex, typeIndex, HexDecode(templateLines[line + 2]), 0);
    }
    // The indices handed out above hold only if the new strings go at the end, in this order.
    stringTable.insert(stringTable.end(), appended.begin(), appended.end());
    return properties;
}

int AppendTemplateElement(TList2D& elements, const StringList& templateLines,
                          StringList& stringTable) {
    // Has to come before SetRowCount: if it throws, no empty row is left behind.
    TList2D::RowType properties = MakeTemplateProperties(templateLines, stringTable);
    const int element = elements.RowCount();
    elements.SetRowCount(element + 1);
    elements.Row(element) = std::move(properties);
    return element;
}

} // namespace brenvik

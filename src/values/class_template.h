#pragma once
// Class templates: one small text file per element class of an object array, holding the
// default properties a new element gets. Line 1 is the ClassId in hex, line 2 the property
// count, then name, type name and hex value for each property.

#include "document/bytes.h"
#include "document/document.h"
#include "document/text.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

inline constexpr const char* UnknownClassMessage = "Unknown class!";

// The text without any of the characters \ / : * . ? " < > |
[[nodiscard]] std::string StripFileNameChars(std::string_view text);

// The class part of an object array type name: from its 17th character (the one right after
// "bTObjArray<class", normally a space) up to, not including, its last character. Empty for
// a name of 17 characters or fewer.
[[nodiscard]] std::string ClassPartOfType(std::string_view typeName);

// <dataFolder>/classes/_<class part without the stripped characters>.txt. The stripping
// removes every path separator and dot, so the path never leaves the classes folder.
[[nodiscard]] std::filesystem::path ClassTemplatePath(const std::filesystem::path& dataFolder,
                                                      std::string_view typeName);

// The template's lines (split with SplitLines); nullopt when no file exists at path. A file
// that exists but cannot be read raises IoError naming it and the reason.
[[nodiscard]] std::optional<StringList> ReadClassTemplate(const std::filesystem::path& path);

// Writes the lines, each followed by CR LF, creating the classes folder when missing.
// Raises IoError naming the folder or file that could not be made or written.
void WriteClassTemplate(const std::filesystem::path& path, const StringList& lines);

// The properties of a new element, made from template lines: name, type name and the value
// bytes decoded from hex, Offset 0, NameIndex and TypeIndex found in stringTable (letter
// case ignored) or appended to it. The whole template is checked first, so a bad one
// (line 2 not a decimal count, fewer lines than the count needs, more strings than 16-bit
// indices can reach) raises ConversionError naming the line and leaves stringTable as it
// was. Raises Refusal(UnknownClassMessage) for fewer than 2 lines.
[[nodiscard]] TList2D::RowType MakeTemplateProperties(const StringList& templateLines,
                                                      StringList& stringTable);

// Appends an element made by MakeTemplateProperties to elements and returns its index.
// Nothing is appended when the template is refused.
int AppendTemplateElement(TList2D& elements, const StringList& templateLines,
                          StringList& stringTable);

} // namespace brenvik

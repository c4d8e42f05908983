#pragma once
// The row builder shared by the main window's grid and the object array editor's.

#include "values/data_folders.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace brenvik {
class EnumListCache;
}

namespace brenvik::ui {

class KeyValueGrid;

// Appends a row whose key reads keyPrefix + ": " + typeName + "[0x" + offset in hex + "]"
// and whose value is displayText, read-only unless the type is typed in, with the edit
// style the type name gives: "int", "float" and "long" plain text; an enum type a pick
// list of its list file's lines (plain text when it has no list file; read through
// enumLists, so once per fill); "bool" a read-only pick list "false", "true"; every other type the
// ellipsis button. Texts are the template's single-byte texts. An enum list file that exists but
// cannot be read raises IoError before anything is appended. The row remembers displayText
// as the text it was built with.
void AddGridRow(KeyValueGrid& grid, std::string_view displayText, std::string_view typeName,
                std::int32_t offset, std::string_view keyPrefix, EnumListCache& enumLists);

// The commit of a grid: commit(row, text) runs, in row order, for each row whose value text
// differs from the text it was built with or last committed (typed, picked or stepped to
// another text), with the text as template bytes (a character a template cannot hold is
// refused, naming the row's key); it returns false when the row has no
// property to take it, which ends the commit. Rows the user left alone keep their bytes exactly as
// they are. An error stops the loop: the failing row becomes current and the error passes on; the
// rows before it keep what they committed.
void CommitEditedRows(KeyValueGrid& grid,
                      const std::function<bool(int row, const std::string& text)>& commit);
// The same for row r alone (nothing when its text was not edited); false when commit said the
// row has no property.
bool CommitEditedRow(KeyValueGrid& grid, int r,
                     const std::function<bool(int row, const std::string& text)>& commit);

} // namespace brenvik::ui

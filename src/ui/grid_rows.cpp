#include "ui/grid_rows.h"

#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "values/grid_key.h"
#include "values/lookup_files.h"
#include "values/type_names.h"

#include <string>

namespace brenvik::ui {

void AddGridRow(KeyValueGrid& grid, std::string_view displayText, std::string_view typeName,
                std::int32_t offset, std::string_view keyPrefix, EnumListCache& enumLists) {
    GridRow row;
    row.Key = FromBytes(GridKey(keyPrefix, typeName, offset));
    row.Value = FromBytes(displayText);
    row.BuiltValue = row.Value;
    // The defaults for a type not matched below: no typing, only the button.
    row.ReadOnly = true;
    row.Style = EditStyle::Ellipsis;

    if (typeName == "int" || typeName == "float" || typeName == "long") {
        row.ReadOnly = false;
        row.Style = EditStyle::Plain;
    } else if (IsEnumType(typeName)) {
        // Typing stays possible beside a pick list, so a value that the list lacks can be entered.
        row.ReadOnly = false;
        row.Style = EditStyle::Plain;
        if (const auto& lines = enumLists.Lines(typeName)) {
            row.Style = EditStyle::PickList;
            for (const std::string& line : *lines)
                row.PickList.append(FromBytes(line));
        }
    } else if (typeName == "bool") {
        row.Style = EditStyle::PickList;
        static const QStringList booleans = {QStringLiteral("false"), QStringLiteral("true")};
        row.PickList = booleans; // shared, not copied, by every bool row
    }
    grid.AppendRow(std::move(row));
}

bool CommitEditedRow(KeyValueGrid& grid, int r,
                     const std::function<bool(int row, const std::string& text)>& commit) {
    if (r < 0 || r >= grid.DataRowCount() || !grid.IsEdited(r)) return true;
    try {
        if (!commit(r, TypedBytes(grid.Value(r), grid.Key(r)))) return false;
        grid.MarkCommitted(r);
    } catch (...) {
        grid.MarkRefused(r);
        throw;
    }
    return true;
}

void CommitEditedRows(KeyValueGrid& grid,
                      const std::function<bool(int row, const std::string& text)>& commit) {
    for (int r = 0; r < grid.DataRowCount(); ++r)
        if (!CommitEditedRow(grid, r, commit)) return;
}

} // namespace brenvik::ui

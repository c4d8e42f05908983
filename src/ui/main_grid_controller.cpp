// The main window's property grid: committing its texts into the current class, refilling
// it from the class selected in the class list.

#include "ui/UMain.h"
#include "ui/editor_context.h"
#include "ui/grid_rows.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui_UMain.h"
#include "values/lookup_files.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <string>

namespace brenvik::ui {

int TMainFrm::SelectedClass() const {
    const QModelIndexList selected = ui_->CatList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void TMainFrm::CommitGrid() {
    if (!state_.HasCurrentClass(doc_)) return;
    const int classIndex = state_.CurrentClass;
    TList2D::RowType& properties = doc_.ClassProperties.Row(classIndex);
    const char separator = DecimalSeparator();
    // A refill that failed part-way leaves fewer rows than properties: those without a row
    // keep their values.
    CommitEditedRows(*ui_->VLE, [&](int row, const std::string& text) {
        if (row >= static_cast<int>(properties.size())) return false;
        ParseValue(doc_, text, properties[static_cast<std::size_t>(row)], classIndex, separator);
        return true;
    });
}

void TMainFrm::FillGrid() {
    KeyValueGrid::BatchUpdate batch(*ui_->VLE);
    ui_->VLE->Clear();
    const int shownBefore = state_.CurrentClass;
    state_.CurrentClass = SelectedClass();
    if (state_.CurrentClass != shownBefore) ui_->VLE->ShowFromTop();
    if (!state_.HasCurrentClass(doc_)) return;
    ValueContext context = MakeValueContext(doc_.StringTable);
    EnumListCache enumLists(context.DataFolders); // each list file read once for the fill
    context.EnumLists = &enumLists;
    for (const TProperty& property : doc_.ClassProperties.Row(state_.CurrentClass)) {
        const std::string_view typeName = doc_.TypeNameOf(property);
        AddGridRow(*ui_->VLE, FormatValue(typeName, property.Data(), context), typeName,
                   property.Offset(), doc_.NameOf(property), enumLists);
    }
}

void TMainFrm::CatListClick() {
    CommitGrid();
    FillGrid();
}

void TMainFrm::VLESetEditText(int, const QString&) {
    // Typed text reaches the properties only through CommitGrid.
}

} // namespace brenvik::ui

// The main window's property grid: committing its texts into the current class, refilling
// it from the class selected in the class list, and the class list's selection events.

#include "ui/UMain.h"
#include "ui/class_list_model.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/grid_rows.h"
#include "ui/key_value_grid.h"
#include "ui/keys.h"
#include "ui/qt_text.h"
#include "ui_UMain.h"
#include "values/lookup_files.h"
#include "values/value_display.h"
#include "values/value_entry.h"

#include <optional>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <string>
#include <utility>

namespace brenvik::ui {

int TMainFrm::SelectedClass() const {
    const QModelIndexList selected = ui_->CatList->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void TMainFrm::CommitGrid() {
    CommitGridRows(std::nullopt);
}

bool TMainFrm::TakeInGridRow(int r) {
    // A click on another class may have moved the focus out of the cell: that class waits
    // for the text, and must not run from inside the message box of a refused one.
    const bool selectionDue = std::exchange(classSelectionDue_, false);
    if (!RunGuarded([&] { CommitGridRows(r); })) {
        // As when the class switch itself is refused: the list shows the class the grid does.
        ShowCurrentClassInList();
        return false;
    }
    if (selectionDue) {
        classSelectionDue_ = true;
        QTimer::singleShot(0, this, &TMainFrm::RunDueClassSelection);
    }
    return true;
}

void TMainFrm::CommitGridRows(std::optional<int> only) {
    if (!state_.HasCurrentClass(Document())) return;
    const int classIndex = state_.CurrentClass;
    const int propertyCount = Document().ClassProperties.ColCount(classIndex);
    const char separator = DecimalSeparator();
    // A refill that failed part-way leaves fewer rows than properties: those without a row
    // keep their values.
    const auto commit = [&](int row, const std::string& text) {
        if (row >= propertyCount) return false;
        const TProperty& property = Document().ClassProperties.Item(classIndex, row);
        if (const std::optional<Bytes> bytes =
                EncodeValueText(Document().TypeNameOf(property), text, separator))
            session_.ReplaceValue(classIndex, row, *bytes);
        return true;
    };
    try {
        if (only)
            CommitEditedRow(*ui_->VLE, *only, commit);
        else
            CommitEditedRows(*ui_->VLE, commit);
    } catch (...) {
        ui_->VLE->setFocus(Qt::OtherFocusReason); // the failing row is current: correct it there
        RefreshMarks();
        throw;
    }
    RefreshMarks();
}

void TMainFrm::FillGrid() {
    KeyValueGrid::BatchUpdate batch(*ui_->VLE);
    ui_->VLE->Clear();
    const int shownBefore = state_.CurrentClass;
    state_.CurrentClass = SelectedClass();
    if (state_.CurrentClass != shownBefore) ui_->VLE->ShowFromTop();
    if (!state_.HasCurrentClass(Document())) return;
    const TemplateDocument& doc = Document();
    ValueContext context = MakeValueContext(doc.StringTable);
    EnumListCache enumLists(context.DataFolders); // each list file read once for the fill
    context.EnumLists = &enumLists;
    int row = 0;
    for (const TProperty& property : doc.ClassProperties.Row(state_.CurrentClass)) {
        const std::string_view typeName = doc.TypeNameOf(property);
        AddGridRow(*ui_->VLE, FormatValue(typeName, property.Data(), context), typeName,
                   property.Offset(), doc.NameOf(property), enumLists);
        ui_->VLE->SetRowChanged(row, session_.IsChanged(state_.CurrentClass, row));
        ++row;
    }
    MarkRowsAgainstReference();
}

void TMainFrm::CatListClick() {
    try {
        CommitGrid();
    } catch (...) {
        ShowCurrentClassInList();
        throw;
    }
    FillGrid();
}

void TMainFrm::ShowCurrentClassInList() {
    SelectClassInList(state_.HasCurrentClass(Document()) ? state_.CurrentClass : -1);
}

void TMainFrm::SelectClassInList(int classIndex) {
    const QScopedValueRollback quiet(showingCurrentClass_, true);
    QListView& list = *ui_->CatList;
    if (classIndex >= 0 && classIndex < classes_->rowCount())
        list.setCurrentIndex(classes_->index(classIndex, 0));
    else
        list.clearSelection();
}

// Any number of AfterInput events for one action (a press that changes the selection
// raises two) make one run, once the mouse button is up and the list has finished with the
// input: an error box never opens in the middle of a click.
bool TMainFrm::ClassSelectionEvent(SelectionRun when) {
    if (showingCurrentClass_) return true;
    if (when == SelectionRun::AfterInput) {
        if (!classSelectionDue_) {
            classSelectionDue_ = true;
            if (!ClickUnderWay()) QTimer::singleShot(0, this, &TMainFrm::RunDueClassSelection);
        }
        return true;
    }
    classSelectionDue_ = false; // this run serves the one that was waiting
    return RunGuarded([this] { CatListClick(); });
}

bool TMainFrm::ClickUnderWay() const {
    // A release that never reached the list must not hold the selection back for good.
    return buttonDownInClassList_ && QGuiApplication::mouseButtons() != Qt::NoButton;
}

void TMainFrm::RunDueClassSelection() {
    if (!classSelectionDue_ || ClickUnderWay()) return;
    classSelectionDue_ = false;
    RunGuarded([this] { CatListClick(); });
}

bool TMainFrm::ClassListInput(QObject* watched, QEvent* event) {
    QListView& list = *ui_->CatList;
    if (watched == list.viewport()) {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A click in the empty space below the classes would take the selection away and
            // empty the grid: the class shown stays (the list still takes the focus).
            if (!list.indexAt(at).isValid()) return true;
            if (event->type() == QEvent::MouseButtonDblClick) return false;
            buttonDownInClassList_ = true;
            // A press on the entry already selected is a selection event too.
            ClassSelectionEvent(SelectionRun::AfterInput);
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            buttonDownInClassList_ = false;
            if (classSelectionDue_) QTimer::singleShot(0, this, &TMainFrm::RunDueClassSelection);
        }
        return false;
    }
    if (watched != &list || event->type() != QEvent::KeyPress) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    // CatListKeyPress: a character key runs the class selection for the current selection
    // before the list acts on the key; after a refused one the list does not act on it.
    if (IsCharacterKey(key)) return !ClassSelectionEvent(SelectionRun::Now);
    // With nothing selected (after an open) the list's current row may already be the first
    // one, made current but not selected when the list took the focus: Down would skip it and
    // Up do nothing. The first arrow key selects the first class.
    const bool arrow = key.key() == Qt::Key_Down || key.key() == Qt::Key_Up;
    if (arrow && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        classes_->rowCount() > 0 && !list.selectionModel()->hasSelection()) {
        list.setCurrentIndex(classes_->index(0, 0));
        return true;
    }
    return false;
}

} // namespace brenvik::ui

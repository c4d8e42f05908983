// The main window's editing around the document: Undo, Redo, Revert to original and
// Changes..., the header GUID fields, and what the title, the menus and the change marks show.

#include "session/change_list.h"
#include "session/reference_changes.h"
#include "ui/UChanges.h"
#include "ui/UMain.h"
#include "ui/class_list_model.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui_UMain.h"
#include "values/type_names.h"

#include <QDockWidget>
#include <QFileInfo>

#include <algorithm>
#include <string>

namespace brenvik::ui {

// The window is refreshed even when RunCommand reports failure, since a command that stops
// part-way may already have taken some edits in. Callers use the result to decide whether to go
// on, as TakeInGridRow and MayDiscardDocument do.
bool TMainFrm::RunGuarded(const std::function<void()>& command) {
    const bool ok = RunCommand(prompts_, command);
    RefreshWindow();
    return ok;
}

// ---- pending edits ------------------------------------------------------------------------

void TMainFrm::CommitPendingEdits() {
    // This order is the one PendingStepText relies on when it names the last step. A refused grid
    // text throws here and leaves the GUID fields untaken.
    CommitGrid();
    CommitGuidFields();
}

// GUID1 is taken before GUID2, so when GUID2 is refused GUID1 has already gone into the session.
void TMainFrm::CommitGuidFields() {
    // With no file read there is no document for the fields to belong to.
    if (session_.ShownFile().empty()) return;
    const std::pair<QLineEdit*, int> fields[] = {{ui_->G1Ed, 1}, {ui_->G2Ed, 2}};
    for (const auto& [field, which] : fields) {
        const QString name = QStringLiteral("GUID%1").arg(which);
        try {
            session_.SetHeaderGuid(which, TypedBytes(field->text(), name));
        } catch (...) {
            // The focus goes to the refused field, whose text stays as typed, and the exception
            // passes on to end the command that asked for the commit.
            field->setFocus(Qt::OtherFocusReason);
            throw;
        }
    }
}

// Typed text is found by comparison with the document, so nothing is committed or validated here.
// It does not ask whether a file is shown; IsModified checks that first.
bool TMainFrm::HasPendingEdits() const {
    const KeyValueGrid& grid = *ui_->VLE;
    for (int r = 0; r < grid.DataRowCount(); ++r)
        if (grid.IsEdited(r)) return true;
    const TemplateDocument& doc = Document();
    return ui_->G1Ed->text() != FromBytes(doc.HeaderGuid1) ||
           ui_->G2Ed->text() != FromBytes(doc.HeaderGuid2);
}

// Names the step Undo would take back if the pending edits were committed now, so the search runs
// backwards through the order of the commit. With rows 0 and 3 edited and GUID1 changed, the
// answer is GUID1; without the GUID change it is the property of row 3. Empty means that nothing
// is pending.
std::string TMainFrm::PendingStepText() const {
    // The pending edits are taken in grid rows first, in row order, then GUID1 and GUID2.
    const TemplateDocument& doc = Document();
    for (int which : {2, 1}) {
        const QLineEdit* field = which == 1 ? ui_->G1Ed : ui_->G2Ed;
        if (field->text() != FromBytes(which == 1 ? doc.HeaderGuid1 : doc.HeaderGuid2))
            return "change of GUID" + std::to_string(which);
    }
    if (!state_.HasCurrentClass(doc)) return {};
    const KeyValueGrid& grid = *ui_->VLE;
    // A refill that failed part-way leaves fewer rows than properties, so only rows present on
    // both sides are looked at.
    const int rows =
        std::min(grid.DataRowCount(), doc.ClassProperties.ColCount(state_.CurrentClass));
    for (int r = rows - 1; r >= 0; --r)
        if (grid.IsEdited(r))
            return "change of " +
                   std::string(doc.NameOf(doc.ClassProperties.Item(state_.CurrentClass, r)));
    return {};
}

// Text still being typed counts as a modification, so closing the window or opening another file
// asks about it too.
bool TMainFrm::IsModified() const {
    return session_.IsModified() || (!session_.ShownFile().empty() && HasPendingEdits());
}

// ---- what the window shows of the session --------------------------------------------------

void TMainFrm::RefreshWindow() {
    RefreshCommands();
    RefreshMarks();
    findBar_->DocumentChanged();
}

void TMainFrm::RefreshCommands() {
    RefreshTitle();
    Ui::TMainFrm& ui = *ui_;
    // Save follows CanSaveAs as well, because Save1Click hands a document without a file name on
    // to Saveas1Click.
    ui.Save1->setEnabled(session_.CanSaveAs());
    ui.Saveas1->setEnabled(session_.CanSaveAs());
    // Undo takes pending text in first and then undoes it; Redo would find the steps after
    // it gone.
    const std::string pending = session_.ShownFile().empty() ? std::string() : PendingStepText();
    const std::string undoText = pending.empty() ? session_.UndoText() : pending;
    // The step's text doubles as the condition: a pending edit enables Undo even while the session
    // has no step yet.
    ui.Undo1->setEnabled(!undoText.empty());
    ui.Undo1->setText(undoText.empty() ? QStringLiteral("Undo")
                                       : QStringLiteral("Undo ") + FromBytes(undoText));
    ui.Redo1->setEnabled(session_.CanRedo() && pending.empty());
    ui.Redo1->setText(session_.CanRedo() ? QStringLiteral("Redo ") + FromBytes(session_.RedoText())
                                         : QStringLiteral("Redo"));
    const int row = ui.VLE->CurrentRow();
    // A row with typed but uncommitted text can be reverted too, although the session does not yet
    // count it as changed.
    ui.Reverttooriginal1->setEnabled(
        state_.HasCurrentClass(Document()) && row >= 0 && row < ui.VLE->DataRowCount() &&
        (session_.IsChanged(state_.CurrentClass, row) || ui.VLE->IsEdited(row)));
    ui.Changes1->setEnabled(!session_.ShownFile().empty());
    RefreshReferenceCommands();
}

void TMainFrm::RefreshTitle() {
    QString title = QStringLiteral("Brenvik");
    if (!session_.ShownFile().empty()) {
        title += QStringLiteral(" - ") + QFileInfo(FromPath(session_.ShownFile())).fileName();
        if (session_.IsDamaged()) title += QStringLiteral(" (damaged, read only)");
        if (session_.Comparison().Active())
            title += QStringLiteral(" (compared with ") +
                     QFileInfo(FromPath(session_.Comparison().ReferencePath())).fileName() +
                     QLatin1Char(')');
    }
    if (IsModified()) title += QLatin1Char('*');
    if (windowTitle() != title) setWindowTitle(title);
}

// Marks are worked out afresh from the session each time. CommitGridRows also calls this when a
// text is refused, as the rows before the refused one may already have been taken.
void TMainFrm::RefreshMarks() {
    KeyValueGrid& grid = *ui_->VLE;
    if (state_.HasCurrentClass(Document())) {
        const int rows =
            std::min(grid.DataRowCount(), Document().ClassProperties.ColCount(state_.CurrentClass));
        for (int r = 0; r < rows; ++r)
            grid.SetRowChanged(r, session_.IsChanged(state_.CurrentClass, r));
    }
    classes_->MarksChanged();
    const std::pair<QLineEdit*, int> fields[] = {{ui_->G1Ed, 1}, {ui_->G2Ed, 2}};
    for (const auto& [field, which] : fields) {
        QFont font = field->font();
        font.setBold(session_.IsGuidChanged(which));
        // The font is set only when it differs, which spares the field a needless font change on
        // each refresh.
        if (font != field->font()) field->setFont(font);
    }
    RefreshReferenceMarks();
}

// Replaces whatever is typed in the two fields with the document's values, so text that must
// survive has to be committed first.
void TMainFrm::ShowGuidFields() {
    ui_->G1Ed->setText(FromBytes(Document().HeaderGuid1));
    ui_->G2Ed->setText(FromBytes(Document().HeaderGuid2));
}

// The class is selected before FillGrid, which takes the class to show from the list's selection,
// and the row is set last because the refill clears the grid. For {3, 2} with class 1 shown, the
// list moves to 3 without raising a class selection run, the grid fills with class 3 and row 2
// becomes current. A negative class keeps the selection, but the grid is still refilled, as its
// values may have changed.
void TMainFrm::ShowPlace(EditPlace place) {
    ShowGuidFields();
    if (place.Class >= 0 && place.Class != state_.CurrentClass) SelectClassInList(place.Class);
    FillGrid();
    if (place.Row >= 0) ui_->VLE->SetCurrentRow(place.Row);
}

// ---- Find -----------------------------------------------------------------------------------

void TMainFrm::Find1Click() {
    findDock_->show();
    findBar_->FocusQuery();
}

void TMainFrm::FindNext1Click() {
    // With no results to step through, the command opens the find bar for a query instead.
    if (findBar_->Results().rowCount() == 0) return Find1Click();
    findDock_->show();
    findBar_->GoToNext(1);
}

void TMainFrm::FindPrevious1Click() {
    if (findBar_->Results().rowCount() == 0) return Find1Click();
    findDock_->show();
    findBar_->GoToNext(-1);
}

void TMainFrm::GoToResult(const SearchHit& hit) {
    // What was typed in the grid is taken first, as when another class is clicked.
    CommitGrid();
    ShowPlace({hit.ClassIndex, hit.Row});
    if (hit.Row >= 0)
        ui_->VLE->ShowFoundRow(hit.Row);
    else
        ui_->VLE->setFocus(Qt::OtherFocusReason);
    // The class can differ after ShowPlace: if the list no longer has the hit's class, the
    // selection is cleared and CurrentClass becomes -1. A negative Inside means there is no place
    // within the value to open.
    if (hit.Inside < 0 || state_.CurrentClass != hit.ClassIndex || hit.Row < 0 ||
        hit.Row >= Document().ClassProperties.ColCount(hit.ClassIndex))
        return;
    const TProperty& holder = Document().ClassProperties.Item(hit.ClassIndex, hit.Row);
    if (!IsObjectArrayType(Document().TypeNameOf(holder))) return;
    // A result whose array was edited since may point at no property now: its row is shown.
    const std::optional<ElementPropertyPlace> place =
        FindElementPropertyAt(holder.Data(), hit.Inside, Document().StringTable);
    // The editor rows lead the dialog down to the property found inside the array.
    if (place) EditRowThroughDialog(hit.Row, place->EditorRows);
}

// ---- the Edit menu's history commands -------------------------------------------------------

void TMainFrm::Undo1Click() {
    // Text typed and not yet taken becomes a step first, so Undo takes it back.
    CommitPendingEdits();
    // Asked only after the commit, which may have created the first step there is to undo.
    if (!session_.CanUndo()) return;
    ShowPlace(session_.Undo());
}

void TMainFrm::Redo1Click() {
    // If typed text becomes a step here, the steps that could be redone are gone and the command
    // ends at the next check.
    CommitPendingEdits();
    if (!session_.CanRedo()) return;
    ShowPlace(session_.Redo());
}

void TMainFrm::Reverttooriginal1Click() {
    if (!state_.HasCurrentClass(Document())) return;
    const int row = ui_->VLE->CurrentRow();
    if (row < 0 || row >= Document().ClassProperties.ColCount(state_.CurrentClass)) return;
    // What was typed in the row goes too: its text comes back from the file's bytes.
    ui_->VLE->SetValue(row, ui_->VLE->Row(row).BuiltValue);
    // The other rows' typed texts are taken now, because ShowPlace refills the whole grid and
    // would drop them.
    CommitGrid();
    session_.RevertToOriginal(state_.CurrentClass, row);
    ShowPlace({state_.CurrentClass, row});
}

void TMainFrm::Changes1Click() {
    // The list is built from the session, so typed text has to be in it first.
    CommitPendingEdits();
    TChangesFrm& changes = *changesFrm_;
    changes.SetChanges(ListChanges(session_, MakeValueContext(Document().StringTable)));
    if (session_.Comparison().Active())
        changes.SetReferenceChanges(
            [this] {
                // This runs when the dialog calls the function, and the comparison is completed
                // before its differences are listed.
                session_.CompleteComparison();
                return ListReferenceDifferences(session_, MakeValueContext(Document().StringTable));
            },
            QFileInfo(FromPath(session_.Comparison().ReferencePath())).fileName());
    else
        changes.SetReferenceChanges({}, {});
    if (changes.exec() != QDialog::Accepted) return;
    const std::optional<ChangeLine> chosen = changes.Chosen();
    // The dialog can be accepted with no line chosen; the window then stays where it is.
    if (!chosen) return;
    switch (chosen->What) {
    case ChangeLine::Kind::Value:
    case ChangeLine::Kind::Class:
        if (chosen->Place.Class < 0) break; // a class this document lacks
        ShowPlace(chosen->Place);
        ui_->VLE->setFocus(Qt::OtherFocusReason);
        break;
    case ChangeLine::Kind::HeaderGuid:
        (chosen->Item == "GUID1" ? ui_->G1Ed : ui_->G2Ed)->setFocus(Qt::OtherFocusReason);
        break;
    case ChangeLine::Kind::String:
        break;
    }
}

} // namespace brenvik::ui

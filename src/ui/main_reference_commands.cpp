// The main window beside a reference: File -> Compare with... and Stop comparing, the marks
// of what differs, Reset to reference (a row, the class, every difference), Next and Previous
// difference; and the search bar's Set values..., which sets many values as one step.

#include "session/reference_changes.h"
#include "ui/UMain.h"
#include "ui/USetValues.h"
#include "ui/Uoe.h"
#include "ui/busy_cursor.h"
#include "ui/class_list_model.h"
#include "ui/command_guard.h"
#include "ui/editor_context.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/prompts.h"
#include "ui/qt_text.h"
#include "ui/reference_compare.h"
#include "ui/reference_marks.h"
#include "ui_UMain.h"
#include "values/type_names.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>

#include <algorithm>

namespace brenvik::ui {

namespace {

QString FileNameOf(const std::string& path) {
    return QFileInfo(FromPath(path)).fileName();
}

// What a row's tooltip says of the reference: its value, or for an object array the element
// properties that differ, each with the reference's text.
QString ReferenceText(const std::vector<ChangeLine>& lines, std::string_view name) {
    // A line whose Item is the row's own name gives the bare value; the others keep their item as
    // a label. For a row Size, a line Size with the original 4 gives "4", and a line Color with
    // the original 7 gives "Color: 7".
    QStringList texts;
    for (const ChangeLine& line : lines) {
        if (line.Item == name)
            texts << FromBytes(line.Original);
        else
            texts << FromBytes(line.Item) + QStringLiteral(": ") + FromBytes(line.Original);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace

// Creates reference_, which the other methods use without a null test, so this has to run before
// any of them. It needs ui_, session_ and findBar_ in place already.
void TMainFrm::ConnectReferenceCommands() {
    reference_ = std::make_unique<ReferenceCompare>(session_);
    // Turns a handler into a slot that runs under RunGuarded. The member pointer is captured by
    // value because the slot outlives this function.
    const auto guarded = [this](void (TMainFrm::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ui_->CompareWith1, &QAction::triggered, this, guarded(&TMainFrm::CompareWith1Click));
    connect(ui_->Stopcomparing1, &QAction::triggered, this,
            guarded(&TMainFrm::Stopcomparing1Click));
    connect(ui_->Resettoreference1, &QAction::triggered, this,
            guarded(&TMainFrm::Resettoreference1Click));
    connect(ui_->Resetclasstoreference1, &QAction::triggered, this,
            guarded(&TMainFrm::Resetclasstoreference1Click));
    connect(ui_->Resetalltoreference1, &QAction::triggered, this,
            guarded(&TMainFrm::Resetalltoreference1Click));
    connect(ui_->Nextdifference1, &QAction::triggered, this,
            guarded(&TMainFrm::Nextdifference1Click));
    connect(ui_->Previousdifference1, &QAction::triggered, this,
            guarded(&TMainFrm::Previousdifference1Click));
    connect(reference_.get(), &ReferenceCompare::read, this,
            [this](const ReferenceRead& read) { RunGuarded([&] { ReferenceReadDone(read); }); });
    connect(reference_.get(), &ReferenceCompare::compared, this, [this] {
        RefreshReferenceMarks();
        RefreshReferenceCommands();
    });
    // MarkRowsAgainstReference passes empty texts, so the tooltips' words come through this
    // callback.
    ui_->VLE->SetReferenceTexts([this](int row) { return ReferenceTextOf(row); });
    // The row's context menu resets the row, the class list's the class.
    ui_->VLE->addAction(ui_->Resettoreference1);
    ui_->CatList->addAction(ui_->Resetclasstoreference1);
    // Without this policy Qt would not show the list's actions as a context menu.
    ui_->CatList->setContextMenuPolicy(Qt::ActionsContextMenu);
    findBar_->SetSetValuesHandler(
        [this](const std::vector<SearchHit>& all, const std::vector<SearchHit>& selected) {
            RunGuarded([&] { SetValues(all, selected); });
        });
}

bool TMainFrm::ComparisonRunning() const {
    return reference_->Running();
}

// ---- Compare with... and Stop comparing ------------------------------------------------------

void TMainFrm::CompareWith1Click() {
    const std::optional<QString> path = prompts_.OpenFileName(DialogFolder());
    if (!path) return;
    CompareWithFile(*path);
}

// Starts a comparison; ReferenceReadDone carries it on once the file has been read. As the old
// reference is dropped before the new file is known to be readable, a refused file leaves the
// window without a comparison.
void TMainFrm::CompareWithFile(const QString& path) {
    // The reference compared with so far goes at once: two references are never held.
    reference_->Stop();
    session_.StopComparing();
    reference_->Load(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// A failure is rethrown before the result is looked at. A refused or partly read file gets a
// message and no comparison, since the classes missing from half a document would count as
// differences. Only Completed reaches CompareWith.
void TMainFrm::ReferenceReadDone(const ReferenceRead& read) {
    if (read.Failure) std::rethrow_exception(read.Failure);
    switch (read.Result.Outcome) {
    case ReadOutcome::Refused:
        prompts_.ShowMessage(FromMessage(read.Result.Message), read.Path);
        return;
    case ReadOutcome::Stopped:
        prompts_.ShowMessage(
            QStringLiteral("Cannot compare with %1: reading stopped at offset %2, where a class "
                           "does not end with its end marker.")
                .arg(QFileInfo(read.Path).fileName())
                .arg(read.Result.StopOffset));
        return;
    case ReadOutcome::Completed:
        break;
    }
    session_.CompareWith(read.Document, ToPath(read.Path).string());
    reference_->Resume();
}

void TMainFrm::Stopcomparing1Click() {
    // Both calls are needed: during loading there is a read to end but no active comparison, and
    // afterwards it is the session's reference that has to go.
    reference_->Stop();
    session_.StopComparing();
}

// ---- what the window shows of the comparison ------------------------------------------------

void TMainFrm::RefreshReferenceCommands() {
    Ui::TMainFrm& ui = *ui_;
    const ReferenceComparison& comparison = session_.Comparison();
    const bool comparing = comparison.Active();
    // Also enabled while the file is loading, when the comparison is not active yet, so that a
    // load can be called off.
    ui.Stopcomparing1->setEnabled(comparing || reference_->Loading());
    const bool hasClass = comparing && state_.HasCurrentClass(Document());
    const int row = ui.VLE->CurrentRow();
    // The row is checked against both ends of the class before RowMark is asked, the tests running
    // from left to right.
    ui.Resettoreference1->setEnabled(
        hasClass && row >= 0 && row < Document().ClassProperties.ColCount(state_.CurrentClass) &&
        comparison.RowMark(state_.CurrentClass, row) == ReferenceMark::Differs);
    ui.Resetclasstoreference1->setEnabled(hasClass && comparison.ClassMark(state_.CurrentClass) ==
                                                          ReferenceMark::Differs);
    // This and the next two need only an active comparison, not a known difference, because the
    // comparison may still be incomplete. GoToDifference completes it and says so when nothing
    // differs.
    ui.Resetalltoreference1->setEnabled(comparing);
    ui.Nextdifference1->setEnabled(comparing);
    ui.Previousdifference1->setEnabled(comparing);
    // An edit that made the comparison start afresh (new strings, another file) resumes it.
    reference_->Resume();
}

void TMainFrm::MarkRowsAgainstReference() {
    KeyValueGrid& grid = *ui_->VLE;
    const ReferenceComparison& comparison = session_.Comparison();
    // Comes before the early return so that the grid is also told when a comparison has ended.
    grid.SetComparing(comparison.Active());
    if (!comparison.Active() || !state_.HasCurrentClass(Document())) return;
    const int classIndex = state_.CurrentClass;
    // The grid and the class can differ in length, so the smaller count rules: with 5 grid rows
    // and 7 properties, rows 0 to 4 are marked.
    const int rows = std::min(grid.DataRowCount(), Document().ClassProperties.ColCount(classIndex));
    // The texts are made when a tooltip asks for them (ReferenceTextOf).
    for (int r = 0; r < rows; ++r)
        grid.SetRowReference(r, comparison.RowMark(classIndex, r), QString());
}

// Answers the grid's request for a tooltip. The grid supplies only a row number, so the
// comparison, the class and the row are all checked here, and an empty text is returned when one
// of them does not hold.
QString TMainFrm::ReferenceTextOf(int row) const {
    if (!session_.Comparison().Active() || !state_.HasCurrentClass(Document()) || row < 0 ||
        row >= Document().ClassProperties.ColCount(state_.CurrentClass))
        return {};
    const int classIndex = state_.CurrentClass;
    return ReferenceText(ListReferenceRowDifferences(session_, classIndex, row,
                                                     MakeValueContext(Document().StringTable)),
                         Document().NameOf(Document().ClassProperties.Item(classIndex, row)));
}

// Brings the row marks, the class list and the two GUID fields in line with the comparison. It
// also takes marks away: with no comparison active the GUID list is empty, so both fields lose
// their tooltip and get the plain background back.
void TMainFrm::RefreshReferenceMarks() {
    const ReferenceComparison& comparison = session_.Comparison();
    const bool comparing = comparison.Active();
    ui_->CatList->setIconSize(MarksSize(comparing));
    MarkRowsAgainstReference();
    classes_->MarksChanged();
    const std::vector<int> guids =
        comparing ? comparison.DifferingGuids(Document()) : std::vector<int>();
    const std::pair<QLineEdit*, int> fields[] = {{ui_->G1Ed, 1}, {ui_->G2Ed, 2}};
    for (const auto& [field, which] : fields) {
        const bool differs = std::find(guids.begin(), guids.end(), which) != guids.end();
        // Null without a comparison, and then never dereferenced: differs can be true only when
        // guids has entries, which needs an active comparison.
        const TemplateDocument* reference = comparing ? &comparison.Reference() : nullptr;
        field->setToolTip(differs ? ReferenceTip(ReferenceMark::Differs,
                                                 FromBytes(which == 1 ? reference->HeaderGuid1
                                                                      : reference->HeaderGuid2))
                                  : QString());
        QPalette palette = field->palette();
        const QVariant background =
            ReferenceBackground(differs ? ReferenceMark::Differs : ReferenceMark::Same);
        // Falls back to the application's base brush, not the field's own, because the field's
        // palette may still hold the colour of an earlier mark.
        palette.setBrush(QPalette::Base, background.isValid() ? background.value<QBrush>()
                                                              : QApplication::palette().base());
        if (palette != field->palette()) field->setPalette(palette);
    }
}

// Leaves the reference's version of an object array for the next TOeFrm, so it has to be called
// before that dialog is made. Nothing is handed over when the class or row has no counterpart or
// the types differ. The caller must pass a row that the current class has.
void TMainFrm::OfferArrayReference(int row) {
    const ReferenceComparison& comparison = session_.Comparison();
    if (!comparison.Active() || !state_.HasCurrentClass(Document())) return;
    const int classIndex = state_.CurrentClass;
    const int referenceClass = comparison.ReferenceClassOf(classIndex);
    if (referenceClass < 0) return;
    const TemplateDocument& reference = comparison.Reference();
    const TProperty& mine = Document().ClassProperties.Item(classIndex, row);
    // A row that is the same as the reference's has nothing to mark inside.
    const ReferenceRowDifference* difference = comparison.RowDifference(classIndex, row);
    if (difference == nullptr || difference->ReferenceRow < 0) return;
    const int referenceRow = difference->ReferenceRow;
    const TProperty& theirs = reference.ClassProperties.Item(referenceClass, referenceRow);
    // Each type name is looked up in the document that owns the property, and the names are
    // compared as text.
    if (reference.TypeNameOf(theirs) != Document().TypeNameOf(mine) ||
        !IsObjectArrayType(reference.TypeNameOf(theirs)))
        return;
    // The string table is passed as a pointer, so the reference document must stay alive while the
    // dialog uses it.
    TOeFrm::SetNextReference(ArrayReference{theirs.Data(), &reference.StringTable});
}

// ---- resetting ------------------------------------------------------------------------------

void TMainFrm::Resettoreference1Click() {
    if (!session_.Comparison().Active() || !state_.HasCurrentClass(Document())) return;
    const int row = ui_->VLE->CurrentRow();
    if (row < 0 || row >= Document().ClassProperties.ColCount(state_.CurrentClass)) return;
    // What was typed in the row goes too: its text comes from the reference's bytes. A reset
    // that is refused gives the typed text back.
    const QString typed = ui_->VLE->Row(row).Value;
    // With the built text back in place, CommitGrid finds nothing typed in this row and takes in
    // only what other rows hold.
    ui_->VLE->SetValue(row, ui_->VLE->Row(row).BuiltValue);
    CommitGrid();
    try {
        session_.ResetToReference(state_.CurrentClass, row);
    } catch (...) {
        ui_->VLE->SetValue(row, typed);
        throw;
    }
    ShowPlace({state_.CurrentClass, row});
}

void TMainFrm::Resetclasstoreference1Click() {
    if (!session_.Comparison().Active() || !state_.HasCurrentClass(Document())) return;
    // Class and row are noted before the commit and the reset, so that ShowPlace can return to the
    // same place afterwards.
    const int classIndex = state_.CurrentClass;
    const int row = ui_->VLE->CurrentRow();
    CommitGrid(); // typed text is a step of its own first
    const EditingSession::ResetOutcome outcome = session_.ResetClassToReference(classIndex);
    ShowPlace({classIndex, row});
    // Stays silent when something was reset or nothing differed: 2 values reset and 3 left gives
    // no message, 0 reset and 3 left does.
    if (outcome.Values == 0 && outcome.LeftAsTheyAre > 0)
        prompts_.ShowMessage(QStringLiteral(
            "Nothing in this class can be reset to the reference: its differences are rows one "
            "side alone has, or rows the reference has with another name or type. Edit -> "
            "Changes... lists them."));
}

void TMainFrm::Resetalltoreference1Click() {
    if (!session_.Comparison().Active()) return;
    CommitPendingEdits();
    EditingSession::ResetOutcome outcome;
    {
        // The inner block ends the busy cursor before the message box can open; outcome is
        // declared outside it to be read afterwards.
        const BusyCursor busy;
        outcome = session_.ResetAllToReference();
    }
    ShowPlace({state_.CurrentClass, ui_->VLE->CurrentRow()});
    // With Values 1 and LeftAsTheyAre 2 the text begins "1 value was reset to the reference. 2
    // differences were left as they are". When nothing was left, no message appears.
    if (outcome.LeftAsTheyAre > 0)
        prompts_.ShowMessage(
            QStringLiteral("%1 reset to the reference. %2 left as they are: classes and rows "
                           "one side alone has, and rows the reference has with another name or "
                           "type. Edit -> Changes... lists them.")
                .arg(outcome.Values == 1 ? QStringLiteral("1 value was")
                                         : QStringLiteral("%1 values were").arg(outcome.Values))
                .arg(outcome.LeftAsTheyAre == 1
                         ? QStringLiteral("1 difference was")
                         : QStringLiteral("%1 differences were").arg(outcome.LeftAsTheyAre)));
}

// ---- walking the differences ------------------------------------------------------------------

void TMainFrm::Nextdifference1Click() {
    GoToDifference(1);
}

void TMainFrm::Previousdifference1Click() {
    GoToDifference(-1);
}

// The search starts from the current class and row; direction is 1 for the next difference and -1
// for the previous one.
void TMainFrm::GoToDifference(int direction) {
    if (!session_.Comparison().Active()) return;
    // What was typed in the grid is taken first, as when another class is clicked.
    CommitGrid();
    // The comparison may not have covered the whole document yet. It is completed first, or
    // differences not found so far would be passed over and the message below could be wrong.
    if (!session_.Comparison().Ready()) {
        const BusyCursor busy;
        session_.CompleteComparison();
    }
    // Without a current class the grid's row means nothing, so the search starts from {-1, -1}.
    const int row = state_.HasCurrentClass(Document()) ? ui_->VLE->CurrentRow() : -1;
    const std::optional<EditPlace> place = session_.Comparison().NextDifference(
        {state_.HasCurrentClass(Document()) ? state_.CurrentClass : -1, row}, direction,
        Document());
    if (!place) {
        prompts_.ShowMessage(QStringLiteral("Nothing differs from the reference %1.")
                                 .arg(FileNameOf(session_.Comparison().ReferencePath())));
        return;
    }
    ShowPlace(*place);
    ui_->VLE->setFocus(Qt::OtherFocusReason);
}

// ---- Set values... ----------------------------------------------------------------------------

void TMainFrm::SetValues(const std::vector<SearchHit>& all,
                         const std::vector<SearchHit>& selected) {
    // The values are computed from the document with what was typed taken in.
    CommitGrid();
    TSetValuesFrm dialog(this, prompts_);
    dialog.SetResults(Document(), all, selected, MakeValueContext(Document().StringTable));
    if (dialog.exec() != QDialog::Accepted) return;
    // The plan belongs to the dialog, which lives until the end of this method, so a reference is
    // enough.
    const ValueSettingPlan& plan = dialog.Plan();
    std::vector<EditingSession::ValueReplacement> values;
    for (PlannedValue& value : PlannedValues(Document(), plan))
        values.push_back({value.Class, value.Row, std::move(value.Value)});
    // The count only names the step: 1 gives "setting of 1 value", 3 gives "setting of 3 values".
    const std::size_t count = plan.Changes.size();
    session_.ReplaceValues(values, "setting of " + std::to_string(count) +
                                       (count == 1 ? " value" : " values"));
    // The class on show may be among those changed, so its rows are filled in again.
    FillGrid();
}

} // namespace brenvik::ui

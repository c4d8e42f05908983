// The main window's commands that open a dialog: Hex Data..., Strings... and the grid's
// edit button. What a dialog changes reaches the document through the editing session, one
// step of its history each.

#include "document/codecs.h"
#include "ui/UHex.h"
#include "ui/UMain.h"
#include "ui/Uoe.h"
#include "ui/Uste.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui/value_editors.h"
#include "ui_UMain.h"

namespace brenvik::ui {

void TMainFrm::HexData1Click() {
    if (!state_.HasCurrentClass(Document())) return;
    const int classIndex = state_.CurrentClass;
    const int row = ui_->VLE->CurrentRow();
    if (row < 0 || row >= Document().ClassProperties.ColCount(classIndex)) return;
    CommitGrid();
    THexFrm& hexFrm = dialogs_->HexFrm;
    hexFrm.SetSubject(SubjectOf(classIndex, row));
    hexFrm.SetHexText(
        FromBytes(HexEncode(Document().ClassProperties.Item(classIndex, row).Data())));
    if (hexFrm.exec() != QDialog::Accepted) return;
    session_.ReplaceValue(classIndex, row, hexFrm.HexBytes());
    FillGrid();
}

QString TMainFrm::SubjectOf(int classIndex, int row) const {
    const TemplateDocument& doc = Document();
    const std::size_t header = static_cast<std::size_t>(classIndex);
    const QString className = header < doc.ClassHeaders.size()
                                  ? FromBytes(doc.ReadName(doc.ClassHeaders[header].NameIndex))
                                  : QString();
    return className + QStringLiteral(" / ") +
           FromBytes(doc.NameOf(doc.ClassProperties.Item(classIndex, row)));
}

void TMainFrm::Strings1Click() {
    // Typed texts are taken first: the grid is refilled with the new strings afterwards.
    CommitGrid();
    TSteFrm& steFrm = dialogs_->SteFrm;
    steFrm.SetStrings(Document().StringTable, -1);
    if (steFrm.exec() != QDialog::Accepted) return;
    session_.SetStrings(steFrm.Strings());
    FillGrid();
}

void TMainFrm::VLEEditButtonClick() {
    EditRowThroughDialog(ui_->VLE->CurrentRow(), {});
}

void TMainFrm::EditRowThroughDialog(int row, const std::vector<int>& openAt) {
    if (!state_.HasCurrentClass(Document())) return;
    const int classIndex = state_.CurrentClass;
    if (row < 0 || row >= Document().ClassProperties.ColCount(classIndex)) return;
    // Texts typed before are steps before the dialog's.
    CommitGrid();
    OfferArrayReference(row);
    struct NoneLeft {
        ~NoneLeft() { TOeFrm::SetNextReference(std::nullopt); }
    } noneLeft;
    const bool refresh =
        session_.EditThrough(classIndex, row, [&](TemplateDocument& doc, TProperty& property) {
            return EditValue(*dialogs_, prompts_, doc, classIndex, property,
                             SubjectOf(classIndex, row), openAt);
        });
    if (refresh) CatListClick();
}

} // namespace brenvik::ui

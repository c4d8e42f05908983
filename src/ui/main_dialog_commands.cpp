// The main window's commands that open a dialog: Hex Data..., Strings... and the grid's
// edit button.

#include "document/codecs.h"
#include "ui/UHex.h"
#include "ui/UMain.h"
#include "ui/Uste.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui/value_editors.h"
#include "ui_UMain.h"

namespace brenvik::ui {

void TMainFrm::HexData1Click() {
    if (!state_.HasCurrentClass(doc_)) return;
    const int row = ui_->VLE->CurrentRow();
    TList2D::RowType& properties = doc_.ClassProperties.Row(state_.CurrentClass);
    if (row < 0 || row >= static_cast<int>(properties.size())) return;
    CommitGrid();
    TProperty& property = properties[static_cast<std::size_t>(row)];
    THexFrm& hexFrm = dialogs_->HexFrm;
    hexFrm.SetHexText(FromBytes(HexEncode(property.Data())));
    if (hexFrm.exec() != QDialog::Accepted) return;
    doc_.ReplaceValue(state_.CurrentClass, property, HexDecode(ToBytes(hexFrm.HexText())));
    FillGrid();
}

void TMainFrm::Strings1Click() {
    TSteFrm& steFrm = dialogs_->SteFrm;
    steFrm.SetStrings(doc_.StringTable, -1);
    if (steFrm.exec() == QDialog::Accepted) doc_.StringTable = steFrm.Strings();
}

void TMainFrm::VLEEditButtonClick() {
    if (!state_.HasCurrentClass(doc_)) return;
    const int row = ui_->VLE->CurrentRow();
    TList2D::RowType& properties = doc_.ClassProperties.Row(state_.CurrentClass);
    if (row < 0 || row >= static_cast<int>(properties.size())) return;
    if (EditValue(*dialogs_, prompts_, doc_, state_.CurrentClass,
                  properties[static_cast<std::size_t>(row)]))
        CatListClick();
}

} // namespace brenvik::ui

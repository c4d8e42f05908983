#pragma once
// The choose-string dialog: picks one string of the string table, and can open the string
// table editor to add or rename one first.

#include "document/text.h"
#include "ui/dialog_base.h"

#include <memory>

namespace Ui {
class TSeFrm;
}

namespace brenvik::ui {

class TSteFrm;

class TSeFrm : public EditorDialog {
    Q_OBJECT
public:
    TSeFrm(QWidget* parent, Prompts& prompts, TSteFrm& stringEditor);
    ~TSeFrm() override;

public: // what the caller fills and reads back
    // SeBox lists stringTable in table order with entry selected (none when it is not a
    // position of the list). "Edit strings..." edits this same table.
    void SetStrings(StringList& stringTable, int selected);
    // The position selected in SeBox, -1 for none.
    [[nodiscard]] int SelectedIndex() const;

public: // handlers
    void SeBtnClick();

private:
    void FillBox(int selected);

    std::unique_ptr<::Ui::TSeFrm> ui_;
    TSteFrm& stringEditor_;
    StringList* stringTable_ = nullptr;
};

} // namespace brenvik::ui

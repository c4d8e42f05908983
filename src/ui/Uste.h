#pragma once
// The string table editor: append, rename in place and delete the last entry, so that
// every surviving string keeps its index.

#include "document/text.h"
#include "ui/dialog_base.h"

#include <memory>

namespace Ui {
class TSteFrm;
}

namespace brenvik::ui {

class Anchors;

class TSteFrm : public EditorDialog {
    Q_OBJECT
public:
    TSteFrm(QWidget* parent, Prompts& prompts);
    ~TSteFrm() override;

public: // what the caller fills and reads back
    // StList := strings with entry selected (none when it is not a position of the list);
    // StEd shows the selected entry, or nothing.
    void SetStrings(const StringList& strings, int selected);
    [[nodiscard]] StringList Strings() const;
    [[nodiscard]] int SelectedIndex() const; // -1 for none

public: // handlers
    void StListClick();
    void AddBtnClick();
    void DelBtnClick();
    void ChangeBtnClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<::Ui::TSteFrm> ui_;
};

} // namespace brenvik::ui

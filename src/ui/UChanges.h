#pragma once
// Changes...: every difference between the document and the file as opened, one row each;
// double-clicking a row (or Enter on it) closes the list and goes to that class and row.

#include "session/change_list.h"
#include "ui/dialog_base.h"

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TChangesFrm;
}

namespace brenvik::ui {

class ChangeListModel;

class TChangesFrm : public EditorDialog {
    Q_OBJECT
public:
    TChangesFrm(QWidget* parent, Prompts& prompts);
    ~TChangesFrm() override;

public: // what the caller fills and reads back
    void SetChanges(std::vector<ChangeLine> changes);
    [[nodiscard]] int RowCount() const;
    // The text of a cell, as shown.
    [[nodiscard]] QString Text(int row, int column) const;
    // The change the user went to (the dialog then closed with OK); nullopt after Close.
    [[nodiscard]] std::optional<ChangeLine> Chosen() const { return chosen_; }
    // Goes to the change in row (what a double-click does).
    void GoTo(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();

    std::unique_ptr<::Ui::TChangesFrm> ui_;
    ChangeListModel* model_ = nullptr;
    std::optional<ChangeLine> chosen_;
};

} // namespace brenvik::ui

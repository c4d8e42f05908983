#pragma once
// Changes...: every difference between the document and the file as opened, one row each, or,
// while the window compares with a reference, every difference from that reference;
// double-clicking a row (or Enter on it) closes the list and goes to that class and row.

#include "session/change_list.h"
#include "ui/dialog_base.h"

#include <functional>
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
    // The differences from the reference named referenceName, listed when the user chooses
    // them (list() runs then); an empty list() offers no such choice.
    void SetReferenceChanges(std::function<std::vector<ChangeLine>()> list,
                             const QString& referenceName);
    // Shows the differences from the reference (true) or the unsaved changes.
    void ShowReferenceChanges(bool reference);
    [[nodiscard]] QString CountText() const;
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
    void ShowList(bool reference);

    std::optional<ChangeLine> chosen_;
    std::vector<ChangeLine> changes_;
    std::function<std::vector<ChangeLine>()> referenceList_;
    QString referenceName_;
};

} // namespace brenvik::ui

#pragma once
// What every small dialog of the editor shares: a title bar with a close button only,
// centred on its parent, and no answer to the Escape key (only OK, Cancel and the title
// bar's close button end it). Each time it opens, the focus is on its main field.

#include <QDialog>

namespace brenvik::ui {

class EditorDialog : public QDialog {
public:
    explicit EditorDialog(QWidget* parent);

protected:
    // For a dialog that cannot be resized: fixes its client size.
    void FixClientSize(QSize size);
    // The control that takes the focus whenever the dialog opens; when it is disabled, the
    // next one in the tab order that can take it.
    void SetMainField(QWidget* field) { mainField_ = field; }
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* mainField_ = nullptr;
};

} // namespace brenvik::ui

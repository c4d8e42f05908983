#pragma once
// What every small dialog of the editor shares: a title bar with a close button only,
// centred on its parent, and no answer to the Escape key (only OK, Cancel and the title
// bar's close button end it).

#include <QDialog>

namespace brenvik::ui {

class EditorDialog : public QDialog {
public:
    explicit EditorDialog(QWidget* parent);

protected:
    // For a dialog that cannot be resized: fixes its client size.
    void FixClientSize(QSize size);
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace brenvik::ui

#pragma once
// What every small dialog of the editor shares: a title bar with a close button only,
// centred on its parent, and no answer to the Escape key (only OK, Cancel and the title
// bar's close button end it). Each time it opens, the focus is on its main field. Its
// commands run inside the command guard with the prompts it was given.

#include <QDialog>

namespace brenvik::ui {

class Prompts;

class EditorDialog : public QDialog {
public:
    EditorDialog(QWidget* parent, Prompts& prompts);

    // Names what the dialog edits after its own caption and a dash ("Hex Data - gCChestSpec /
    // Stock", the dash an em dash); an empty subject leaves the caption alone. The dialog
    // widens as far as the caption needs in its title bar, within its screen.
    void SetSubject(const QString& subject);

protected:
    // For a dialog that cannot be resized: fixes its client size.
    void FixClientSize(QSize size);
    // The control that takes the focus whenever the dialog opens; when it is disabled, the
    // next one in the tab order that can take it.
    void SetMainField(QWidget* field) { mainField_ = field; }
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    Prompts& prompts_; // the window's, for as long as the dialog lives

private:
    QWidget* mainField_ = nullptr;
    QString caption_; // the dialog's own caption, before any subject
    QSize fixedSize_; // the size FixClientSize gave, when it did
};

} // namespace brenvik::ui

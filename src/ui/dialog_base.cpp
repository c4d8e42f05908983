/*
 * Gets the shared behaviour by overriding two events: the focus is chosen after QDialog has
 * handled the show, and Escape is taken before QDialog could reject the dialog.
 */
#include "ui/dialog_base.h"

#include <QKeyEvent>

namespace brenvik::ui {

EditorDialog::EditorDialog(QWidget* parent, Prompts& prompts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      prompts_(prompts) {
    setModal(true);
}

void EditorDialog::FixClientSize(QSize size) {
    setFixedSize(size);
    setSizeGripEnabled(false);
}

void EditorDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mainField_) return;
    // A dialog otherwise reopens with the focus where it was left, on the button that
    // closed it.
    QWidget* field = mainField_;
    // The focus chain is circular, so the walk gives up when it is back at the main field or
    // leaves the dialog; with no control able to take the focus it would otherwise not end.
    while (!field->isEnabled() || !(field->focusPolicy() & Qt::TabFocus)) {
        field = field->nextInFocusChain();
        if (field == mainField_ || !isAncestorOf(field)) return;
    }
    field->setFocus(Qt::OtherFocusReason);
}

void EditorDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace brenvik::ui

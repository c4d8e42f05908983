#include "ui/dialog_base.h"

#include <QKeyEvent>

namespace brenvik::ui {

EditorDialog::EditorDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setModal(true);
}

void EditorDialog::FixClientSize(QSize size) {
    setFixedSize(size);
    setSizeGripEnabled(false);
}

void EditorDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace brenvik::ui

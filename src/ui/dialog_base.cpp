#include "ui/dialog_base.h"

#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace brenvik::ui {

EditorDialog::EditorDialog(QWidget* parent, Prompts& prompts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      prompts_(prompts) {
    setModal(true);
}

void EditorDialog::FixClientSize(QSize size) {
    fixedSize_ = size;
    setFixedSize(size);
    setSizeGripEnabled(false);
}

void EditorDialog::SetSubject(const QString& subject) {
    if (caption_.isNull()) caption_ = windowTitle();
    const QString title =
        subject.isEmpty() ? caption_ : caption_ + QStringLiteral(" \u2014 ") + subject;
    setWindowTitle(title);
    // Besides the caption, a title bar holds the icon and up to three buttons, each about as
    // wide as the bar is high (as for the message boxes).
    int needed = fontMetrics().horizontalAdvance(title) +
                 4 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    if (const QScreen* screen = this->screen())
        needed = std::min(needed, screen->availableGeometry().width());
    if (fixedSize_.isValid()) {
        setFixedSize(std::max(fixedSize_.width(), needed), fixedSize_.height());
    } else if (width() < needed) {
        resize(needed, height());
    }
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

#pragma once
// Which key presses count as typed characters for the lists' key-press handlers.

#include <QKeyEvent>

namespace brenvik::ui {

// A key that produces a character: letters, digits, punctuation, Space, Enter, Backspace,
// Escape and control characters; not Tab, which moves the focus, nor keys without text.
[[nodiscard]] inline bool IsCharacterKey(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    return event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab;
}

[[nodiscard]] inline bool IsEnterKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace brenvik::ui

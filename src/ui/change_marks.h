#pragma once
// How the editor marks what differs from the file as opened: a dot before the name (a row's
// key, a class in the list) and the value in bold. Unmarked entries get a blank of the same
// size, so that marked and unmarked names line up.

#include <QFont>
#include <QPixmap>

namespace brenvik::ui {

[[nodiscard]] const QPixmap& ChangeMark();
[[nodiscard]] const QPixmap& NoChangeMark();
// The mark for an entry, changed or not.
[[nodiscard]] inline const QPixmap& MarkFor(bool changed) {
    return changed ? ChangeMark() : NoChangeMark();
}
// font as a marked value shows it.
[[nodiscard]] QFont MarkedFont(QFont font);

} // namespace brenvik::ui

#pragma once
// How the editor marks what differs from the reference it compares with, beside the marks of
// unsaved changes (change_marks.h): a second mark after the change mark, an amber diamond for
// a class or row that differs and a green cross for one the reference lacks, and the value
// cell tinted alike; the tooltip shows the reference's value. While the window compares, every
// entry has room for both marks, so that marked and unmarked names line up.

#include "session/reference_comparison.h"

#include <QBrush>
#include <QPixmap>
#include <QString>
#include <QVariant>

namespace brenvik::ui {

// The marks before a name: the change mark alone, or, while comparing, both.
[[nodiscard]] const QPixmap& MarksFor(bool changed, bool comparing, ReferenceMark reference);
// What the value cell's background is while comparing; no brush (the view's own) when the
// row is the same.
[[nodiscard]] QVariant ReferenceBackground(ReferenceMark reference);
// "Reference: TEXT" for a row that differs, "Not in the reference" for one the reference
// lacks; empty for the same.
[[nodiscard]] QString ReferenceTip(ReferenceMark reference, const QString& referenceText);
// The size of the marks before a name.
[[nodiscard]] QSize MarksSize(bool comparing);

} // namespace brenvik::ui

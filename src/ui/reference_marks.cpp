/*
 * Builds the pictures, tints and tooltips that show how an entry compares with the reference.
 * MarksFor passes on the plain change mark when nothing is compared; otherwise it picks one of six
 * pixmaps made by BothMarks, which puts the change mark on the left and lets DrawReferenceMark
 * paint the right. MarksSize measures a picture got from MarksFor, so the two cannot disagree.
 */
#include "ui/reference_marks.h"

#include "ui/change_marks.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <array>

namespace brenvik::ui {

namespace {

constexpr int Gap = 2;

const QColor DiffersColour(0xD9, 0x8C, 0x00); // amber
const QColor AddedColour(0x2E, 0x9E, 0x44);   // green

void DrawReferenceMark(QPainter& painter, QRectF box, ReferenceMark reference) {
    painter.setRenderHint(QPainter::Antialiasing);
    switch (reference) {
    case ReferenceMark::Same:
        // The right half stays transparent but keeps its width.
        return;
    case ReferenceMark::Differs: {
        QPainterPath diamond;
        const QPointF centre = box.center();
        diamond.moveTo(centre.x(), box.top());
        diamond.lineTo(box.right(), centre.y());
        diamond.lineTo(centre.x(), box.bottom());
        diamond.lineTo(box.left(), centre.y());
        diamond.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(DiffersColour);
        painter.drawPath(diamond);
        return;
    }
    case ReferenceMark::Added:
        painter.setPen(QPen(AddedColour, 2.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(box.center().x(), box.top()),
                         QPointF(box.center().x(), box.bottom()));
        painter.drawLine(QPointF(box.left(), box.center().y()),
                         QPointF(box.right(), box.center().y()));
        return;
    }
}

QPixmap BothMarks(bool changed, ReferenceMark reference) {
    const QSize mark = ChangeMark().size();
    // A 10 by 10 change mark gives a 22 by 10 pixmap, with the second mark's box running from 12.5
    // to 21.5 across. The half-pixel inset keeps smoothed edges inside the pixmap.
    QPixmap pixmap(mark.width() * 2 + Gap, mark.height());
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 0, MarkFor(changed));
    DrawReferenceMark(painter,
                      QRectF(mark.width() + Gap + 0.5, 0.5, mark.width() - 1, mark.height() - 1),
                      reference);
    return pixmap;
}

} // namespace

const QPixmap& MarksFor(bool changed, bool comparing, ReferenceMark reference) {
    if (!comparing) return MarkFor(changed);
    // Made on first use, because a QPixmap needs the running GUI application. The index is 3 for
    // changed plus the reference's value, which must lie in 0 to 2: changed with value 1 gives 4,
    // and 4 % 3 leads back to 1.
    static const std::array<QPixmap, 6> marks = [] {
        std::array<QPixmap, 6> made;
        for (int k = 0; k < 6; ++k)
            made[static_cast<std::size_t>(k)] =
                BothMarks(k >= 3, static_cast<ReferenceMark>(k % 3));
        return made;
    }();
    return marks[static_cast<std::size_t>((changed ? 3 : 0) + static_cast<int>(reference))];
}

QSize MarksSize(bool comparing) {
    return MarksFor(false, comparing, ReferenceMark::Same).size();
}

QVariant ReferenceBackground(ReferenceMark reference) {
    switch (reference) {
    case ReferenceMark::Same:
        break;
    case ReferenceMark::Differs:
        return QBrush(QColor(0xFF, 0xF1, 0xD6));
    case ReferenceMark::Added:
        return QBrush(QColor(0xE2, 0xF5, 0xE4));
    }
    return {};
}

// referenceText is used for Differs alone, so it may be empty otherwise.
QString ReferenceTip(ReferenceMark reference, const QString& referenceText) {
    switch (reference) {
    case ReferenceMark::Same:
        break;
    case ReferenceMark::Differs:
        return QStringLiteral("Reference: ") + referenceText;
    case ReferenceMark::Added:
        return QStringLiteral("Not in the reference");
    }
    return {};
}

} // namespace brenvik::ui

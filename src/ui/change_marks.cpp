/*
 * Draws the dot and its blank counterpart once each, on first use, and hands out references to
 * them from then on. The first call needs a running QApplication, and a later palette change does
 * not recolour the dot.
 */
#include "ui/change_marks.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>

namespace brenvik::ui {

namespace {
constexpr int MarkSize = 8;

QPixmap Blank() {
    QPixmap pixmap(MarkSize, MarkSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}
} // namespace

const QPixmap& ChangeMark() {
    static const QPixmap mark = [] {
        QPixmap pixmap = Blank();
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The base colour around it keeps it visible on a selected (highlighted) row too.
        painter.setPen(QPen(QApplication::palette().color(QPalette::Base), 1));
        painter.setBrush(QApplication::palette().color(QPalette::Highlight));
        // Half a pixel of inset keeps the one-pixel outline inside the pixmap: the ellipse runs
        // from 0.5 to 7.5 and its pen from 0 to 8.
        painter.drawEllipse(QRectF(0.5, 0.5, MarkSize - 1, MarkSize - 1));
        return pixmap;
    }();
    return mark;
}

const QPixmap& NoChangeMark() {
    static const QPixmap blank = Blank();
    return blank;
}

QFont MarkedFont(QFont font) {
    font.setBold(true);
    return font;
}

} // namespace brenvik::ui

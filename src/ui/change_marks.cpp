#include "ui/change_marks.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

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
        painter.setPen(Qt::NoPen);
        painter.setBrush(QApplication::palette().color(QPalette::Highlight));
        painter.drawEllipse(QRectF(1, 1, MarkSize - 2, MarkSize - 2));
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

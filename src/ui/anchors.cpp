/*
 * Lays out controls again by arithmetic on the rectangles they had when they were added. Each
 * resize of the container starts from those stored rectangles and not from the last result, so
 * rounding and the clamp at zero do not build up over many resizes.
 */
#include "ui/anchors.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace brenvik::ui {

Anchors::Anchors(QWidget* container, QSize designSize)
    : QObject(container), container_(container), designSize_(designSize) {
    container->installEventFilter(this);
}

void Anchors::Add(QWidget* control, Qt::Edges edges) {
    controls_.push_back({control, control->geometry(), edges});
}

void Anchors::Apply() {
    // How far the container is from its design size; negative when it is smaller.
    const int dx = container_->width() - designSize_.width();
    const int dy = container_->height() - designSize_.height();
    for (const Anchored& item : controls_) {
        QRect r = item.design;
        const bool left = item.edges.testFlag(Qt::LeftEdge);
        const bool right = item.edges.testFlag(Qt::RightEdge);
        const bool top = item.edges.testFlag(Qt::TopEdge);
        const bool bottom = item.edges.testFlag(Qt::BottomEdge);
        // Example: design width 400, container now 500, so dx is 100. A control at x 10, 80 wide,
        // becomes 180 wide with both edges, moves to 110 with the right alone, to 60 with neither,
        // and stays put with the left alone.
        if (left && right)
            r.setWidth(std::max(0, r.width() + dx));
        else if (right)
            r.moveLeft(r.left() + dx);
        else if (!left)
            r.moveLeft(r.left() +
                       dx / 2); // anchored to neither side: keeps its place relative to the centre
        if (top && bottom)
            r.setHeight(std::max(0, r.height() + dy));
        else if (bottom)
            r.moveTop(r.top() + dy);
        else if (!top)
            r.moveTop(r.top() + dy / 2);
        item.control->setGeometry(r);
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    // A widget already has its new size when its resize event arrives, so Apply reads the current
    // one.
    if (watched == container_ && event->type() == QEvent::Resize) Apply();
    return QObject::eventFilter(watched, event);
}

int WidenToText(std::initializer_list<QWidget*> controls) {
    int growth = 0;
    for (QWidget* control : controls) {
        const int needed = control->sizeHint().width();
        if (needed <= control->width()) continue;
        // Measured before the lines below change width().
        growth = std::max(growth, needed - control->width());
        control->setMinimumWidth(needed);
        control->resize(needed, control->height());
    }
    return growth;
}

} // namespace brenvik::ui

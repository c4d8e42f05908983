#pragma once
// Keeps each control's distances to the edges it is anchored to when its container is
// resized, the way the forms were laid out: fixed rectangles plus anchors.

#include <QObject>
#include <QRect>
#include <QSize>

#include <initializer_list>
#include <vector>

class QWidget;

namespace brenvik::ui {

class Anchors : public QObject {
public:
    // designSize is the container's size that the controls' rectangles were laid out for.
    Anchors(QWidget* container, QSize designSize);

    // Anchors control to edges (any of Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge,
    // Qt::BottomEdge); its current geometry is its design rectangle.
    void Add(QWidget* control, Qt::Edges edges);
    // Places every control for the container's current size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchored {
        QWidget* control;
        QRect design;
        Qt::Edges edges;
    };
    QWidget* container_;
    QSize designSize_;
    std::vector<Anchored> controls_;
};

// Widens each control whose text does not fit its width to the width the text needs (its
// size hint, kept as its minimum width) and returns the largest growth, 0 when every text
// fits. The caller moves what lies to the right of them by that much.
int WidenToText(std::initializer_list<QWidget*> controls);

} // namespace brenvik::ui

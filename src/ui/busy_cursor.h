#pragma once
// The busy cursor for as long as the object lives: reading and writing a large template
// takes a noticeable moment.

#include <QApplication>

namespace brenvik::ui {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace brenvik::ui

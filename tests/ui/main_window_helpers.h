#pragma once
// What the tests of the main window share: its actions and controls by name, opening a file
// through File -> Open..., clicking a class, typing into the grid, reading a file back.

#include "window_test_support.h"

#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

#include <filesystem>

namespace brenvik::ui::testing {

inline QAction& Action(TMainFrm& window, const char* name) {
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    if (!action) qFatal("no action %s", name);
    return *action;
}

template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no control %s", name);
    return child;
}

inline QListView& CatList(TMainFrm& window) {
    return window.ClassList();
}
inline KeyValueGrid& Grid(TMainFrm& window) {
    return window.Grid();
}

inline QStringList GridValues(TMainFrm& window) {
    QStringList values;
    for (int i = 0; i < Grid(window).DataRowCount(); ++i)
        values.append(Grid(window).Value(i));
    return values;
}

inline void ShowMainWindow(TMainFrm& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (QWidget* last = window.focusWidget()) last->setFocus(Qt::ActiveWindowFocusReason);
}

inline void Open(EditorSession& session, const std::filesystem::path& path) {
    session.Prompts.OpenAnswers.push_back(FromPath(path));
    Action(session.Window(), "Open1").trigger();
}

// Clicks the class's entry in the list; the selection command runs once the click is done.
inline void ClickClass(TMainFrm& window, int row) {
    QTest::mouseClick(CatList(window).viewport(), Qt::LeftButton, {},
                      CatList(window).visualRect(CatList(window).model()->index(row, 0)).center());
    QCoreApplication::processEvents();
}

// Types text into row r of the grid in place of what it held.
inline void TypeIntoRow(TMainFrm& window, int r, const QString& text) {
    window.activateWindow(); // back from a dialog
    QVERIFY(QTest::qWaitForWindowActive(&window));
    Grid(window).setFocus();
    Grid(window).SetCurrentRow(r);
    QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
    Grid(window).CurrentLineEdit()->selectAll();
    QTest::keyClick(Grid(window).CurrentLineEdit(), Qt::Key_Delete);
    QTest::keyClicks(Grid(window).CurrentLineEdit(), text);
}

// Clicks row r's value cell as a person does: the row becomes current with its editor open
// and focused (the cell left is taken in first). For the main window's grid or a dialog's.
inline void ClickValueCell(KeyValueGrid& grid, int r) {
    const QRect cell = grid.visualRect(grid.Model().index(r, KeyValueModel::ValueColumn));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(grid.CurrentLineEdit() != nullptr && grid.CurrentLineEdit()->hasFocus());
    QCOMPARE(grid.CurrentRow(), r);
}
inline void ClickValueCell(TMainFrm& window, int r) {
    ClickValueCell(Grid(window), r);
}

// Clicks row r's value cell and types text over what it held (Ctrl+A, then the keys); the
// cell's editing goes on.
inline void TypeInCell(TMainFrm& window, int r, const QString& text) {
    ClickValueCell(window, r);
    QTest::keyClick(Grid(window).CurrentLineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Grid(window).CurrentLineEdit(), text);
}

// The window active again after a dialog closed, with the focus back where it was, as the
// desktop makes it: the offscreen platform leaves the hidden dialog the active window.
inline void BackToWindow(TMainFrm& window) {
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (QApplication::activeWindow() != &window) QApplication::setActiveWindow(&window);
    QCOMPARE(QApplication::activeWindow(), &window);
    if (QWidget* last = window.focusWidget()) last->setFocus(Qt::ActiveWindowFocusReason);
}

// A key pressed wherever the focus is, shortcuts included.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) qFatal("no widget has the focus");
    QTest::keyClick(focus, key, modifiers);
}

inline TemplateDocument ReadBack(const std::filesystem::path& path) {
    TemplateDocument doc;
    const ReadResult result = ReadTemplate(doc, path.string());
    if (result.Outcome != ReadOutcome::Completed)
        qFatal("could not read back %s", path.string().c_str());
    return doc;
}

} // namespace brenvik::ui::testing

// The main window and its commands, driven as a user would: menus, the class list, the
// grid's cells, and the dialogs they open, on real files in a temporary folder.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "ui/UHex.h"
#include "ui/UMain.h"
#include "ui/Uste.h"
#include "ui/change_marks.h"
#include "ui/class_list_model.h"
#include "ui/command_guard.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "values/lookup_files.h"

#include "build_config.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// Used both as a property's type in Sample and as the name under which tests write an enum list.
// The two have to be the same text, or the Dir row would have no list to offer; the row's key in
// the grid quotes it as well.
const std::string DirectionType = "bTPropertyContainer<enum gEDirection>";

// Three classes: one with a property of each kind of row, one without properties, one
// more to switch to.
TemplateLayout Sample() {
    TemplateLayout layout;
    // These are extra strings, not the whole table: the names of the classes are found in the
    // document's string table too, though they are not listed here.
    layout.strings = {"Forest.tple", "FOREST", "forest"};
    layout.guid1 = Hex("00112233 44556677 8899AABB CCDDEEFF 2A000000");
    // Tests address classes and rows by position, so the order matters. Hero is class 0 with
    // Speed, Count, Active, Dir and Pos as rows 0 to 4, Empty is class 1 and Tail is class 2 with
    // the single row N. Inserting a class or a property shifts the numbers that many tests below
    // rely on.
    layout.classes = {
        {"Hero",
         {{"Speed", "float", F32(1.5f)},
          {"Count", "int", I32(7)},
          {"Active", "bool", U8(0)},
          {"Dir", DirectionType, U16(201) + I32(2)},
          {"Pos", "bCVector", F32(1) + F32(2) + F32(3)}}},
        {"Empty", {}},
        {"Tail", {{"N", "int", I32(3)}}},
    };
    return layout;
}

// Sample whose header points at a copy of its string section in the tail of the last class,
// inside the classes: the file reads completely, and no save may write it back.
TemplateLayout SampleWithStringSectionInsideTheClasses() {
    TemplateLayout layout = Sample();
    // The copy is laid out by hand: four marker bytes, one more byte, a 32-bit count of strings,
    // then each string behind its 16-bit length. Its strings come from StringTableOf, so the copy
    // holds the same table as the one built from the layout.
    Bytes section = U32(0xDEADBEEF) + U8(1);
    const std::vector<std::string> strings = StringTableOf(layout);
    section += I32(static_cast<std::int32_t>(strings.size()));
    for (const std::string& text : strings)
        section += U16(static_cast<std::uint16_t>(text.size())) + text;
    layout.classes.back().tail = section;
    // The layout is built once here just to learn where the copy lands. find returns the first
    // place where the four marker bytes occur, so the copy has to come before any other section
    // that starts with them. The header field is set to that offset, and the caller's own build
    // then writes it into the file.
    layout.stringTableOffsetField =
        static_cast<std::int32_t>(BuildTemplate(layout).find(section.substr(0, 4)));
    return layout;
}

// The answer of a "..." button without an editor behind it, naming this build's version.
QString NotAvailableInThisVersion() {
    return QStringLiteral("Not available in this version (v") +
           QString::fromLatin1(build::Version) + QStringLiteral(")!");
}

// Reads what the list displays and not the document, so a test can tell the two apart after the
// string table was edited.
QStringList ClassNames(TMainFrm& window) {
    return ClassListTexts(CatList(window));
}

// Gives -1 when the list has no current index, because an invalid QModelIndex has row -1. The
// current row is not the same as the selected one: Qt keeps them apart, and clearing the selection
// leaves the current index where it was.
int CurrentClassRow(TMainFrm& window) {
    return CatList(window).currentIndex().row();
}

// Looks at the selection and ignores the current index, which may still name a row when nothing is
// selected.
bool NoClassSelected(TMainFrm& window) {
    return CatList(window).selectionModel()->selectedIndexes().isEmpty();
}

// Counts by DataRowCount and not by the model's rows: a grid without data still has one blank row
// in its model, which would otherwise turn up here as a key.
QStringList GridKeys(TMainFrm& window) {
    QStringList keys;
    for (int i = 0; i < Grid(window).DataRowCount(); ++i)
        keys.append(Grid(window).Key(i));
    return keys;
}

// Menus fills this by position, so the order of the fields has to stay the order of the actions
// there: Save, Save as, Strings.
struct MenuState {
    bool save, saveAs, strings;
};
MenuState Menus(TMainFrm& window) {
    return {Action(window, "Save1").isEnabled(), Action(window, "Saveas1").isEnabled(),
            Action(window, "Strings1").isEnabled()};
}

} // namespace

// Qt Test runs the private slots as tests, apart from cleanup and the slots ending in _data, which
// supply the rows that a test of the same name reads with QFETCH. The class has no fields, so
// tests pass nothing to each other; those that need a window make an EditorSession of their own
// and queue the answers to its prompts before they run a command.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and after each data row. A window or dialog left visible
    // fails the test that left it, which is why tests that show the main window hide it or close
    // it before they return.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void StartsWithNoDocumentAndItsWindowsCreatedInOrder() {
        EditorSession session;
        TMainFrm& window = session.Window();
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik"));
        QCOMPARE(window.State().CurrentClass, -1);
        QVERIFY(window.Session().FileName().empty());
        QCOMPARE(CatList(window).model()->rowCount(), 0);
        QCOMPARE(Grid(window).DataRowCount(), 0);
        // The grid has no data row, yet its model has one: the blank row that an empty grid
        // displays. Code that wants properties has to go by DataRowCount.
        QCOMPARE(Grid(window).model()->rowCount(), 1);
        QVERIFY(session.Prompts.Messages.isEmpty());
        QStringList enabled;
        // The names of the enabled actions are gathered in the order of this list, so the expected
        // list below keeps the same order. Save, Save as and Strings are the ones that need a
        // document and have to be disabled here.
        for (const char* name :
             {"Open1", "Save1", "Saveas1", "Exit1", "HexData1", "Strings1", "About1"})
            if (Action(window, name).isEnabled()) enabled.append(name);
        QCOMPARE(enabled, (QStringList{"Open1", "Exit1", "HexData1", "About1"}));
        QStringList dialogs;
        // QObject appends a child to its parent's list when it gets that parent, so the order of
        // children() shows the order in which the dialogs were created.
        for (QObject* child : window.children())
            if (qobject_cast<QDialog*>(child)) dialogs.append(child->objectName());
        QCOMPARE(dialogs, (QStringList{"RseFrm", "SteFrm", "SeFrm", "OeFrm", "EtpeFrm", "HexFrm",
                                       "ChangesFrm"}));
        QStringList tabOrder;
        const QStringList controls{"CatList", "VLE", "G1Ed", "G2Ed"};
        // Follows the focus chain from the class list and notes the four controls as they come up.
        // The chain is a ring: if one of them were not in it, the walk would come round and note
        // CatList a second time, so the loop still ends and the comparison fails.
        for (QWidget* widget = Child<QWidget>(&window, "CatList"); tabOrder.size() < 4;
             widget = widget->nextInFocusChain())
            if (controls.contains(widget->objectName())) tabOrder.append(widget->objectName());
        QCOMPARE(tabOrder, controls);
        QVERIFY(UsesOurFixedFont(Child<QLineEdit>(&window, "G1Ed")));
        QVERIFY(UsesOurFixedFont(Child<QLineEdit>(&window, "G2Ed")));
    }

    // The menu bar's captions carry access keys (Alt+F, Alt+E, Alt+A); the file commands,
    // Undo, Redo, the find items and the walk through the differences from a reference have
    // keys, the other items none.
    void MenuHasItsCaptionsAccessKeysAndShortcuts() {
        EditorSession session;
        TMainFrm& window = session.Window();
        QStringList entries;
        const QStringList withKeys{"Open1",
                                   "Save1",
                                   "Saveas1",
                                   "Exit1",
                                   "Undo1",
                                   "Redo1",
                                   "Find1",
                                   "FindNext1",
                                   "FindPrevious1",
                                   "Nextdifference1",
                                   "Previousdifference1"};
        // Each menu bar entry is turned into one text, such as "&File: Open..., Compare with...",
        // with "|" for a separator. An entry that has no menu of its own, such as About, gives its
        // caption alone. One comparison then checks captions, access keys, order and grouping
        // together.
        for (QAction* entry : window.menuBar()->actions()) {
            QStringList items;
            if (entry->menu())
                for (QAction* item : entry->menu()->actions()) {
                    items.append(item->isSeparator() ? QStringLiteral("|") : item->text());
                    // Items in withKeys skip the check that follows, which insists that an item
                    // has no shortcut at all. A new item with a key has to be added to that list
                    // and to the key checks further down.
                    if (withKeys.contains(item->objectName())) continue;
                    QVERIFY2(item->shortcuts().isEmpty(), qPrintable(item->text()));
                }
            entries.append(entry->text() + (items.isEmpty() ? "" : ": " + items.join(", ")));
        }
        QCOMPARE(entries, (QStringList{"&File: Open..., Compare with..., Stop comparing, Save, "
                                       "Save as..., Merge mods..., Exit",
                                       "&Edit: Hex Data..., Strings..., |, Undo, Redo, |, "
                                       "Revert to original, Changes..., |, Reset to reference, "
                                       "Reset class to reference, Reset all to reference, Next "
                                       "difference, Previous difference, |, Find..., Find next, "
                                       "Find previous",
                                       "&About"}));
        // Redo1 is listed twice because it answers to two keys, Ctrl+Shift+Z and Ctrl+Y.
        const std::pair<const char*, QKeySequence> keys[] = {
            {"Open1", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Save1", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"Saveas1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
            {"Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
            {"Undo1", QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {"Redo1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            {"Redo1", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        };
        // Asks whether the key is among all of the action's shortcuts. shortcut() returns just the
        // first one, so it could not confirm both keys of Redo1.
        for (const auto& [name, key] : keys)
            QVERIFY2(Action(window, name).shortcuts().contains(key), name);
        QCOMPARE(Action(window, "Find1").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(Action(window, "FindNext1").shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(Action(window, "FindPrevious1").shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
        QCOMPARE(Action(window, "Nextdifference1").shortcut(), QKeySequence(Qt::Key_F7));
        QCOMPARE(Action(window, "Previousdifference1").shortcut(),
                 QKeySequence(Qt::SHIFT | Qt::Key_F7));
    }

    // The keys as a user presses them in the window.
    void TheUsualKeysRunTheirCommands() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        // PressKey names no target widget, so the window has to be on screen and the focus in a
        // known place before the first key.
        ShowMainWindow(window);
        CatList(window).setFocus();

        // Opens each menu by its access key and leaves it again. The waits are needed because a
        // popup may appear and disappear some time after the key.
        for (const auto& [key, menu] : {std::pair{Qt::Key_F, "File1"}, {Qt::Key_E, "Edit1"}}) {
            PressKey(key, Qt::AltModifier);
            auto* opened = Child<QMenu>(&window, menu);
            QTRY_VERIFY2(opened->isVisible(), menu);
            QTest::keyClick(opened, Qt::Key_Escape);
            QTRY_VERIFY(!opened->isVisible());
            // Closing the popup is not enough: the menu bar can stay active and would take the
            // next key. The window is made active again, a second Escape leaves the menu bar, and
            // the focus check confirms that later keys reach the class list.
            BackToWindow(window);
            PressKey(Qt::Key_Escape); // out of the menu bar too
            QCOMPARE(QApplication::focusWidget(), &CatList(window));
        }
        // About has no menu to open, so its access key runs the command at once and the message is
        // recorded by the session's prompts.
        PressKey(Qt::Key_A, Qt::AltModifier);
        QCOMPARE(session.Prompts.Messages.size(), 1); // About
        QVERIFY(session.Prompts.Messages[0].startsWith(QStringLiteral("Brenvik v")));

        // The answer is queued before the key is pressed because the command asks for its file
        // while the key is being handled. The same order holds wherever a test queues an answer.
        session.Prompts.OpenAnswers.push_back(FromPath(path));
        PressKey(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        ClickClass(window, 0);
        TypeInCell(window, 1, "8");
        PressKey(Qt::Key_S, Qt::ControlModifier); // takes the cell in, then saves
        QCOMPARE(ReadBack(path).ClassProperties.Item(0, 1).Data(), I32(8));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));

        // An empty answer stands for a cancelled dialog. The path that was suggested shows that
        // the key did reach Save as, although nothing is saved.
        session.Prompts.SaveAnswers.push_back(std::nullopt);
        PressKey(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(session.Prompts.SaveSuggestions, QStringList{FromPath(path)});
        PressKey(Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!window.isVisible());
        // Prompts that came up without the test having prepared for them would be listed here.
        QVERIFY(session.Prompts.Unexpected.isEmpty());
    }

    void ControlsKeepTheirAnchorsWhenTheWindowIsResized() {
        EditorSession session;
        TMainFrm& window = session.Window();
        ShowMainWindow(window);
        QWidget* client = window.centralWidget();
        // At the size the controls were laid out for (the window opens larger, for its keys).
        window.resize(729, 449 + window.menuBar()->height());
        // The window's height includes the menu bar while the controls are placed in the central
        // widget, so the window was made 449 pixels plus the menu bar high to give the controls
        // 729 by 449.
        QTRY_COMPARE(client->size(), QSize(729, 449));
        // The numbers leave 8 pixels at the edges: the list ends at 8 + 433 = 441 of 449, and the
        // grid at 200 + 521 = 721 of 729 across and 56 + 385 = 441 down.
        QCOMPARE(Child<QWidget>(&window, "CatList")->geometry(), QRect(8, 8, 185, 433));
        QCOMPARE(Child<QWidget>(&window, "VLE")->geometry(), QRect(200, 56, 521, 385));
        // The window grows by 100 across and 40 down. The list takes the height alone, 433 to 473,
        // and keeps its width of 185. The grid takes both, 521 to 621 and 385 to 425.
        window.resize(window.width() + 100, window.height() + 40);
        QTRY_COMPARE(client->size(), QSize(829, 489));
        QCOMPARE(Child<QWidget>(&window, "CatList")->geometry(), QRect(8, 8, 185, 473));
        // the GUID captions keep their width where their text fits, and push the fields
        // (which keep their right edges) where it does not
        const int growth = std::max({0, Child<QWidget>(&window, "Label1")->sizeHint().width() - 41,
                                     Child<QWidget>(&window, "Label2")->sizeHint().width() - 41});
        QCOMPARE(Child<QWidget>(&window, "Label1")->geometry().topLeft(), QPoint(200, 8));
        // growth is how far the wider caption exceeds 41 pixels, so it depends on the font. If a
        // caption needs 50, growth is 9: the field starts at 249 and is 572 wide, and its right
        // edge stays at 821. With captions that fit, the field starts at 240 and is 581 wide.
        QCOMPARE(Child<QWidget>(&window, "G1Ed")->geometry(),
                 QRect(240 + growth, 8, 581 - growth, 21));
        QCOMPARE(Child<QWidget>(&window, "G2Ed")->geometry(),
                 QRect(240 + growth, 32, 581 - growth, 21));
        for (const char* caption : {"Label1", "Label2"}) {
            auto* label = Child<QLabel>(&window, caption);
            QVERIFY2(label->width() >= label->sizeHint().width(), caption);
            // A caption's width is the larger of 41 and what its text needs, each caption by its
            // own text, while the fields share the growth of the wider one.
            QCOMPARE(label->width(), std::max(41, label->sizeHint().width()));
        }
        QCOMPARE(Child<QWidget>(&window, "VLE")->geometry(), QRect(200, 56, 621, 425));
        window.hide();
    }

    void MissingSkillsFileIsReportedAtStartUp() {
        // The session is made without the file, and the message has to be there although no
        // command was run.
        EditorSession session(std::nullopt);
        TMainFrm& window = session.Window();
        QCOMPARE(session.Prompts.Messages, QStringList{QString::fromLatin1(MissingSkillsMessage)});
        QVERIFY(!window.isVisible());
    }

    void AboutShowsItsThreeLinesInAPlainBox() {
        EditorSession session;
        TMainFrm& window = session.Window();
        // While this object lives, commands open real Qt dialogs; once it is gone, the session's
        // prompts record messages and give queued answers again. Tests that look at a dialog's own
        // properties need it.
        RealDialogs real(session.Prompts);
        MessageBoxSeen seen;
        // Starts with a value the box must not have, so that NoIcon at the end can only have been
        // read from the box.
        QMessageBox::Icon icon = QMessageBox::Critical;
        // The handler has to be set up before the command is triggered: a modal box keeps
        // trigger() from returning until it is closed, so nothing after that call could press the
        // button.
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            seen = {box->windowTitle(), box->text(), true};
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        Action(window, "About1").trigger();
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QStringLiteral("Brenvik"));
        QCOMPARE(seen.Text, QStringLiteral("Brenvik v") + QString::fromLatin1(build::Version) +
                                QStringLiteral("\n\rTemplate editor for Veldar\n\r"
                                               "Made by the Brenvik contributors"));
        QCOMPARE(icon, QMessageBox::NoIcon);
    }

    void MessageBoxesOpenCentredOnTheMainWindow_data() {
        // fault selects what the test does: "magic" and "damaged" open a bad file through the file
        // dialog, "save" leaves text in a cell that cannot be converted and then saves.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("namesTheFile"); // below the text
        QTest::newRow("not a template") << "magic" << QString(NotTemplateMessage) << true;
        QTest::newRow("damaged file") << "damaged"
                                      << "List index out of bounds (999)" << false;
        QTest::newRow("conversion error on save") << "save"
                                                  << "'abc' is not a valid integer value" << false;
    }
    void MessageBoxesOpenCentredOnTheMainWindow() {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(bool, namesTheFile);
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto good = session.WriteTemplate("good.tple", Sample());
        Open(session, good);
        window.move(40, 30);
        ShowMainWindow(window);
        TemplateLayout damaged = Sample();
        // 999 lies past the end of the string table. It comes back in the expected message, "List
        // index out of bounds (999)".
        damaged.classes[1].nameIndex = 999;
        Bytes notTemplate = BuildTemplate(Sample());
        notTemplate[0] = 'X';
        const auto bad = session.Folder() / "bad.tple";
        // The file is written for the save row as well, where nothing opens it.
        WriteFile(bad, fault == "magic" ? notTemplate : BuildTemplate(damaged));

        RealDialogs real(session.Prompts);
        QString shown;
        QString detail;
        QWidget* parent = nullptr;
        QPoint boxCentre;
        // Prepares for the next modal window, which has to be the message box. What the checks
        // need is copied out while the box is still open, since it closes with the click on OK.
        const auto answerBox = [&] {
            WhenModalOpens([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                // A modal window of another kind is closed at once. Left open, it would block the
                // command and the test would hang; this way the empty values fail the comparisons
                // below.
                if (!box) {
                    modal->close();
                    return;
                }
                shown = box->text();
                detail = box->informativeText();
                parent = box->parentWidget();
                boxCentre = box->frameGeometry().center();
                box->button(QMessageBox::Ok)->click();
            });
        };
        if (fault == "save") {
            ClickClass(window, 0);
            TypeIntoRow(window, 1, "abc");
            answerBox();
            Action(window, "Save1").trigger();
        } else {
            // Two modal windows follow one another here. The first handler fills in the file
            // dialog and, before accepting it, prepares for the message box, because the box opens
            // while trigger() is still running.
            WhenModalOpens([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                if (!dialog) {
                    modal->close();
                    return;
                }
                dialog->selectFile(FromPath(bad));
                answerBox(); // the box that opens once the file dialog has closed
                // QFileDialog declares accept() protected and QDialog declares it public, so the
                // call goes through the base class. Being virtual, it still runs the file dialog's
                // own accept.
                static_cast<QDialog*>(dialog)->accept();
            });
            Action(window, "Open1").trigger();
        }
        QCOMPARE(shown, text);
        QCOMPARE(detail, namesTheFile ? FromPath(bad) : QString());
        // The cast gives both sides the same pointer type, which QCOMPARE requires.
        QCOMPARE(parent, static_cast<QWidget*>(&window));
        const QPoint windowCentre = window.frameGeometry().center();
        // manhattanLength adds the distances across and down, so a box that is off by 2 and 2
        // passes and one off by 3 and 2 does not. The slack allows for halved odd sizes and for
        // frames.
        QVERIFY2((boxCentre - windowCentre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("box centre %1,%2; window centre %3,%4")
                                .arg(boxCentre.x())
                                .arg(boxCentre.y())
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())));
        window.hide();
    }

    // A class number counts when it lies from 0 to the number of rows less one, and the document
    // is looked at on each call. So 2 is refused while the document has two rows and accepted once
    // it has three, without the state being touched.
    void CurrentClassCountsOnlyWhenItNamesAClassOfTheDocument() {
        TemplateDocument doc;
        EditingState state;
        QCOMPARE(state.CurrentClass, -1);
        QVERIFY(!state.HasCurrentClass(doc));
        doc.ClassProperties.SetRowCount(2);
        QVERIFY(!state.HasCurrentClass(doc));
        state.CurrentClass = 1;
        QVERIFY(state.HasCurrentClass(doc));
        state.CurrentClass = 2;
        QVERIFY(!state.HasCurrentClass(doc));
        doc.ClassProperties.SetRowCount(3);
        QVERIFY(state.HasCurrentClass(doc));
    }

    // The rows are the classes a read named, never more than the document holds; a name is
    // looked up only when asked for.
    void ClassListModelNamesOnlyTheClassesOfTheDocument() {
        EditorSession session;
        TemplateLayout layout;
        layout.strings = {"Hero", "Tail"};
        // Two classes share the name Tail, and the classes are not in the order of the strings, so
        // a row has to get its text through its own class's name index and not by its position in
        // the table.
        layout.classes = {{"Tail", {{"N", "int", I32(1)}}}, {"Hero", {}}, {"Tail", {}}};
        EditingSession editing;
        QCOMPARE(editing.Open(session.WriteTemplate("three.tple", layout).string()).Outcome,
                 ReadOutcome::Completed);
        ClassListModel model(editing);
        QCOMPARE(model.rowCount(), 0);
        // The count passed in limits the rows: two of the three classes show up, and asking for
        // ten gives three.
        model.ShowClasses(2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Tail"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Hero"));
        model.ShowClasses(10);
        QCOMPARE(model.rowCount(), 3); // never more than the document holds
        QVERIFY(!model.index(3, 0).data().isValid());
        // A list has no rows below its items, so for a valid parent the model has to answer 0, as
        // Qt asks of flat models.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        // A class with a value that differs from the file is marked: a dot and bold.
        QVERIFY(!model.index(0, 0).data(Qt::FontRole).isValid());
        // Pixmaps have no useful equality of their own, so their cache keys are compared. Two
        // pixmaps have the same key when they share the same contents, which needs NoChangeMark to
        // hand out the same pixmap each time.
        QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
                 NoChangeMark().cacheKey());
        // Changes N of class 0 from 1 to 2. Row 0 then has the bold font and the other mark, while
        // row 1, which was not edited, still answers with no font.
        editing.ReplaceValue(0, 0, I32(2));
        QVERIFY(model.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
                 ChangeMark().cacheKey());
        QVERIFY(!model.index(1, 0).data(Qt::FontRole).isValid());
    }

    void CompletedOpenShowsClassesGuidsTitleAndMenus() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Empty", "Tail"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        // Traces the bytes given in Sample: the first three groups are stored with the low byte
        // first, so 00112233 reads 33221100 and 44556677 reads 5544-7766. The last eight bytes
        // keep their order. The four bytes 2A 00 00 00 behind them are a number, shown in
        // hexadecimal after the colon.
        QCOMPARE(Child<QLineEdit>(&window, "G1Ed")->text(),
                 QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}:2A"));
        QCOMPARE(Child<QLineEdit>(&window, "G2Ed")->text(),
                 QStringLiteral("{00000000-0000-0000-0000-000000000000}:0"));
        const MenuState menus = Menus(window);
        QVERIFY(menus.save && menus.saveAs && menus.strings);
        // Opening a file selects no class: the grid stays empty until the user picks one.
        QCOMPARE(window.State().CurrentClass, -1);
        QCOMPARE(Grid(window).DataRowCount(), 0);
        QVERIFY(NoClassSelected(window));
        QVERIFY(session.Prompts.Messages.isEmpty());
        QVERIFY(session.Prompts.Errors.isEmpty());
    }

    // The list shows the names the classes were read with: editing the strings changes them
    // neither in the list nor in the grid's keys.
    void ClassListShowsTheNamesAsRead() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        const int hero = IndexOfText(window.Document().StringTable, "Hero");
        QVERIFY(hero >= 0);
        // The steps depend on each other: the current row says which string is edited, Change puts
        // the typed text into the dialog's list, and OK hands the list over to the document.
        WhenModalOpens([&](QWidget* modal) {
            Child<QListWidget>(modal, "StList")->setCurrentRow(hero);
            Child<QLineEdit>(modal, "StEd")->setText("Villain");
            QTest::mouseClick(Child<QPushButton>(modal, "ChangeBtn"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "Strings1").trigger();
        QCOMPARE(window.Document().StringTable[static_cast<std::size_t>(hero)], "Villain");
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Empty", "Tail"}));
        QVERIFY(CatList(window).uniformItemSizes());
        QCOMPARE(CatList(window).selectionMode(), QAbstractItemView::SingleSelection);
    }

    void FileDialogsOfferTemplatesFirstAndAddNoExtension() {
        EditorSession session;
        TMainFrm& window = session.Window();
        std::filesystem::create_directory(session.Folder() / "maps");
        // The file lies one folder below the session's folder, so the two dialogs have to start in
        // different places: Open in the current directory, Save as in the folder of the open file.
        const auto path = session.WriteTemplate("maps/forest.tple", Sample());
        RealDialogs real(session.Prompts);
        QStringList filters;
        QString selectedFilter;
        // Starts with a text the dialog would not return, so that an empty suffix at the end must
        // have come from the dialog.
        QString suffix = "unset";
        QString folder;
        QStringList preselected;
        // file is captured by copy because the handler runs later, after answer has returned. The
        // second call passes a temporary path, and a reference to it would no longer be valid by
        // then.
        const auto answer = [&](const std::filesystem::path& file) {
            WhenModalOpens([&, file](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                filters = dialog->nameFilters();
                selectedFilter = dialog->selectedNameFilter();
                suffix = dialog->defaultSuffix();
                // Canonical paths are compared because a temporary folder may be reached through a
                // symbolic link, in which case the same folder would have two spellings.
                folder = QFileInfo(dialog->directory().absolutePath()).canonicalFilePath();
                preselected = dialog->selectedFiles();
                dialog->selectFile(FromPath(file));
                static_cast<QDialog*>(dialog)->accept(); // as the Open or Save button does
            });
        };
        const auto canonical = [](const std::filesystem::path& path) {
            return QFileInfo(FromPath(path)).canonicalFilePath();
        };
        answer(path);
        Action(window, "Open1").trigger();
        QCOMPARE(filters, (QStringList{"Veldar template (*.tple)", "All files (*)"}));
        QCOMPARE(selectedFilter, QStringLiteral("Veldar template (*.tple)"));
        QCOMPARE(suffix, QString());
        QCOMPARE(folder, canonical(session.Folder())); // the current directory
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));

        // The name has no extension and the file has to be created as just "copy": an empty
        // default suffix makes Qt leave the name as it was typed.
        answer(session.Folder() / "copy");
        Action(window, "Saveas1").trigger();
        QCOMPARE(filters, (QStringList{"Veldar template (*.tple)", "All files (*)"}));
        QCOMPARE(suffix, QString());
        QCOMPARE(folder, canonical(session.Folder() / "maps")); // the open file's
        QCOMPARE(preselected.size(), 1);
        QCOMPARE(QFileInfo(preselected.first()).canonicalFilePath(), canonical(path));
        QVERIFY(std::filesystem::exists(session.Folder() / "copy"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - copy"));
    }

    // Open... and Save as... start in the open file's folder, else in the folder a file was
    // last opened from or saved to, else in the current directory.
    void FileDialogsStartInTheOpenFilesFolderElseInTheLastOneUsed() {
        EditorSession session;
        TMainFrm& window = session.Window();
        for (const char* folder : {"first", "second", "refused"})
            std::filesystem::create_directory(session.Folder() / folder);
        // Folders as Qt writes them, with '/' on every system: the dialog takes either.
        const auto folderText = [&](const char* name) {
            return QDir::fromNativeSeparators(FromPath(session.Folder() / name));
        };
        const QString first = folderText("first");
        const QString second = folderText("second");
        const QString refused = folderText("refused");
        const auto forest = session.WriteTemplate("first/forest.tple", Sample());
        const auto notes = session.Folder() / "refused" / "notes.tple";
        // This file exists but is no template, so opening it is refused. It tests that a refused
        // open still counts for the folder that is remembered.
        WriteFile(notes, Bytes("no template"));
        // Runs Open, cancels it, and returns the folder the dialog was told to start in. As the
        // open is cancelled, the checks can call this between steps without changing the document.
        const auto openFolder = [&] {
            session.Prompts.OpenAnswers.push_back(std::nullopt);
            Action(window, "Open1").trigger();
            return QDir::fromNativeSeparators(session.Prompts.OpenFolders.last());
        };

        QCOMPARE(openFolder(), QDir::currentPath());
        Open(session, notes); // refused: no file is open
        QCOMPARE(openFolder(), refused);
        Open(session, forest);
        QCOMPARE(openFolder(), first);
        // After this, second/copy.tple is the open file, so the next Open starts in second and no
        // longer in first.
        session.Prompts.SaveAnswers.push_back(FromPath(session.Folder() / "second" / "copy.tple"));
        Action(window, "Saveas1").trigger();
        QCOMPARE(session.Prompts.SaveSuggestions,
                 QStringList{FromPath(std::filesystem::path(forest).make_preferred())});
        QCOMPARE(openFolder(), second);
        // The refused open makes "refused" the folder last used, but second/copy.tple is still
        // open, and an open file's folder goes before the remembered one.
        Open(session, notes); // the open file's folder comes first
        QCOMPARE(openFolder(), second);
        QVERIFY(session.Prompts.Errors.isEmpty());
        QVERIFY(session.Prompts.Unexpected.isEmpty());
    }

    void OpenThatDoesNotGetPastTheHeaderChangesNothing_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong magic") << QByteArray("magic") << QString(NotTemplateMessage);
        QTest::newRow("no string section")
            << QByteArray("marker") << QString(NoStringSectionMessage);
        QTest::newRow("dialog cancelled") << QByteArray("cancel") << QString();
    }
    void OpenThatDoesNotGetPastTheHeaderChangesNothing() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto good = session.WriteTemplate("good.tple", Sample());
        Open(session, good);
        ShowMainWindow(window);
        // A selected class and a typed value are both set up, so the checks at the end would
        // notice if the failed open touched the list, the grid, the title or the file name.
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "99");

        Bytes bad = BuildTemplate(Sample());
        if (fault == "magic") bad[0] = 'X';
        TemplateLayout noMarker = Sample();
        // The marker differs in its last digit from 0xDEADBEEF, so the header is accepted and the
        // string section is not recognised. It gives the second message and not the first.
        noMarker.sectionMarker = 0xDEADBEEE;
        const auto badPath = session.Folder() / "bad.tple";
        WriteFile(badPath, fault == "marker" ? BuildTemplate(noMarker) : bad);
        if (fault == "cancel") {
            session.Prompts.OpenAnswers.push_back(std::nullopt);
            Action(window, "Open1").trigger();
        } else {
            // The typed text is unsaved work: the open asks first, and Discard lets it go on.
            session.Prompts.SaveChangesAnswers.push_back(SaveChanges::Discard);
            Open(session, badPath);
            QCOMPARE(session.Prompts.SaveChangesQuestions,
                     QStringList{"Save changes to good.tple?"});
        }

        // Cancelling the dialog is no failure and shows no message, which is why an empty expected
        // text stands for an empty list.
        QCOMPARE(session.Prompts.Messages,
                 message.isEmpty() ? QStringList{} : QStringList{message});
        // the refused file's full path below the message
        QCOMPARE(session.Prompts.MessageDetails,
                 message.isEmpty() ? QStringList{} : QStringList{FromPath(badPath)});
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Empty", "Tail"}));
        QCOMPARE(CurrentClassRow(window), 0);
        // Answering Discard only lets the open go ahead. As the file is then refused, the typed 99
        // is still there and still unsaved, and the title keeps its star.
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - good.tple*"));
        QCOMPARE(window.State().CurrentClass, 0);
        QCOMPARE(Grid(window).Value(1), QStringLiteral("99"));
        QCOMPARE(QString::fromStdString(window.Session().FileName()), FromPath(good));
        const MenuState menus = Menus(window);
        QVERIFY(menus.save && menus.saveAs && menus.strings);
        window.hide();
    }

    void StoppedLoadKeepsTheClassesReadSoFar_data() {
        // A wrong end marker is found after the class was read, so C, the damaged class, is still
        // listed. A bad name index leaves C without a name, so the list ends with B. In both cases
        // D and E are not reached.
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<bool>("badNameIndex");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("end marker, after start-up")
            << false << false << QStringList{"A", "B", "C"} << QStringList{};
        QTest::newRow("end marker, after a completed open")
            << true << false << QStringList{"A", "B", "C"} << QStringList{};
        QTest::newRow("class name index past the strings")
            << true << true << QStringList{"A", "B"}
            << QStringList{"List index out of bounds (999)"};
    }
    void StoppedLoadKeepsTheClassesReadSoFar() {
        QFETCH(bool, openedBefore);
        QFETCH(bool, badNameIndex);
        QFETCH(QStringList, names);
        QFETCH(QStringList, errors);
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto good = session.Folder() / "good.tple";
        if (openedBefore) Open(session, session.WriteTemplate("good.tple", Sample()));
        TemplateLayout broken;
        for (const char* name : {"A", "B", "C", "D", "E"})
            broken.classes.push_back({name, {{"N", "int", I32(5)}}});
        // Index 2 is class C of A to E in both cases; just the kind of damage differs.
        if (badNameIndex)
            broken.classes[2].nameIndex = 999;
        else
            broken.classes[2].endMarker = 0x12345678;
        const auto brokenPath = session.WriteTemplate("broken.tple", broken);
        // The busy cursor shows while the classes are read and shown, and is gone before any
        // message.
        QList<bool> busyWhileReading;
        // The model resets when the list is filled, in the middle of the open, so the state of the
        // cursor is sampled there. After Open returns it would be too late to see the busy cursor.
        connect(CatList(window).model(), &QAbstractItemModel::modelReset, &window, [&] {
            busyWhileReading.append(QApplication::overrideCursor() &&
                                    QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        Open(session, brokenPath);

        QStringList warnings;
        if (!badNameIndex) {
            // the wrong marker's offset, found in the file's own bytes
            const Bytes bytes = ReadFile(brokenPath);
            // Searching the written file for the marker's bytes gives the offset the message
            // should name, without repeating the file's layout here. The marker must not occur
            // earlier by chance; the check below makes sure it occurs at all.
            const std::size_t markerAt = bytes.find(U32(0x12345678));
            QVERIFY(markerAt != Bytes::npos);
            warnings.append(QStringLiteral("Reading stopped at offset %1: a class does not end "
                                           "with its end marker. The classes read so far are "
                                           "shown; the file cannot be saved.")
                                .arg(markerAt));
        }
        // the damage is said with the warning icon, not in a plain box
        QCOMPARE(session.Prompts.Warnings, warnings);
        QVERIFY(session.Prompts.Messages.isEmpty());
        // An empty list contains no false either, so the second check would pass if the model had
        // never been reset. This one makes sure there was something to sample.
        QVERIFY(!busyWhileReading.isEmpty());
        QVERIFY(!busyWhileReading.contains(false));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(session.Prompts.ShownWhileBusy, 0);
        QCOMPARE(session.Prompts.Errors, errors);
        QCOMPARE(ClassNames(window), names);
        QCOMPARE(Grid(window).DataRowCount(), 0);
        QCOMPARE(window.State().CurrentClass, -1);
        // the window keeps the file name it had before the read
        QCOMPARE(QString::fromStdString(window.Session().FileName()),
                 openedBefore ? FromPath(good) : QString());
        const MenuState menus = Menus(window);
        QVERIFY(!menus.save && !menus.saveAs);
        // A file that was read only in part does not enable Strings. The item keeps the state it
        // had, so it is enabled when a good file was open before and disabled after a fresh start.
        QCOMPARE(menus.strings, openedBefore);
        // the title names the file shown and says it cannot be saved
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Brenvik - broken.tple (damaged, read only)"));

        // what was read can be browsed
        ShowMainWindow(window);
        // Class 1 is B, which was read before the damage, so its N shows 5.
        ClickClass(window, 1);
        QCOMPARE(GridValues(window), QStringList{"5"});
        QCOMPARE(window.State().CurrentClass, 1);
        window.hide();
    }

    // However the focus reaches the class list after an open, the first Down selects the
    // first class.
    void FirstDownKeyAfterAnOpenSelectsTheFirstClass_data() {
        QTest::addColumn<bool>("browsedBefore"); // a class of another file was selected
        QTest::addColumn<QString>("focus");      // how the list gets the focus
        // Two states before the open and three ways to the list make six rows.
        for (const bool browsed : {false, true}) {
            const char* before = browsed ? "after another file, " : "";
            QTest::addRow("%skept through the open", before) << browsed << "kept";
            QTest::addRow("%sTab from the last field", before) << browsed << "tab";
            QTest::addRow("%sShift+Tab from the grid", before) << browsed << "backtab";
        }
    }
    void FirstDownKeyAfterAnOpenSelectsTheFirstClass() {
        QFETCH(bool, browsedBefore);
        QFETCH(QString, focus);
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        ShowMainWindow(window);
        if (browsedBefore) {
            Open(session, session.WriteTemplate("other.tple", Sample()));
            ClickClass(window, 2);
        }
        // The list has the focus during the open, and the "kept" rows go no further than this. The
        // other two move the focus away and bring it back by key.
        CatList(window).setFocus();
        Open(session, path);
        if (focus == "tab") {
            auto* last = Child<QLineEdit>(&window, "G2Ed");
            // G2Ed is the last of the four controls in the tab order, so Tab goes round to the
            // class list.
            last->setFocus();
            QTest::keyClick(last, Qt::Key_Tab);
        } else if (focus == "backtab") {
            Grid(window).setFocus();
            // The focus inside the grid is held by the editor of the current cell, which may not
            // exist right after setFocus(). The key has to be sent to that editor, so the test
            // waits for it.
            QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
            QTest::keyClick(Grid(window).CurrentLineEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
        }
        QTRY_VERIFY(CatList(window).hasFocus());
        // With nothing selected the first Down has to stop at class 0 and not pass over it to
        // class 1. The class is taken up after the key has been handled, hence the waiting
        // comparisons.
        QTest::keyClick(&CatList(window), Qt::Key_Down);
        QTRY_COMPARE(window.State().CurrentClass, 0);
        QCOMPARE(CurrentClassRow(window), 0);
        QVERIFY(!NoClassSelected(window));
        QCOMPARE(GridValues(window).size(), 5);
        QTest::keyClick(&CatList(window), Qt::Key_Down);
        QTRY_COMPARE(window.State().CurrentClass, 1);
        QCOMPARE(CurrentClassRow(window), 1);
        window.hide();
    }

    void SelectingClassesByMouseAndKeysFillsTheGrid() {
        EditorSession session;
        TMainFrm& window = session.Window();
        // With this list the Dir row reads "2=East"; in tests without a list file the same bytes
        // read "2".
        session.WriteEnumList(DirectionType, {"0=North", "2=East", "7=South"});
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        QCOMPARE(window.State().CurrentClass, 0);
        QCOMPARE(GridValues(window), (QStringList{"1.5", "7", "false", "2=East", "(1; 2; 3)"}));
        const auto& hero = window.Document().ClassProperties.Row(0);
        // A row's key is name, type and the value's offset in the file in upper-case hexadecimal:
        // an offset of 26 gives "Speed: float[0x1A]". The offset is taken from the document, so
        // the test does not depend on the file's exact layout.
        QCOMPARE(GridKeys(window).at(0), QStringLiteral("Speed: float[0x%1]")
                                             .arg(QString::number(hero[0].Offset(), 16).toUpper()));
        QCOMPARE(GridKeys(window).at(3), QString::fromStdString("Dir: " + DirectionType + "[0x") +
                                             QString::number(hero[3].Offset(), 16).toUpper() + "]");

        QTest::keyClick(&CatList(window), Qt::Key_Down);
        QTRY_COMPARE(window.State().CurrentClass, 1);
        QCOMPARE(Grid(window).DataRowCount(), 0);
        QCOMPARE(Grid(window).model()->rowCount(), 1);

        QTest::keyClick(&CatList(window), Qt::Key_Down);
        QTRY_COMPARE(window.State().CurrentClass, 2);
        QCOMPARE(GridValues(window), QStringList{"3"});
        window.hide();
    }

    // The empty space under the classes is no class: a click (or double-click) there keeps
    // the class shown and its selection.
    void AClickBelowTheLastClassKeepsTheClassShown() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 2);
        QListView& list = CatList(window);
        const QRect last = list.visualRect(list.model()->index(2, 0));
        // Four row heights under the last class. The check that follows confirms that no row lies
        // there; without it a change in row height could turn this into a click on a class.
        const QPoint below(last.center().x(), last.bottom() + 4 * last.height());
        QVERIFY(!list.indexAt(below).isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
        QCoreApplication::processEvents();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, below);
        QCoreApplication::processEvents();
        QCOMPARE(window.State().CurrentClass, 2);
        QCOMPARE(GridValues(window), QStringList{"3"});
        QCOMPARE(list.selectionModel()->selectedIndexes().value(0).row(), 2);
        QVERIFY(list.hasFocus()); // the click still puts the focus in the list
        window.hide();
    }

    void RefusedClassSwitchKeepsTheListOnTheClassTheGridShows() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        // The grid is committed from the top down: row 0 holds a valid float and row 1 a text that
        // is no integer. The first is taken and the second stops the commit. Row 4 is then made
        // current, so that a return to row 1 can only come from the refusal.
        TypeIntoRow(window, 0, "2.5");
        TypeIntoRow(window, 1, "abc");
        Grid(window).SetCurrentRow(4);

        {
            RealDialogs real(session.Prompts);
            MessageBoxSeen seen;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            WhenModalOpens([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                seen = {box->windowTitle(), box->text(), true};
                icon = box->icon();
                box->button(QMessageBox::Ok)->click();
            });
            ClickClass(window, 2);
            QTRY_VERIFY(seen.Shown);
            QCOMPARE(seen.Title, QStringLiteral("Brenvik"));
            QCOMPARE(seen.Text, QStringLiteral("'abc' is not a valid integer value"));
            QCOMPARE(icon, QMessageBox::Critical);
        }
        QCOMPARE(CurrentClassRow(window), 0);
        // The current index and the selection are checked separately, because Qt can move one
        // without the other, and a refused switch has to put both back.
        QCOMPARE(CatList(window).selectionModel()->selectedRows(),
                 QModelIndexList{CatList(window).model()->index(0, 0)});
        QCOMPARE(window.State().CurrentClass, 0);
        QCOMPARE(GridValues(window), (QStringList{"2.5", "abc", "false", "2", "(1; 2; 3)"}));
        // the row before the failing one was applied
        QCOMPARE(window.Document().ClassProperties.Item(0, 0).Data(), F32(2.5f));
        // the failing cell has the window's focus, with the typed text
        QCOMPARE(Grid(window).CurrentRow(), 1);
        // The cell's editor is created after the row has become current, so it has to be waited
        // for before its text and focus can be checked.
        QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
        QCOMPARE(window.focusWidget(), Grid(window).CurrentLineEdit());
        QCOMPARE(Grid(window).CurrentLineEdit()->text(), QStringLiteral("abc"));

        // Save stops at the same text before the file is touched
        const Bytes before = ReadFile(path);
        // The grid is committed before anything is written, so the same bad text refuses the save
        // and the file's bytes stay as they were. The second message is recorded by the session
        // because the real dialogs ended with the block above.
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors,
                 QStringList{QStringLiteral("'abc' is not a valid integer value")});
        QCOMPARE(ReadFile(path), before);

        // corrected where the focus is, the switch goes through
        window.activateWindow(); // back from the box
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(cell);
        // Selecting everything first makes the 9 replace "abc" and not join it.
        cell->selectAll();
        QTest::keyClicks(cell, "9");
        ClickClass(window, 2);
        QCOMPARE(window.State().CurrentClass, 2);
        QCOMPARE(CurrentClassRow(window), 2);
        QCOMPARE(GridValues(window), QStringList{"3"});
        QCOMPARE(window.Document().ClassProperties.Item(0, 1).Data(), I32(9));
        // One error and not two: the first message went to a real box, so just the one from Save
        // was recorded, and the corrected switch added none.
        QCOMPARE(session.Prompts.Errors.size(), 1);
        QVERIFY(window.isVisible()); // the window stays usable
        window.hide();
    }

    // Each way of asking for a class runs the selection once: a refused commit shows one
    // error, after the click is over, and the list stays on the class the grid shows.
    void EachWayOfSelectingAClassRunsTheSelectionOnce_data() {
        QTest::addColumn<QString>("how");
        // The rows cover mouse and keyboard. Clicking the class that is already selected belongs
        // here too: the selection does not change, yet the grid still has to be committed, and the
        // bad text reported.
        for (const char* how :
             {"click", "held click", "click on the selected class", "Down key", "letter key"})
            QTest::newRow(how) << how;
    }
    void EachWayOfSelectingAClassRunsTheSelectionOnce() {
        QFETCH(QString, how);
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "abc");
        QListView& list = CatList(window);
        // Worked out before any input, while the rows are where the earlier click left them.
        const QPoint tail = list.visualRect(list.model()->index(2, 0)).center();
        if (how == "click") {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, tail);
        } else if (how == "held click") {
            QTest::mousePress(list.viewport(), Qt::LeftButton, {}, tail);
            QCoreApplication::processEvents();
            QVERIFY(session.Prompts.Errors.isEmpty()); // not while the button is down
            QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, tail);
        } else if (how == "click on the selected class") {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                              list.visualRect(list.model()->index(0, 0)).center());
        } else {
            list.setFocus();
            QTest::keyClick(&list, how == "Down key" ? Qt::Key_Down : Qt::Key_T); // T: Tail
        }
        QCoreApplication::processEvents(); // the selection runs once the input is over
        // The list must hold exactly one entry. If the press, the click and the change of the
        // current row each started a selection, the same message would appear more than once.
        QCOMPARE(session.Prompts.Errors,
                 QStringList{QStringLiteral("'abc' is not a valid integer value")});
        QCOMPARE(CurrentClassRow(window), 0);
        QCOMPARE(window.State().CurrentClass, 0);
        QCOMPARE(Grid(window).CurrentRow(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), Grid(window).CurrentLineEdit());
        window.hide();
    }

    void MessagesShowTheCharactersOfTheTextTheyQuote_data() {
        QTest::addColumn<QByteArray>("message");
        // Traces both encodings. E9 80 92 begins like a UTF-8 sequence, but the 81 after it cannot
        // stand alone, so the whole text is read as Windows-1252: é, €, ’ and, as 81 has no
        // character there, U+0081. In the file name, C3 A9 and E2 82 AC are complete UTF-8
        // sequences and give é and €.
        QTest::addColumn<QString>("shown");
        // Texts from templates and typed entries are single-byte (Windows-1252); file names
        // are UTF-8.
        QTest::newRow("typed text")
            << QByteArray("'\xE9\x80\x92\x81' is not a valid integer value")
            << QString::fromUtf8("'\u00E9\u20AC\u2019\u0081' is not a valid integer value");
        QTest::newRow("file name") << QByteArray("Cannot open /tmp/caf\xC3\xA9 \xE2\x82\xAC.tple")
                                   << QString::fromUtf8("Cannot open /tmp/caf\u00E9 \u20AC.tple");
        QTest::newRow("plain ASCII") << QByteArray("Not Duzov File!") << "Not Duzov File!";
    }
    void MessagesShowTheCharactersOfTheTextTheyQuote() {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        // FromMessage gets nothing but the bytes, so it has to tell the encoding from them.
        QCOMPARE(FromMessage(message.toStdString()), shown);
    }

    void ErrorsShowTheCharactersInTheirOwnEncoding() {
        // plain says where the message has to arrive: true for Messages, the plain box, and false
        // for Errors.
        struct Case {
            std::function<void()> raise;
            QString shown;
            bool plain;
        };
        // Here the kind of error settles the encoding, not the bytes. C3 A9 in a ConversionError
        // is two Windows-1252 characters, Ã and ©, while the same bytes in an IoError are one é. A
        // Refusal is single-byte text unless it is raised with MessageEncoding::Utf8.
        const QString cafe = QString::fromUtf8("caf\u00E9");
        const std::vector<Case> cases = {
            // a typed text that happens to be valid UTF-8 is still single-byte text
            {[] { throw ConversionError("'\xC3\xA9' is not a valid integer value"); },
             QString::fromUtf8("'\u00C3\u00A9' is not a valid integer value"), false},
            {[] { throw ConversionError("'\xE9\x80\x92\x81' is not a valid integer value"); },
             QString::fromUtf8("'\u00E9\u20AC\u2019\u0081' is not a valid integer value"), false},
            {[] { throw IoError("Cannot open /tmp/caf\xC3\xA9.tple"); },
             "Cannot open /tmp/" + cafe + ".tple", false},
            {[] { throw Refusal("Cannot save into /tmp/caf\xC3\xA9", MessageEncoding::Utf8); },
             "Cannot save into /tmp/" + cafe, true},
            {[] { throw Refusal("Damaged object array: class \xE9"); },
             QString::fromUtf8("Damaged object array: class \u00E9"), true},
        };
        EditorSession session;
        for (const Case& c : cases) {
            // The cases share one session, so the texts of the case before have to be removed or
            // the comparison would find two.
            session.Prompts.Messages.clear();
            session.Prompts.Errors.clear();
            // RunCommand catches what the command throws, shows it through the prompts and returns
            // false.
            QVERIFY(!RunCommand(session.Prompts, c.raise));
            // Refusals are expected in the plain messages and the other two types among the
            // errors, so this checks the kind of box along with the text.
            QCOMPARE(c.plain ? session.Prompts.Messages : session.Prompts.Errors,
                     QStringList{c.shown});
        }
    }

    void EntryErrorShowsTheTypedCharacters() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        const QString typed = QString::fromUtf8("\u00E9\u20AC\u2019") + QChar(0x81);
        // Empties the cell first, so that the inserted characters are its whole text. Each of them
        // has a single-byte form, and they have to come back unchanged in the message.
        TypeIntoRow(window, 1, QString());
        Grid(window).CurrentLineEdit()->insert(typed); // as an input method enters it
        RealDialogs real(session.Prompts);
        MessageBoxSeen seen;
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        ClickClass(window, 2);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Text, "'" + typed + "' is not a valid integer value");
        window.hide();
    }

    void OpenThenSaveReproducesTheFile() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        const Bytes original = ReadFile(path);
        Open(session, path);
        ShowMainWindow(window);
        // Opening the second class commits the first one's grid, although nothing was typed.
        // Saving must then still give the same bytes as before.
        ClickClass(window, 0); // a committed grid re-encodes its values
        ClickClass(window, 2);
        Action(window, "Save1").trigger();
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(ReadFile(path), original);
        window.hide();
    }

    void ValuesNotEditedComeBackByteForByte() {
        EditorSession session;
        TMainFrm& window = session.Window();
        session.WriteEnumList(DirectionType, {"0=North", "2=East"});
        // Values whose display text does not encode back to the same bytes.
        TemplateLayout layout;
        // For example, a bool is encoded as one byte, so writing Flag from its text would drop
        // three of its four bytes. Short has two bytes where an int is written with four. NegZero
        // and the NaNs have bit patterns that a displayed text does not determine, and LongFloat
        // carries two bytes behind its number.
        layout.classes = {
            {"Odd",
             {{"Flag", "bool", Hex("01 00 00 00")},
              {"Short", "int", Hex("07 00")},
              {"Dir3", DirectionType, Hex("02 00 00")},
              {"Dir6", DirectionType, Hex("C9 00 02 00 00 00 FF")},
              {"NegZero", "float", Hex("00 00 00 80")},
              {"QuietNaN", "float", Hex("00 00 C0 7F")},
              {"SignalNaN", "float", Hex("01 00 80 7F")},
              {"LongFloat", "float", F32(1.5f) + Hex("EF BE")},
              {"Long", "long", Hex("05 00")}}},
            {"Other", {{"N", "int", I32(3)}}},
        };
        const auto path = session.WriteTemplate("odd.tple", layout);
        const Bytes original = ReadFile(path);
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        const QStringList shown = GridValues(window);
        // typing a row's own text back is no edit
        TypeIntoRow(window, 4, shown.at(4));
        TypeIntoRow(window, 1, shown.at(1));
        // Going to the other class and back commits the grid and fills it again from the document,
        // so a value that was re-encoded on the way would show up in the saved file.
        ClickClass(window, 1);
        ClickClass(window, 0);
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors, QStringList{});
        // Compared as hexadecimal text, so that a failure prints readable bytes.
        QCOMPARE(HexEncode(ReadFile(path)), HexEncode(original));

        // an edited row among them is encoded by its type; the others stay as they were
        TypeIntoRow(window, 1, "42");
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors, QStringList{});
        const TemplateDocument saved = ReadBack(path);
        // Row 1 now has the four bytes of a full int in place of its two, and the other rows are
        // compared with the bytes the layout was built from.
        for (std::size_t i = 0; i < layout.classes[0].properties.size(); ++i)
            QCOMPARE(HexEncode(saved.ClassProperties.Item(0, static_cast<int>(i)).Data()),
                     HexEncode(i == 1 ? I32(42) : layout.classes[0].properties[i].value));

        // typing the text the row was built with back after a save is an edit again
        TypeIntoRow(window, 1, shown.at(1));
        // The stored value is now 42, so typing 7 differs from it and is encoded by type: the file
        // gets 07 00 00 00, not the two bytes 07 00 it had at first.
        Action(window, "Save1").trigger();
        QCOMPARE(ReadBack(path).ClassProperties.Item(0, 1).Data(), I32(7));
        window.hide();
    }

    void RefusedTextInTheGridBecomesTheCurrentRow() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "abc");
        // The current row is moved away before each attempt, here to row 4 and later to row 3, so
        // that finding row 1 current again shows that the refusal moved it.
        Grid(window).SetCurrentRow(4);
        CatList(window).setFocus();
        ClickClass(window, 2);
        QCOMPARE(session.Prompts.Errors,
                 QStringList{QStringLiteral("'abc' is not a valid integer value")});
        QCOMPARE(Grid(window).CurrentRow(), 1);
        Grid(window).SetCurrentRow(3);
        Action(window, "Save1").trigger();
        QCOMPARE(session.Prompts.Errors.size(), 2);
        QCOMPARE(Grid(window).CurrentRow(), 1);
        window.hide();
    }

    void EscapeInACellPutsBackItsTextSoTheClassSwitches() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "abc");
        // Escape has to restore both the value the grid holds and the text in the open editor. If
        // either still said "abc", the class switch would be refused.
        QTest::keyClick(Grid(window).CurrentLineEdit(), Qt::Key_Escape);
        QCOMPARE(Grid(window).Value(1), QStringLiteral("7"));
        QCOMPARE(Grid(window).CurrentLineEdit()->text(), QStringLiteral("7"));
        ClickClass(window, 2);
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(window.State().CurrentClass, 2);
        Action(window, "Save1").trigger();
        QCOMPARE(ReadBack(path).ClassProperties.Item(0, 1).Data(), I32(7));
        window.hide();
    }

    void SaveWritesTypedValuesAndTheGuidFields() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "42");
        auto* guid2 = Child<QLineEdit>(&window, "G2Ed");
        guid2->selectAll();
        // Replaces the whole selected text. The part behind the colon is hexadecimal, so 10 stands
        // for 16; as the text is read back from the file, it has passed through both encoding and
        // decoding.
        QTest::keyClicks(guid2, "{01234567-89AB-CDEF-0123-456789ABCDEF}:10");
        Action(window, "Save1").trigger();
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(window.State().CurrentClass, 0);

        const TemplateDocument saved = ReadBack(path);
        QCOMPARE(saved.ClassProperties.Item(0, 1).Data(), I32(42));
        QCOMPARE(QString::fromStdString(saved.HeaderGuid2),
                 QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}:10"));
        window.hide();
    }

    void SaveAsRenamesTheFileNameInTheStringTable_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("stringsBefore");
        QTest::addColumn<QStringList>("stringsAfter");
        // Letter case is ignored when matching: "Forest.tple" equals the old file name and becomes
        // the new one, and "FOREST" equals the name without its extension and becomes "forest2".
        // The third entry also matches the short name but stays, since one entry is replaced for
        // each form.
        QTest::newRow("small template")
            << "forest.tple"
            << "forest2.tple" << QStringList{"Forest.tple", "FOREST", "forest"}
            << QStringList{"forest2.tple", "forest2", "forest"};
        // Saving under the same name is still a rename: the entries match apart from their letter
        // case and take that of the file name.
        QTest::newRow("same name takes its letter case")
            << "forest.tple"
            << "forest.tple" << QStringList{"FOREST.TPLE", "Forest"}
            << QStringList{"forest.tple", "forest"};
        QTest::newRow("no matching entry")
            << "forest.tple"
            << "lake.tple" << QStringList{"grove", "glade"} << QStringList{"grove", "glade"};
        // Without an extension both forms of the old name are the same text. The first match takes
        // the full new name and the next one the short name, so an entry that was just renamed is
        // not used twice.
        QTest::newRow("old name without extension")
            << "forest"
            << "forest2.tple" << QStringList{"forest", "FOREST", "x"}
            << QStringList{"forest2.tple", "forest2", "x"};
        QTest::newRow("name that is all extension")
            << ".tple"
            << "lake.tple" << QStringList{"", ".TPLE"} << QStringList{"", "lake.tple"};
    }
    void SaveAsRenamesTheFileNameInTheStringTable() {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QStringList, stringsBefore);
        QFETCH(QStringList, stringsAfter);
        EditorSession session;
        TMainFrm& window = session.Window();
        TemplateLayout layout;
        for (const QString& text : stringsBefore)
            layout.strings.push_back(text.toStdString());
        layout.classes = {{"Hero", {{"N", "int", I32(1)}}}};
        const auto oldPath = session.WriteTemplate(oldName.toStdString(), layout);
        const auto newPath = session.Folder() / newName.toStdString();
        Open(session, oldPath);
        session.Prompts.SaveAnswers.push_back(FromPath(newPath));
        Action(window, "Saveas1").trigger();

        QCOMPARE(session.Prompts.SaveSuggestions, QStringList{FromPath(oldPath)});
        QCOMPARE(window.windowTitle(), "Brenvik - " + newName);
        QCOMPARE(QString::fromStdString(window.Session().FileName()), FromPath(newPath));
        const TemplateDocument saved = ReadBack(newPath);
        QStringList written;
        // Just the leading entries are compared, because the saved table also holds the names used
        // by the class behind the strings given here. at() throws if the table is shorter than
        // expected.
        for (std::size_t i = 0; i < static_cast<std::size_t>(stringsAfter.size()); ++i)
            written.append(QString::fromStdString(saved.StringTable.at(i)));
        QCOMPARE(written, stringsAfter);
        QVERIFY(session.Prompts.Errors.isEmpty());
    }

    void SaveAsCancelledChangesNothing() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        // A copy made before the command, since Save as renames entries in this table and a
        // cancelled one must leave them alone.
        const StringList strings = window.Document().StringTable;
        session.Prompts.SaveAnswers.push_back(std::nullopt);
        Action(window, "Saveas1").trigger();
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - forest.tple"));
        QCOMPARE(window.Document().StringTable, strings);
        QCOMPARE(QString::fromStdString(window.Session().FileName()), FromPath(path));
    }

    // The file opens completely; Save and Save as show why they refuse and write nothing.
    void FileWithItsStringSectionInsideTheClassesOpensButIsNotSaved() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path =
            session.WriteTemplate("inner.tple", SampleWithStringSectionInsideTheClasses());
        const Bytes original = ReadFile(path);
        Open(session, path);
        QVERIFY(session.Prompts.Messages.isEmpty());
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Empty", "Tail"}));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - inner.tple"));
        // Both commands stay enabled for this file, unlike for one that was read only in part. The
        // refusal comes when a save is tried, with a message that gives the reason.
        QVERIFY(Menus(window).save);
        QVERIFY(Menus(window).saveAs);

        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "42");
        Action(window, "Save1").trigger();
        const auto newPath = session.Folder() / "copy.tple";
        session.Prompts.SaveAnswers.push_back(FromPath(newPath));
        Action(window, "Saveas1").trigger();

        QCOMPARE(session.Prompts.Messages.size(), 2);
        // Both attempts give the same kind of message. The offset is left out of the comparison
        // because it depends on the file's layout.
        for (const QString& message : session.Prompts.Messages)
            QVERIFY2(
                message.startsWith(QStringLiteral("Cannot save: the string section at offset ")) &&
                    message.contains(QStringLiteral(" lies inside the classes")),
                qPrintable(message));
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(ReadFile(path), original);
        QVERIFY(!std::filesystem::exists(newPath));
        QVERIFY(window.isVisible()); // the window stays usable
        window.hide();
    }

    // Save would only be refused: the question offers Discard and Cancel.
    void ChangesThatNoSaveCanWriteAreDiscardedOrKept_data() {
        QTest::addColumn<bool>("damaged"); // else: its string section inside the classes
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("discard");
        QTest::newRow("damaged, Exit, Discard") << true << "Exit" << true;
        QTest::newRow("damaged, close, Cancel") << true << "close" << false;
        QTest::newRow("damaged, Open, Discard") << true << "Open" << true;
        QTest::newRow("strings inside, Exit, Cancel") << false << "Exit" << false;
        QTest::newRow("strings inside, close, Discard") << false << "close" << true;
        QTest::newRow("strings inside, Open, Cancel") << false << "Open" << false;
    }
    void ChangesThatNoSaveCanWriteAreDiscardedOrKept() {
        QFETCH(bool, damaged);
        QFETCH(QString, how);
        QFETCH(bool, discard);
        EditorSession session;
        TMainFrm& window = session.Window();
        TemplateLayout layout = damaged ? Sample() : SampleWithStringSectionInsideTheClasses();
        // The damage is in class 1, so class 0, which the test edits, is still read and can be
        // browsed.
        if (damaged) layout.classes[1].endMarker = 0;
        const auto path = session.WriteTemplate(damaged ? "badend.tple" : "inner.tple", layout);
        const Bytes original = ReadFile(path);
        const auto other = session.WriteTemplate("other.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeInCell(window, 1, "42");
        // Return commits the typed cell, so the document is changed before the window is asked to
        // close or to open another file.
        PressKey(Qt::Key_Return);
        QVERIFY(window.windowTitle().endsWith('*'));
        // true stands for Discard and false for Cancel.
        session.Prompts.DiscardChangesAnswers.push_back(discard);

        if (how == "Exit")
            Action(window, "Exit1").trigger();
        else if (how == "close")
            window.close();
        else
            Open(session, other);

        const QString name = damaged ? "badend.tple" : "inner.tple";
        QCOMPARE(session.Prompts.DiscardChangesQuestions,
                 QStringList{"Discard the changes to " + name + "?"});
        QVERIFY(session.Prompts.SaveChangesQuestions.isEmpty());
        QVERIFY(session.Prompts.Messages.isEmpty()); // no save was tried
        QCOMPARE(ReadFile(path), original);
        // Opening a file leaves the window visible with either answer, so visibility says
        // something for Exit and close alone. For Open, the title shows whether the other file
        // took over.
        if (how != "Open")
            QCOMPARE(window.isVisible(), !discard);
        else if (discard)
            QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - other.tple"));
        if (!discard) {
            // Compares the beginning alone, because the title goes on with a star and, for the
            // damaged file, with a note.
            QVERIFY(window.windowTitle().startsWith("Brenvik - " + name));
            QCOMPARE(window.Document().ClassProperties.Item(0, 1).Data(), I32(42));
        }
        window.hide();
    }

    void HexDataReplacesTheCurrentRowsBytes() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 0, "4"); // typed in another row: committed before the dialog opens
        TypeIntoRow(window, 1, "13");
        // The class header stores the size of the class's data, which has to follow when a value
        // changes its length.
        const std::int32_t blockSize = window.Document().ClassHeaders[0].BlockSize;

        QString shown;
        WhenModalOpens([&shown](QWidget* modal) {
            auto* memo = Child<QPlainTextEdit>(modal, "HexEd");
            shown = memo->toPlainText();
            // The bytes are typed in file order, low byte first: 2A000000 is 42, just as the 13
            // typed in the grid was shown as 0D000000.
            memo->setPlainText("2A000000");
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
        QCOMPARE(shown, QStringLiteral("0D000000"));
        QCOMPARE(Grid(window).CurrentRow(), 1);
        QCOMPARE(GridValues(window).mid(0, 2), (QStringList{"4", "42"}));
        QCOMPARE(window.Document().ClassProperties.Item(0, 0).Data(), F32(4));
        // Four bytes replaced four, so the size stays the same.
        QCOMPARE(window.Document().ClassHeaders[0].BlockSize, blockSize);

        // a longer value moves the class's size
        WhenModalOpens([](QWidget* modal) {
            Child<QPlainTextEdit>(modal, "HexEd")->setPlainText("2A000000FFFF");
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
        // Six bytes replaced four, so the class grows by two.
        QCOMPARE(window.Document().ClassHeaders[0].BlockSize, blockSize + 2);
        QCOMPARE(window.Document().ClassProperties.Item(0, 1).Size(), 6);

        // Goes back to four bytes before saving, so that the saved value is a plain int again.
        WhenModalOpens([](QWidget* modal) {
            Child<QPlainTextEdit>(modal, "HexEd")->setPlainText("2A000000");
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
        Action(window, "Save1").trigger();
        QCOMPARE(ReadBack(path).ClassProperties.Item(0, 1).Data(), Hex("2A 00 00 00"));
        window.hide();
    }

    void HexDataCancelledChangesNoValue() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 2);
        TypeIntoRow(window, 0, "8");
        WhenModalOpens([](QWidget* modal) {
            Child<QPlainTextEdit>(modal, "HexEd")->setPlainText("FFFFFFFF");
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
        // Cancel drops the bytes from the dialog but not the 8: the typed text was committed
        // before the dialog opened, so the document holds it.
        QCOMPARE(window.Document().ClassProperties.Item(2, 0).Data(), I32(8));
        QCOMPARE(GridValues(window), QStringList{"8"});
        window.hide();
    }

    void HexDataWithoutAPropertyDoesNothing_data() {
        QTest::addColumn<int>("selectedClass"); // -2: no file open
        QTest::newRow("no file") << -2;
        QTest::newRow("no class selected") << -1;
        QTest::newRow("blank row of a class without properties") << 1;
    }
    void HexDataWithoutAPropertyDoesNothing() {
        QFETCH(int, selectedClass);
        EditorSession session;
        TMainFrm& window = session.Window();
        // The numbers select how far the test goes: -2 opens no file, -1 opens one but clicks no
        // class, and 1 clicks Empty, whose one row is blank and stands for no property.
        if (selectedClass > -2) Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        if (selectedClass >= 0) ClickClass(window, selectedClass);
        QVERIFY(!OpensModal([&] { Action(window, "HexData1").trigger(); }));
        QVERIFY(session.Prompts.Errors.isEmpty());
        window.hide();
    }

    void StringsCommandTakesTheEditedTableOnlyOnOk_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("changed");
        QTest::newRow("OK") << "OKBtn" << true;
        QTest::newRow("Cancel") << "CancelBtn" << false;
    }
    void StringsCommandTakesTheEditedTableOnlyOnOk() {
        QFETCH(QString, button);
        QFETCH(bool, changed);
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        const StringList before = window.Document().StringTable;
        const QStringList keys = GridKeys(window);
        const int heroIndex = IndexOfText(before, "Hero");

        // The same edit is made in both rows and just the last button differs, so the outcome
        // depends on that button alone.
        WhenModalOpens([&](QWidget* modal) {
            QCOMPARE(Child<QLineEdit>(modal, "StEd")->text(), QString()); // nothing selected
            auto* list = Child<QListWidget>(modal, "StList");
            list->setCurrentRow(heroIndex);
            Child<QLineEdit>(modal, "StEd")->setText("Villain");
            QTest::mouseClick(Child<QPushButton>(modal, "ChangeBtn"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(modal, button.toLatin1()), Qt::LeftButton);
        });
        Action(window, "Strings1").trigger();

        // Starts from the table as it was before the dialog, with the one string replaced if the
        // change was accepted. Comparing the whole table shows that no other entry moved.
        StringList expected = before;
        if (changed) expected[static_cast<std::size_t>(heroIndex)] = "Villain";
        QCOMPARE(window.Document().StringTable, expected);
        QCOMPARE(ClassNames(window), (QStringList{"Hero", "Empty", "Tail"})); // not rebuilt
        QCOMPARE(GridKeys(window), keys);
        window.hide();
    }

    void EditButtonOfATypeWithoutEditorAnswersNotAvailable() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        TypeIntoRow(window, 1, "8");
        // A click on the row leaves the typed cell: its text is a step before anything else.
        QTest::mouseClick(Grid(window).viewport(), Qt::LeftButton, {},
                          Grid(window).visualRect(Grid(window).Model().index(4, 1)).center());
        // The click puts the editor in place after the event, and the "..." button is a child of
        // that editor, so the test waits for it before looking for the button.
        QTRY_VERIFY(Grid(window).CurrentEditor() != nullptr);
        QCOMPARE(Grid(window).CurrentRow(), 4);
        QTest::mouseClick(Grid(window).CurrentEditor()->findChild<QToolButton*>(), Qt::LeftButton);
        QCOMPARE(session.Prompts.Messages, QStringList{NotAvailableInThisVersion()});
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(Grid(window).Value(1), QStringLiteral("8"));
        QCOMPARE(Grid(window).CurrentRow(), 4);
        // The name comes from row 1, the cell that was left, and not from the row whose button was
        // pressed: the unanswered edit adds no step of its own.
        QCOMPARE(Action(window, "Undo1").text(), QStringLiteral("Undo change of Count"));

        // the blank row of a class without properties asks nothing
        TypeIntoRow(window, 1, "7");
        ClickClass(window, 1);
        Grid(window).setFocus();
        QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
        QTest::mouseDClick(Grid(window).CurrentLineEdit(), Qt::LeftButton);
        // Still the one message from before: the double click on the blank row added none.
        QCOMPARE(session.Prompts.Messages.size(), 1);
        window.hide();
    }

    void CtrlEnterOpensTheEditorOfAnEllipsisRow() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        Grid(window).setFocus();
        Grid(window).SetCurrentRow(4);
        QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
        // The key is sent to the cell's editor, which has the focus inside the grid. Row 4 is Pos,
        // for which the answer is the message and no dialog.
        QTest::keyClick(Grid(window).CurrentLineEdit(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(session.Prompts.Messages, QStringList{NotAvailableInThisVersion()});
        window.hide();
    }

    void ClassChangeShowsTheNewClassFromTheTop() {
        EditorSession session;
        TMainFrm& window = session.Window();
        TemplateLayout layout;
        for (const char* name : {"First", "Second"}) {
            ClassLayout many{name, {}};
            // Enough rows for the grid to need its scroll bar; with a handful the bar would have
            // no range and the test would show nothing.
            for (int i = 0; i < 120; ++i)
                many.properties.push_back(
                    {QStringLiteral("N%1").arg(i).toStdString(), "int", I32(i)});
            layout.classes.push_back(many);
        }
        Open(session, session.WriteTemplate("many.tple", layout));
        ShowMainWindow(window);
        ClickClass(window, 0);
        Grid(window).setFocus();
        Grid(window).SetCurrentRow(1);
        // Scrolls to the end while row 1 stays current, so the position of the view and the
        // current row can be told apart after the class change.
        Grid(window).verticalScrollBar()->setValue(Grid(window).verticalScrollBar()->maximum());
        QTRY_VERIFY(Grid(window).verticalScrollBar()->value() > 0);
        ClickClass(window, 1);
        QCoreApplication::processEvents();
        QCOMPARE(Grid(window).verticalScrollBar()->value(), 0);
        QCOMPARE(Grid(window).rowAt(0), 0);
        QCOMPARE(Grid(window).CurrentRow(), 1); // the current row keeps its number
        // a refill of the same class keeps the current row
        Grid(window).setFocus();
        Grid(window).SetCurrentRow(60);
        // Cancelling is enough here, because the command fills the grid again even when no value
        // is replaced.
        WhenModalOpens([](QWidget* modal) {
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
        QCOMPARE(Grid(window).CurrentRow(), 60);
        window.hide();
    }

    void CharacterKeyWithNothingSelectedEmptiesTheGrid() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 2);
        // This clearing sends its signals and the next click selects the class again, so the part
        // that follows starts from a normal state with one row shown.
        CatList(window).clearSelection();
        QCoreApplication::processEvents();
        ClickClass(window, 2);
        QCOMPARE(Grid(window).DataRowCount(), 1);
        {
            // nothing selected, as after a reload
            const QSignalBlocker quiet(CatList(window).selectionModel());
            // With the selection model's signals blocked, the window does not learn that the
            // selection has gone and still shows class 2.
            CatList(window).clearSelection();
        }
        CatList(window).setFocus();
        // Escape selects nothing, but the key still makes the window look at the selection again.
        // It finds none, so the current class becomes -1 and the grid is emptied.
        QTest::keyClick(&CatList(window), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(window.State().CurrentClass, -1);
        QCOMPARE(Grid(window).DataRowCount(), 0);
        ClickClass(window, 0);
        QCOMPARE(Grid(window).DataRowCount(), 5);
        window.hide();
    }

    void BoolRowIsPickedNotTypedAndCommitsItsByte() {
        EditorSession session;
        TMainFrm& window = session.Window();
        const auto path = session.WriteTemplate("forest.tple", Sample());
        Open(session, path);
        ShowMainWindow(window);
        ClickClass(window, 0);
        Grid(window).setFocus();
        Grid(window).SetCurrentRow(2);
        QTRY_VERIFY(Grid(window).CurrentLineEdit() != nullptr);
        // Typed characters have to be ignored: a bool cell can be changed only to one of its
        // listed values.
        QTest::keyClicks(Grid(window).CurrentLineEdit(), "yes");
        QCOMPARE(Grid(window).Value(2), QStringLiteral("false"));
        // One double click is not enough to get to "true": after the first the value still reads
        // "false", and the second changes it.
        QTest::mouseDClick(Grid(window).CurrentLineEdit(), Qt::LeftButton);
        QCOMPARE(Grid(window).Value(2), QStringLiteral("false"));
        QTest::mouseDClick(Grid(window).CurrentLineEdit(), Qt::LeftButton);
        QCOMPARE(Grid(window).Value(2), QStringLiteral("true"));
        Action(window, "Save1").trigger();
        QCOMPARE(ReadBack(path).ClassProperties.Item(0, 2).Data(), U8(1));
        window.hide();
    }

    void EnumRowOffersItsListOrTakesANumber_data() {
        QTest::addColumn<bool>("withList");
        QTest::newRow("list file") << true;
        QTest::newRow("no list file") << false;
    }
    void EnumRowOffersItsListOrTakesANumber() {
        QFETCH(bool, withList);
        EditorSession session;
        TMainFrm& window = session.Window();
        // Written before the class is shown, since the row's editor depends on whether the type
        // has a list.
        if (withList) session.WriteEnumList(DirectionType, {"0=North", "2=East", "7=South"});
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        Grid(window).setFocus();
        Grid(window).SetCurrentRow(3);
        QTRY_VERIFY(Grid(window).CurrentEditor() != nullptr);
        auto* combo = qobject_cast<QComboBox*>(Grid(window).CurrentEditor());
        // The editor has to be a combo box exactly when there is a list file; otherwise the row is
        // a plain text cell that takes a number.
        QCOMPARE(combo != nullptr, withList);
        if (withList) {
            QCOMPARE(combo->count(), 3);
            combo->setCurrentIndex(2);
            QCOMPARE(Grid(window).Value(3), QStringLiteral("7=South"));
        } else {
            TypeIntoRow(window, 3, "3");
        }
        ClickClass(window, 2);
        // The two bytes in front of the number are not part of what the row shows and have to
        // survive the edit. Entry 2 of the list is "7=South", so 7 is stored, and without a list
        // the typed 3.
        QCOMPARE(window.Document().ClassProperties.Item(0, 3).Data(),
                 U16(201) + I32(withList ? 7 : 3));
        window.hide();
    }

    void ExitWithNothingChangedClosesWithoutAsking() {
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("forest.tple", Sample()));
        ShowMainWindow(window);
        ClickClass(window, 0);
        // Typing the value that was already there leaves nothing to save, so closing must ask
        // neither for a confirmation nor about saving.
        TypeIntoRow(window, 1, "7"); // the text it had
        Action(window, "Exit1").trigger();
        QVERIFY(!window.isVisible());
        QVERIFY(session.Prompts.Confirmations.isEmpty());
        QVERIFY(session.Prompts.SaveChangesQuestions.isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need. As the class with Q_OBJECT is
// declared in a source file, moc's output has to be included after it.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"

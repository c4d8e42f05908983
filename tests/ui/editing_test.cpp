// Editing in the main window as a user meets it: undo and redo, the change marks and
// Changes..., the question before unsaved work goes, typed hex and GUID text taken exactly or
// refused, and the commands that must change nothing when they fail.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "document/template_file.h"
#include "object_array_builder.h"
#include "ui/UChanges.h"
#include "ui/UMain.h"
#include "ui/Uoe.h"
#include "ui/change_marks.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QtTest>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <future>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// Values stored as no user would type them (a 4-byte bool, a 2-byte int, a negative zero, a
// NaN), a string reference, an entity reference, an enum and an opaque value. The last string
// is the type name of Fuel, so that deleting it hits a string in use.
const std::string MoodType = "bTPropertyContainer<enum gEMood>";

// The template most tests here open. Its odd encodings are the point: an edit that is undone or
// reverted must bring back exactly these bytes, not a tidier form of the same value.
TemplateLayout Rope() {
    TemplateLayout layout;
    layout.strings = {"Rope.tple", "ROPE", "Captain of the Gate"};
    layout.guid1 = Hex("00112233 44556677 8899AABB CCDDEEFF 2A000000");
    // Title is string 2, Captain of the Gate, and Mood is entry 1 behind a leading word 201. Sag's
    // bytes 00000080 are the float with only the sign bit set, and Glow's 0100C07F are the NaN
    // 7FC00001, both stored low byte first.
    layout.classes = {
        {"gCRopeSpec",
         {{"Health", "int", I32(250)},
          {"Knotted", "bool", U32(0x01000002)},
          {"Short", "int", U16(7)},
          {"Sag", "float", Hex("00000080")},
          {"Title", "bCString", U16(2)},
          {"Anchor", "eCEntityProxy",
           U16(1) + U8(1) + Hex("00112233445566778899AABBCCDDEEFF05000000")},
          {"Mood", MoodType, U16(201) + I32(1)}}},
        {"gCLampSpec",
         {{"Glow", "float", Hex("0100C07F")}, {"Fuel", "gCMysteryFuel", Hex("DEAD")}}},
    };
    return layout;
}

constexpr int RopeSpec = 0, LampSpec = 1;
// Row numbers count within one class, so they repeat: Health and Glow are both 0, Knotted and Fuel
// both 1. Short (2) and Sag (3) have no constant and appear as plain numbers.
constexpr int Health = 0, Knotted = 1, Title = 4, Anchor = 5, Mood = 6, Glow = 0, Fuel = 1;

// Opens Rope.tple in a shown window and wraps the ways a user edits it. The members are
// initialised in the order they are declared, and that order is needed: window and path both use
// session, and bytes reads the file that path's initialiser has just written.
struct OpenRope {
    EditorSession session;
    TMainFrm& window = session.Window();
    std::filesystem::path path = session.WriteTemplate("Rope.tple", Rope());
    Bytes bytes = ReadFile(path);

    OpenRope() {
        // These are the entries the Mood row offers; its stored 1 shows as 1=Angry.
        session.WriteEnumList(MoodType, {"0=Calm", "1=Angry", "2=Frightened"});
        Open(session, path);
        ShowMainWindow(window);
    }
    [[nodiscard]] ByteView Value(int c, int r) const {
        return window.Document().ClassProperties.Item(c, r).Data();
    }
    // Types text into a row of class c and commits it by showing the other class.
    void TypeAndCommit(int c, int r, const QString& text) {
        // The other class is left showing afterwards, so a test that goes on to look at this
        // class's rows has to click it again.
        ClickClass(window, c);
        TypeIntoRow(window, r, text);
        ClickClass(window, c == RopeSpec ? LampSpec : RopeSpec);
    }
    // Picks text in a pick-list row of class c (a bool refuses typing) and commits it.
    void PickAndCommit(int c, int r, const QString& text) {
        ClickClass(window, c);
        Grid(window).SetValue(r, text);
        ClickClass(window, c == RopeSpec ? LampSpec : RopeSpec);
    }
    // Gives a row of class c new bytes through Hex Data..., typing text into its memo.
    void HexData(int c, int r, const QString& text) {
        // The handler is set up before the action is triggered, because trigger does not return
        // until the dialog has closed. The other helpers that drive a dialog keep the same order.
        ClickClass(window, c);
        Grid(window).SetCurrentRow(r);
        WhenModalOpens([text](QWidget* modal) {
            Child<QPlainTextEdit>(modal, "HexEd")->setPlainText(text);
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();
    }
    void TypeGuid(const char* field, const QString& text) {
        auto* edit = Child<QLineEdit>(&window, field);
        // Setting the text from code does not make a QLineEdit report that editing has finished,
        // so the signal a user would cause by leaving the field is sent by hand.
        edit->setText(text);
        emit edit->editingFinished();
    }
    void RenameString(int index, const QString& text) {
        WhenModalOpens([index, text](QWidget* modal) {
            // ChangeBtn puts the typed text into the selected entry, and OKBtn then takes the
            // dialog's table into the document as one step.
            Child<QListWidget>(modal, "StList")->setCurrentRow(index);
            Child<QLineEdit>(modal, "StEd")->setText(text);
            QTest::mouseClick(Child<QPushButton>(modal, "ChangeBtn"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(window, "Strings1").trigger();
    }
    void UndoAll() {
        // Ends when the action is disabled, so it relies on Undo turning itself off once nothing
        // is left.
        while (Action(window, "Undo1").isEnabled())
            Action(window, "Undo1").trigger();
    }
};

// The mark is the picture beside the key in column 0, while ValueIsBold below looks at the font of
// column 1; a changed row shows both.
QPixmap KeyMark(TMainFrm& window, int r) {
    const QAbstractItemModel& model = *Grid(window).model();
    return model.data(model.index(r, 0), Qt::DecorationRole).value<QPixmap>();
}

bool ValueIsBold(TMainFrm& window, int r) {
    const QAbstractItemModel& model = *Grid(window).model();
    return model.data(model.index(r, 1), Qt::FontRole).value<QFont>().bold();
}

bool ClassIsMarked(TMainFrm& window, int c) {
    // QPixmap has no comparison of contents. Copies of one pixmap share a cache key, so equal keys
    // mean that the list shows this very mark and not just some picture.
    const QAbstractItemModel& model = *CatList(window).model();
    return model.data(model.index(c, 0), Qt::DecorationRole).value<QPixmap>().cacheKey() ==
           ChangeMark().cacheKey();
}

} // namespace

class EditingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row. A window still showing fails
    // the test, which is why the tests hide theirs as their last step.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    // Grid, Hex Data, Strings... and a GUID, all undone: Save writes the file as it was.
    void UndoingEveryEditGivesTheFileBackByteForByte() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        rope.PickAndCommit(RopeSpec, 1, "false");
        rope.HexData(LampSpec, Fuel, "CAFE\nBABE 01");
        rope.RenameString(1, "CABLE");
        rope.TypeGuid("G1Ed", "{00000000-0000-0000-0000-000000000001}:2");
        // The line break and the space in the typed text are gone, leaving five bytes where there
        // were two. This also shows that the edits really arrived before they are undone.
        QCOMPARE(rope.Value(LampSpec, Fuel), Hex("CAFEBABE01"));
        QVERIFY(rope.window.windowTitle().endsWith('*'));

        rope.UndoAll();
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));
        // The number after the colon is hexadecimal: the stored 2A000000 reads 2A.
        QCOMPARE(Child<QLineEdit>(&rope.window, "G1Ed")->text(),
                 QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}:2A"));
        Action(rope.window, "Save1").trigger();
        QCOMPARE(ReadFile(rope.path), rope.bytes);
        QVERIFY(rope.session.Prompts.Errors.isEmpty());
        rope.window.hide();
    }

    void UndoAndRedoNameTheStepAndShowWhereItActed() {
        OpenRope rope;
        QVERIFY(!Action(rope.window, "Undo1").isEnabled());
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo"));
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // Committing the value left the lamp's class showing. That gives the undo below something
        // to prove: it must return to the rope's class and to the row it changed.
        QCOMPARE(rope.window.State().CurrentClass, LampSpec);
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo change of Health"));

        Action(rope.window, "Undo1").trigger();
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(rope.window.State().CurrentClass, RopeSpec);
        QCOMPARE(Grid(rope.window).CurrentRow(), Health);
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("250"));
        QVERIFY(!Action(rope.window, "Undo1").isEnabled());
        QCOMPARE(Action(rope.window, "Redo1").text(), QStringLiteral("Redo change of Health"));

        Action(rope.window, "Redo1").trigger();
        QCOMPARE(rope.Value(RopeSpec, Health), I32(300));
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("300"));

        // The string dialog's work is one step under a general name, not under the name of a row.
        rope.RenameString(2, "Keeper of the Rope");
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo string table edit"));
        rope.window.hide();
    }

    // Ctrl+Z in a cell is the document's Undo, also with text typed in it: the typing is taken
    // in first as a step of its own, which Undo then takes back and Redo gives back.
    void CtrlZInTheGridUndoesTheLastStep() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        ClickClass(rope.window, RopeSpec);
        // The cursor is in Short, where nothing was changed. Ctrl+Z must still undo the change of
        // Health, and not act on the cell's own text.
        ClickValueCell(rope.window, 2);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(Action(rope.window, "Redo1").text(), QStringLiteral("Redo change of Health"));

        // The text is typed but not yet taken in. Undo already names the step it would become, and
        // Redo is off although the undone 300 has not been replaced yet.
        TypeInCell(rope.window, Health, "12");
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo change of Health"));
        QVERIFY(!Action(rope.window, "Redo1").isEnabled()); // the typing will replace 300
        // Two things happen on this key: 12 becomes a step, which drops the undone 300, and that
        // step is undone at once. So the value reads 250 while Redo now leads to 12.
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("250"));
        QCOMPARE(Grid(rope.window).CurrentLineEdit()->text(), QStringLiteral("250"));
        QCOMPARE(Action(rope.window, "Redo1").text(), QStringLiteral("Redo change of Health"));
        PressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(12)); // what was typed, not the 300 left
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("12"));
        // The step to 300 is gone for good, so the change to 12 is the one that counts.
        QCOMPARE(rope.window.Session().StepCount(), std::size_t{1});
        rope.window.hide();
    }

    // How a person ends the editing of a cell; each takes the text in as a step with its mark.
    static void EndCellEditing(OpenRope& rope, const QString& how) {
        // Qt Test calls only slots without parameters, so this helper is not run as a test
        // although it stands among the slots. The names in how are the data rows of the two tests
        // that follow.
        TMainFrm& window = rope.window;
        KeyValueGrid& grid = Grid(window);
        if (how == "Enter") {
            PressKey(Qt::Key_Return);
        } else if (how == "Tab") {
            PressKey(Qt::Key_Tab);
        } else if (how == "Down") {
            PressKey(Qt::Key_Down);
        } else if (how == "a click on another row's key") {
            QTest::mouseClick(
                grid.viewport(), Qt::LeftButton, {},
                grid.visualRect(grid.Model().index(2, KeyValueModel::KeyColumn)).center());
        } else if (how == "a click in GUID1") {
            QTest::mouseClick(Child<QLineEdit>(&window, "G1Ed"), Qt::LeftButton);
        } else if (how == "a click on the other class") {
            ClickClass(window, LampSpec);
        } else if (how == "a click below the last class") {
            QListView& list = CatList(window);
            // The click lands three row heights below the last entry, on empty list space where
            // there is no class to switch to.
            const QRect last = list.visualRect(list.model()->index(LampSpec, 0));
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                              QPoint(last.center().x(), last.bottom() + 3 * last.height()));
        } else {
            // This leaves the helper alone, but the failure is recorded and the test still counts
            // as failed.
            QFAIL(qPrintable("no such way: " + how));
        }
        QCoreApplication::processEvents(); // a click's take-in waits for the click to end
    }

    void ATypedValueIsAStepWithItsMarkWhenItsCellIsLeft_data() {
        // The click on the other class is missing here and present in the refusal test: a good
        // value lets that click go through, while this test goes on to expect the rope's class
        // still showing.
        QTest::addColumn<QString>("how");
        for (const char* how : {"Enter", "Tab", "Down", "a click on another row's key",
                                "a click in GUID1", "a click below the last class"})
            QTest::newRow(how) << how;
    }
    void ATypedValueIsAStepWithItsMarkWhenItsCellIsLeft() {
        QFETCH(QString, how);
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        TypeInCell(rope.window, Health, "300");
        EndCellEditing(rope, how);

        QCOMPARE(rope.Value(RopeSpec, Health), I32(300));
        QCOMPARE(rope.window.Session().StepCount(), std::size_t{1});
        QVERIFY(Action(rope.window, "Undo1").isEnabled());
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo change of Health"));
        QCOMPARE(rope.window.State().CurrentClass, RopeSpec);
        QCOMPARE(KeyMark(rope.window, Health).cacheKey(), ChangeMark().cacheKey());
        QVERIFY(ValueIsBold(rope.window, Health));
        QVERIFY(ClassIsMarked(rope.window, RopeSpec));
        QVERIFY(rope.session.Prompts.Errors.isEmpty());

        // Ctrl+Z in another row's cell undoes it; Redo gives back what was typed.
        ClickValueCell(rope.window, 3);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("250"));
        QCOMPARE(Action(rope.window, "Redo1").text(), QStringLiteral("Redo change of Health"));
        PressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(300));
        QCOMPARE(Grid(rope.window).Value(Health), QStringLiteral("300"));
        rope.window.hide();
    }

    void ARefusedTextIsShownAtOnceAndStaysInItsCell_data() {
        // The other class can be in this list, because a refused text has to keep the window from
        // leaving its class.
        QTest::addColumn<QString>("how");
        for (const char* how :
             {"Enter", "Tab", "Down", "a click on another row's key", "a click in GUID1",
              "a click on the other class", "a click below the last class"})
            QTest::newRow(how) << how;
    }
    void ARefusedTextIsShownAtOnceAndStaysInItsCell() {
        QFETCH(QString, how);
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        TypeInCell(rope.window, Health, "abc");
        EndCellEditing(rope, how);

        // One message, not two: leaving the cell and whatever the click or key does next must not
        // both report the same text.
        QCOMPARE(rope.session.Prompts.Errors, QStringList{"'abc' is not a valid integer value"});
        QCOMPARE(rope.window.Session().StepCount(), std::size_t{0});
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(rope.window.State().CurrentClass, RopeSpec);
        // The list's own selection is checked beside the window's state, since a click could move
        // the highlight even when the class stays.
        QCOMPARE(CatList(rope.window).selectionModel()->selectedIndexes().value(0).row(), RopeSpec);
        QCOMPARE(Grid(rope.window).CurrentRow(), Health);
        // The editor may get its focus back a little later, through the event loop, so this check
        // is repeated until it holds or times out.
        QTRY_VERIFY(Grid(rope.window).CurrentLineEdit() != nullptr &&
                    Grid(rope.window).CurrentLineEdit()->hasFocus());
        QCOMPARE(Grid(rope.window).CurrentLineEdit()->text(), QStringLiteral("abc"));

        // Corrected where it stands.
        QTest::keyClick(Grid(rope.window).CurrentLineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Grid(rope.window).CurrentLineEdit(), QStringLiteral("12"));
        PressKey(Qt::Key_Return);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(12));
        QCOMPARE(rope.session.Prompts.Errors.size(), 1);
        rope.window.hide();
    }

    // Undone steps with text typed over them: Redo cannot bring back the value the typing
    // replaces, and once taken in the typing is the step to undo and redo.
    void RedoAfterTypingOverUndoneStepsGivesBackOnlyWhatWasTyped() {
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        TypeInCell(rope.window, Health, "300");
        PressKey(Qt::Key_Return);
        TypeInCell(rope.window, Health, "310");
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        PressKey(Qt::Key_Z, Qt::ControlModifier);
        // Two undos lead from 310 over 300 to 250, leaving two steps that Redo could still bring
        // back.
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));

        TypeInCell(rope.window, Health, "320");
        QVERIFY(!Action(rope.window, "Redo1").isEnabled());
        // Redo is off, so its key must do nothing at all: the document stays at 250 and the typed
        // 320 stays in the cell. Taking back 300 here would lose what the user is typing.
        PressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        QCOMPARE(Grid(rope.window).CurrentLineEdit()->text(), QStringLiteral("320"));
        PressKey(Qt::Key_Return);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(320));
        QVERIFY(!Action(rope.window, "Redo1").isEnabled());
        // Taking in 320 replaces both undone steps, so one step is left where there had been two.
        QCOMPARE(rope.window.Session().StepCount(), std::size_t{1});

        PressKey(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        PressKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rope.Value(RopeSpec, Health), I32(320));
        rope.window.hide();
    }

    // Two entries picked from drop-down lists, then a dialog edit: undone in the opposite
    // order. Each list opens on the value the row holds.
    void UndoOrderIsTheOrderOfTheEdits() {
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        // Takes the row, the list entry expected to be current when the list opens, and the key
        // that moves to the wanted one. A check that fails inside returns from this lambda alone,
        // and the test carries on.
        const auto pick = [&](int row, int shownAt, Qt::Key move) {
            ClickValueCell(rope.window, row);
            auto* combo = qobject_cast<QComboBox*>(Grid(rope.window).CurrentEditor());
            QVERIFY(combo);
            PressKey(Qt::Key_F4);
            QTRY_VERIFY(combo->view()->isVisible());
            QCOMPARE(combo->view()->currentIndex().row(), shownAt);
            QTest::keyClick(combo->view(), move);
            QTest::keyClick(combo->view(), Qt::Key_Return);
            QTRY_VERIFY(!combo->view()->isVisible());
        };
        pick(Knotted, 1, Qt::Key_Up); // "true" (a 4-byte bool) to "false"
        // The pick writes one byte where the file had four, so the undo at the end has to restore
        // the length as well as the value.
        QCOMPARE(rope.Value(RopeSpec, Knotted), U8(0));
        pick(Mood, 1, Qt::Key_Down); // "1=Angry" to "2=Frightened"
        // The word 201 in front of the number is kept; only the number goes from 1 to 2.
        QCOMPARE(rope.Value(RopeSpec, Mood), U16(201) + I32(2));
        ClickValueCell(rope.window, Title);
        // Set up ahead of the Ctrl+Enter below, which opens the dialog for the Title cell. One
        // entry up from string 2 is string 1.
        WhenModalOpens([](QWidget* modal) {
            auto* box = Child<QComboBox>(modal, "SeBox");
            QTest::keyClick(box, Qt::Key_Up); // "Captain of the Gate" to "ROPE"
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        PressKey(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(rope.Value(RopeSpec, Title), U16(1));

        QStringList undone;
        BackToWindow(rope.window); // from the dialog
        // Three steps are expected. The limit of five stops the loop if Undo should stay enabled,
        // and two extra names would then show in the comparison.
        for (int steps = 0; steps < 5 && Action(rope.window, "Undo1").isEnabled(); ++steps) {
            undone << Action(rope.window, "Undo1").text();
            PressKey(Qt::Key_Z, Qt::ControlModifier);
        }
        QCOMPARE(undone, (QStringList{"Undo change of Title", "Undo change of Mood",
                                      "Undo change of Knotted"}));
        // These are the file's own four bytes again, not a newly written true.
        QCOMPARE(rope.Value(RopeSpec, Knotted), U32(0x01000002));
        QCOMPARE(rope.Value(RopeSpec, Title), U16(2));
        rope.window.hide();
    }

    void TitleShowsUnsavedWorkUntilUndoneOrSaved() {
        OpenRope rope;
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));
        ClickClass(rope.window, RopeSpec);
        // Typed text counts as unsaved work before it is taken in, so the star must appear
        // already. Escape drops the text and the star with it.
        TypeIntoRow(rope.window, Health, "300");
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple*"));
        QTest::keyClick(Grid(rope.window).CurrentLineEdit(), Qt::Key_Escape);
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));

        rope.TypeAndCommit(RopeSpec, Health, "300");
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple*"));
        Action(rope.window, "Undo1").trigger();
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));
        Action(rope.window, "Redo1").trigger();
        Action(rope.window, "Save1").trigger();
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));
        // The file on disk now holds 300 and the document 250 again. Modified means different from
        // the last save, not that there are steps to undo.
        Action(rope.window, "Undo1").trigger(); // before the saved point
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple*"));
        rope.window.hide();
    }

    void UnsavedWorkIsAskedAboutBeforeItGoes_data() {
        // Three ways to leave a changed document and three answers make nine rows. The answer
        // travels as an int and is turned back into the enum in the test.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        for (const char* how : {"Exit", "close", "Open"}) {
            QTest::addRow("%s, Save", how) << how << int(SaveChanges::Save);
            QTest::addRow("%s, Discard", how) << how << int(SaveChanges::Discard);
            QTest::addRow("%s, Cancel", how) << how << int(SaveChanges::Cancel);
        }
    }
    void UnsavedWorkIsAskedAboutBeforeItGoes() {
        QFETCH(QString, how);
        QFETCH(int, answer);
        OpenRope rope;
        const auto other = rope.session.WriteTemplate("Other.tple", Rope());
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // Queued beforehand, because the question comes up while the exit, close or open is still
        // running.
        rope.session.Prompts.SaveChangesAnswers.push_back(static_cast<SaveChanges>(answer));

        if (how == "Exit")
            Action(rope.window, "Exit1").trigger();
        else if (how == "close")
            rope.window.close();
        else
            Open(rope.session, other);

        QCOMPARE(rope.session.Prompts.SaveChangesQuestions,
                 QStringList{"Save changes to Rope.tple?"});
        // Save and Discard both go on and differ only in whether the file changes; Cancel stops
        // the action. The checks below follow from these two values.
        const bool saved = answer == int(SaveChanges::Save);
        const bool goesOn = answer != int(SaveChanges::Cancel);
        QCOMPARE(ReadFile(rope.path) == rope.bytes, !saved);
        if (how == "Open") {
            QCOMPARE(rope.window.windowTitle(), goesOn ? QStringLiteral("Brenvik - Other.tple")
                                                       : QStringLiteral("Brenvik - Rope.tple*"));
        } else {
            QCOMPARE(rope.window.isVisible(), !goesOn);
        }
        if (!goesOn) QCOMPARE(rope.Value(RopeSpec, Health), I32(300)); // nothing lost
        rope.window.hide();
    }

    // Save answered to the question, but refused: the window and the document stay.
    void ASaveThatIsRefusedKeepsTheWindowAndTheDocument() {
        OpenRope rope;
        // The text holds two characters that are not hex digits, X and the final Q. The message
        // names the first: the brace is position 1, so X is position 2.
        rope.TypeGuid("G1Ed", "{XYZ0352A-0000-0000-0000-000000000000}:2Q");
        rope.session.Prompts.SaveChangesAnswers.push_back(SaveChanges::Save);
        Action(rope.window, "Exit1").trigger();
        QVERIFY(rope.window.isVisible());
        QCOMPARE(rope.session.Prompts.Errors,
                 QStringList{"GUID1: 'X' at position 2 is not a hex digit"});
        QCOMPARE(ReadFile(rope.path), rope.bytes);
        QCOMPARE(Child<QLineEdit>(&rope.window, "G1Ed")->text(),
                 QStringLiteral("{XYZ0352A-0000-0000-0000-000000000000}:2Q"));
        // The refused text never became a GUID in the document, yet it counts as unsaved work, so
        // that closing asks about it again.
        QVERIFY(rope.window.Session().IsModified());
        rope.window.hide();
    }

    void AReadStartsTheHistoryAfresh() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // Opening the same path again still asks first, since the change of Health is not saved.
        // After the discard, the value comes from the file and the old steps are gone: undoing
        // them would apply to a document that no longer exists.
        rope.session.Prompts.SaveChangesAnswers.push_back(SaveChanges::Discard);
        Open(rope.session, rope.path);
        QVERIFY(!Action(rope.window, "Undo1").isEnabled());
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple"));
        QCOMPARE(rope.Value(RopeSpec, Health), I32(250));
        rope.window.hide();
    }

    void ChangedRowsClassesAndGuidsAreMarked() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // The helper left the lamp's class showing, so the mark is seen on a class that is not the
        // current one.
        QVERIFY(ClassIsMarked(rope.window, RopeSpec));
        QVERIFY(!ClassIsMarked(rope.window, LampSpec));
        ClickClass(rope.window, RopeSpec);
        QCOMPARE(KeyMark(rope.window, Health).cacheKey(), ChangeMark().cacheKey());
        QVERIFY(ValueIsBold(rope.window, Health));
        QCOMPARE(KeyMark(rope.window, 1).cacheKey(), NoChangeMark().cacheKey());
        QVERIFY(!ValueIsBold(rope.window, 1));

        // Typing the file's value back is no change any more.
        rope.TypeAndCommit(RopeSpec, Health, "250");
        QVERIFY(!ClassIsMarked(rope.window, RopeSpec));

        QVERIFY(!Child<QLineEdit>(&rope.window, "G2Ed")->font().bold());
        // No entry into the grid is involved: a GUID field shows its change by its own bold font,
        // and it has to do so once editing is finished.
        rope.TypeGuid("G2Ed", "{00000000-0000-0000-0000-000000000000}:1");
        QVERIFY(Child<QLineEdit>(&rope.window, "G2Ed")->font().bold());
        rope.window.hide();
    }

    void RevertToOriginalPutsTheFilesBytesBackAsAStep() {
        OpenRope rope;
        rope.PickAndCommit(RopeSpec, 1, "false");
        QCOMPARE(rope.Value(RopeSpec, 1), U8(0));
        ClickClass(rope.window, RopeSpec);
        Grid(rope.window).SetCurrentRow(1);
        QVERIFY(Action(rope.window, "Reverttooriginal1").isEnabled());
        // With this policy Qt builds the grid's context menu from its actions, so the two checks
        // together mean that a right click offers the command.
        QVERIFY(Grid(rope.window).actions().contains(&Action(rope.window, "Reverttooriginal1")));
        QCOMPARE(Grid(rope.window).contextMenuPolicy(), Qt::ActionsContextMenu);

        Action(rope.window, "Reverttooriginal1").trigger();
        // Picking an entry writes one byte, as seen above, so these four can come only from the
        // file's own copy of the value.
        QCOMPARE(rope.Value(RopeSpec, 1), U32(0x01000002)); // the 4-byte bool, exactly
        QCOMPARE(KeyMark(rope.window, 1).cacheKey(), NoChangeMark().cacheKey());
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo revert of Knotted"));
        // The row is level with the file again, which leaves nothing to revert. The revert can
        // itself be undone, and that brings back the picked value.
        QVERIFY(!Action(rope.window, "Reverttooriginal1").isEnabled());
        Action(rope.window, "Undo1").trigger();
        QCOMPARE(rope.Value(RopeSpec, 1), U8(0));
        rope.window.hide();
    }

    void ChangesListsEveryDifferenceAndGoesToIt() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // The bytes 0200C07F are 7FC00002, one bit pattern on from 7FC00001. With both shown as
        // NAN the change would be invisible, so the list falls back to the bytes in angle
        // brackets.
        rope.HexData(LampSpec, Glow, "0200C07F"); // another NaN: its text reads NAN as before
        rope.RenameString(1, "CABLE");
        rope.TypeGuid("G1Ed", "{00000000-0000-0000-0000-000000000001}:2");

        QStringList rows;
        int glowRow = -1;
        // The handler runs while the Changes1 action below is still under way. The rows are copied
        // out here and compared after the dialog has gone.
        WhenModalOpens([&](QWidget* modal) {
            auto* changes = qobject_cast<TChangesFrm*>(modal);
            QVERIFY(changes);
            for (int r = 0; r < changes->RowCount(); ++r) {
                QStringList cells;
                for (int column = 0; column < 4; ++column)
                    cells << changes->Text(r, column);
                rows << cells.join(QStringLiteral(" | "));
                // The row is found by its name, so the jump below does not depend on how many
                // lines come before it.
                if (changes->Text(r, 1) == QStringLiteral("Glow")) glowRow = r;
            }
            // Whole texts: the GUID references are not cut.
            QAbstractItemView* list = Child<QTableView>(modal, "ChangesList");
            // Two pointers to the same widget: QTableView makes sizeHintForColumn protected, while
            // its base QAbstractItemView has it public, and columnWidth exists only on the table.
            auto* table = static_cast<QTableView*>(list);
            for (int column = 0; column < 4; ++column)
                QVERIFY2(table->columnWidth(column) >= list->sizeHintForColumn(column),
                         qPrintable(QString::number(column)));
            // Going to a line also ends the dialog, and the window then shows the class and row it
            // named. The jump starts from the rope's class, or wherever the edits left it, and
            // must land on Glow in the lamp's.
            changes->GoTo(glowRow);
        });
        Action(rope.window, "Changes1").trigger();

        QCOMPARE(rows, (QStringList{" | GUID1 | {33221100-5544-7766-8899-AABBCCDDEEFF}:2A | "
                                    "{00000000-0000-0000-0000-000000000001}:2",
                                    "gCRopeSpec | Health | 250 | 300",
                                    "gCLampSpec | Glow | <0100C07F> | <0200C07F>",
                                    " | string 1 | ROPE | CABLE"}));
        QCOMPARE(rope.window.State().CurrentClass, LampSpec);
        QCOMPARE(Grid(rope.window).CurrentRow(), Glow);
        rope.window.hide();
    }

    // An array edited in its editor: the list names the element property that changed.
    void ChangesListsTheElementPropertiesOfAnArray() {
        EditorSession session;
        ObjectArrayLayout stock;
        // Two elements with one property each, so the editor's grid has one row per element: row 0
        // is Stock[0].Count with 5 and row 1 is Stock[1].Count with 6.
        stock.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(0, 1, I32(5))}),
                          Element(Hex("C9 00 11 22 33 44 C9 00"), {ElementProperty(0, 1, I32(6))})};
        TemplateLayout layout;
        layout.strings = {"Count", "int"};
        layout.classes = {
            {"gCChestSpec", {{"Stock", "bTObjArray<class gCSlot>", BuildObjectArray(stock)}}}};
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("Chest.tple", layout));
        ShowMainWindow(window);
        ClickClass(window, 0);
        ClickValueCell(window, 0);
        // Runs once the Ctrl+Enter below has opened the array editor. The keys go straight to the
        // cell's line edit: select all, type 60 and confirm, and only then press OK.
        WhenModalOpens([](QWidget* modal) {
            auto* editor = qobject_cast<TOeFrm*>(modal);
            QVERIFY(editor);
            KeyValueGrid& grid = editor->Grid();
            ClickValueCell(grid, 1);
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(grid.CurrentLineEdit(), QStringLiteral("60"));
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return);
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        PressKey(Qt::Key_Return, Qt::ControlModifier);
        QStringList rows;
        WhenModalOpens([&](QWidget* modal) {
            auto* changes = qobject_cast<TChangesFrm*>(modal);
            QVERIFY(changes);
            for (int r = 0; r < changes->RowCount(); ++r)
                rows << QStringList{changes->Text(r, 0), changes->Text(r, 1), changes->Text(r, 2),
                                    changes->Text(r, 3)}
                            .join(QStringLiteral(" | "));
            modal->close();
        });
        Action(window, "Changes1").trigger();
        // One line for one element property. The untouched first element is not listed, nor is the
        // array as a whole.
        QCOMPARE(rows, QStringList{"gCChestSpec | Stock[1].Count | 6 | 60"});
        window.hide();
    }

    // Hex Data, Choose string and the array editor name the property they edit in their
    // captions, an element property by its path; each is wide enough to show its caption.
    void ValueDialogsNameThePropertyTheyEdit() {
        EditorSession session;
        // One element with two properties, Count and Label. Label is string 0, and it sits in row
        // 1 of the array editor, where the last dialog is opened from.
        ObjectArrayLayout stock;
        stock.elements = {Element(Hex("C9 00 11 22 33 44 C9 00"),
                                  {ElementProperty(0, 1, I32(5)), ElementProperty(2, 3, U16(0))})};
        TemplateLayout layout;
        layout.strings = {"Count", "int", "Label", "bCString"};
        layout.classes = {{"gCChestSpec",
                           {{"Title", "bCString", U16(2)},
                            {"Stock", "bTObjArray<class gCSlot>", BuildObjectArray(stock)}}}};
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("Chest.tple", layout));
        ShowMainWindow(window);
        ClickClass(window, 0);
        QStringList captions;
        // Called inside each of the four dialogs. It notes the caption for the comparison at the
        // end, so the order of the calls is the order of the expected list.
        const auto look = [&captions](QWidget* modal) {
            captions << modal->windowTitle();
            // The width has to hold the caption's text and, beside it, four times the height of a
            // title bar.
            const int needed =
                modal->fontMetrics().horizontalAdvance(modal->windowTitle()) +
                4 * modal->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, modal);
            QVERIFY2(modal->width() >= needed, qPrintable(modal->windowTitle()));
            // Only a dialog with a SeBox is checked here. QRect's right() is the last column
            // inside, so width - 9 leaves 8 free columns: in a dialog 300 wide the box ends at
            // 291, with 292 to 299 free.
            if (auto* box = modal->findChild<QComboBox*>("SeBox"))
                QCOMPARE(box->geometry().right(), modal->width() - 9); // the list follows
        };

        ClickValueCell(window, 1);
        WhenModalOpens([&](QWidget* modal) {
            look(modal);
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        Action(window, "HexData1").trigger();

        BackToWindow(window);
        ClickValueCell(window, 0);
        WhenModalOpens([&](QWidget* modal) {
            look(modal);
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        PressKey(Qt::Key_Return, Qt::ControlModifier);

        BackToWindow(window);
        ClickValueCell(window, 1);
        WhenModalOpens([&](QWidget* modal) {
            look(modal);
            auto* editor = qobject_cast<TOeFrm*>(modal);
            QVERIFY(editor);
            KeyValueGrid& grid = editor->Grid();
            ClickValueCell(grid, 1);
            // A second dialog opens on top of the first, so its handler is set up from within the
            // outer one. The Ctrl+Enter below returns when the chooser is closed, and only then is
            // the array editor cancelled.
            WhenModalOpens([&](QWidget* chooser) {
                look(chooser);
                QTest::mouseClick(Child<QPushButton>(chooser, "CancelBtn"), Qt::LeftButton);
            });
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return, Qt::ControlModifier);
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        PressKey(Qt::Key_Return, Qt::ControlModifier);

        const QString dash = QString(QChar(0x2014));
        // The nested chooser names the element property by its path, Stock[0].Label, and the other
        // three name a plain row. The dialogs were all cancelled, so none of this changes the
        // document.
        QCOMPARE(captions,
                 (QStringList{"Hex Data " + dash + " gCChestSpec / Stock",
                              "Choose string " + dash + " gCChestSpec / Title",
                              "Edit object array " + dash + " gCChestSpec / Stock",
                              "Choose string " + dash + " gCChestSpec / Stock[0].Label"}));
        window.hide();
    }

    void HexDataTakesTypedHexExactlyOrRefusesIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("bytes"); // empty: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("digits across lines")
            << "CAFE\nBABE" << QByteArray("\xCA\xFE\xBA\xBE", 4) << QString();
        QTest::newRow("spaces and tabs")
            << " de ad\tbe ef " << QByteArray("\xDE\xAD\xBE\xEF", 4) << QString();
        // Spaces count towards the position: DE, AD and BE with their spaces fill 1 to 9, E is 10
        // and G is 11.
        QTest::newRow("a letter past F")
            << "DE AD BE EG" << QByteArray() << "'G' at position 11 is not a hex digit";
        QTest::newRow("odd number of digits")
            << "ABC" << QByteArray() << "3 hex digits: every byte needs two";
        // The character takes two bytes in UTF-8 but is one position, so the message has to count
        // characters and repeat it whole.
        QTest::newRow("a character beyond ASCII")
            << QString::fromUtf8("0\xCE\xA9") << QByteArray()
            << QString::fromUtf8("'\xCE\xA9' at position 2 is not a hex digit");
    }
    void HexDataTakesTypedHexExactlyOrRefusesIt() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        OpenRope rope;
        ClickClass(rope.window, LampSpec);
        Grid(rope.window).SetCurrentRow(Fuel);
        // Set inside the handler right after OK is pressed, because once the trigger below returns
        // the dialog has closed in either case.
        bool stayedOpen = false;
        WhenModalOpens([&](QWidget* modal) {
            Child<QPlainTextEdit>(modal, "HexEd")->setPlainText(typed);
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
            stayedOpen = modal->isVisible();
            // A refused text must stay as typed so that it can be corrected. Cancel then closes
            // the dialog, without which the trigger would not return.
            if (stayedOpen) {
                QCOMPARE(Child<QPlainTextEdit>(modal, "HexEd")->toPlainText(), typed);
                QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
            }
        });
        Action(rope.window, "HexData1").trigger();
        // An empty bytes column marks a refusal: the old two bytes stay and no step is recorded,
        // so Undo remains disabled.
        if (bytes.isEmpty()) {
            QVERIFY(stayedOpen);
            QCOMPARE(rope.session.Prompts.Errors, QStringList{error});
            QCOMPARE(rope.Value(LampSpec, Fuel), Hex("DEAD"));
            QVERIFY(!Action(rope.window, "Undo1").isEnabled());
        } else {
            QVERIFY(!stayedOpen);
            QCOMPARE(rope.Value(LampSpec, Fuel), Bytes(bytes.constData(), bytes.size()));
        }
        rope.window.hide();
    }

    void EntityDialogRefusesAGuidTextWithATypo() {
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        Grid(rope.window).SetCurrentRow(Anchor);
        QString refusedWith;
        WhenModalOpens([&](QWidget* modal) {
            auto* edit = Child<QLineEdit>(modal, "GUIDEd");
            edit->setText("{XYZ0352A-0000-0000-0000-000000000000}:2");
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
            QVERIFY(modal->isVisible());
            // QList's value gives an empty string when there is no error, so a missing refusal
            // fails the comparison below and does not stop the program here.
            refusedWith = rope.session.Prompts.Errors.value(0);
            edit->setText("{0000352A-0000-0000-0000-000000000000}:2");
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        emit Grid(rope.window).editButtonClicked();
        QCOMPARE(refusedWith, QStringLiteral("GUID: 'X' at position 2 is not a hex digit"));
        // The first group is stored low byte first: 0000352A becomes 2A 35 00 00. The twelve zero
        // bytes and the number 2 as 02000000 follow, while the three bytes in front of the GUID
        // stay as they were.
        QCOMPARE(rope.Value(RopeSpec, Anchor),
                 U16(1) + U8(1) + Hex("2A350000000000000000000000000000 02000000"));
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo change of Anchor"));
        rope.window.hide();
    }

    void AFailedSaveAsChangesNothing() {
        OpenRope rope;
        rope.TypeAndCommit(RopeSpec, Health, "300");
        // The folder named missing is not created, so the file cannot be written there.
        const auto nowhere = rope.session.Folder() / "missing" / "new.tple";
        rope.session.Prompts.SaveAnswers.push_back(FromPath(nowhere));
        Action(rope.window, "Saveas1").trigger();

        QCOMPARE(rope.session.Prompts.Errors.size(), 1);
        QCOMPARE(rope.window.windowTitle(), QStringLiteral("Brenvik - Rope.tple*"));
        QCOMPARE(rope.window.Session().FileName(), rope.path.string());
        // String 0 carries the template's file name. After a failed save it must still be the old
        // one, and so must the window title and the session's own path.
        QCOMPARE(rope.window.Document().StringTable[0], std::string("Rope.tple"));
        QCOMPARE(Action(rope.window, "Undo1").text(), QStringLiteral("Undo change of Health"));
        // Save still aims at the file that was opened.
        Action(rope.window, "Save1").trigger();
        QCOMPARE(ReadBack(rope.path).ClassProperties.Item(RopeSpec, Health).Data(), I32(300));
        // No path means that the file dialog was cancelled. This second call is made just to see
        // which name the dialog suggests: the opened file's, not that of the failed attempt.
        rope.session.Prompts.SaveAnswers.push_back(std::nullopt);
        Action(rope.window, "Saveas1").trigger();
        QCOMPARE(rope.session.Prompts.SaveSuggestions.last(), FromPath(rope.path));
        rope.window.hide();
    }

#ifndef _WIN32 // Windows has no FIFOs in the file system
    void SaveAsOntoAFifoWritesIntoItAndLeavesItAFifo() {
        OpenRope rope;
        const std::filesystem::path fifo = rope.session.Folder() / "out.fifo";
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        // Another program reads the FIFO while the editor saves into it.
        std::future<Bytes> reader = std::async(std::launch::async, [&fifo] {
            // Opening a FIFO for reading waits until someone opens it for writing, and the other
            // way round. So the reader has to run on a thread of its own, or the save and the read
            // would wait for each other.
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            Bytes got;
            char block[65536];
            // A read of 0 means that the writer has closed its end and everything has arrived. A
            // negative result adds nothing and the loop reads again.
            for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) != 0;)
                if (n > 0) got.append(block, static_cast<std::size_t>(n));
            if (fd >= 0) ::close(fd);
            return got;
        });
        rope.session.Prompts.SaveAnswers.push_back(FromPath(fifo));
        Action(rope.window, "Saveas1").trigger();

        const Bytes got = reader.get();
        QCOMPARE(rope.session.Prompts.Errors.size(), 0);
        struct stat info {};
        // Looks at the entry itself without following a link. A save that wrote a new file and
        // renamed it over the old one would leave a regular file here.
        QCOMPARE(::lstat(fifo.c_str(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        QCOMPARE(got, WriteTemplateToBytes(rope.window.Document()));
        rope.window.hide();
    }
#endif

    void StringsOkShowsTheNewTextsInTheGrid() {
        OpenRope rope;
        ClickClass(rope.window, RopeSpec);
        QCOMPARE(Grid(rope.window).Value(Title), QStringLiteral("Captain of the Gate"));
        const QString key = Grid(rope.window).Key(Title);
        rope.RenameString(2, "Keeper of the Rope");
        QCOMPARE(Grid(rope.window).Value(Title), QStringLiteral("Keeper of the Rope"));
        QCOMPARE(Grid(rope.window).Key(Title), key); // keys keep the names as read
        rope.window.hide();
    }

    void DeleteLastSaysWhatStillUsesTheString() {
        OpenRope rope;
        const int last = static_cast<int>(rope.window.Document().StringTable.size()) - 1;
        // The first deletion is answered with No and the second with Yes. In between a string is
        // added, so the second question is about that new one.
        rope.session.Prompts.ConfirmAnswers = {false, true};
        WhenModalOpens([](QWidget* modal) {
            QTest::mouseClick(Child<QPushButton>(modal, "DelBtn"), Qt::LeftButton); // No
            QTest::mouseClick(Child<QPushButton>(modal, "AddBtn"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(modal, "DelBtn"), Qt::LeftButton); // Yes
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(rope.window, "Strings1").trigger();
        QCOMPARE(
            rope.session.Prompts.Confirmations,
            (QStringList{
                QStringLiteral("Delete the last string, %1 \"gCMysteryFuel\"?\n"
                               "It is still in use, as the type of 1 property: "
                               "they would name a string that no longer exists. "
                               "Delete it anyway?")
                    .arg(last),
                QStringLiteral("Delete the last string, %1 \"(new string)\"?").arg(last + 1)}));
        // The default answer follows the risk: No while the string is still used as a type, Yes
        // for the new string that nothing refers to. Adding and deleting cancel out, so the table
        // ends as it began.
        QCOMPARE(rope.session.Prompts.ConfirmDefaults, (QList<Answer>{Answer::No, Answer::Yes}));
        QCOMPARE(rope.window.Document().StringTable.back(), std::string("gCMysteryFuel"));
        rope.window.hide();
    }

    void TextATemplateCannotHoldIsRefusedWhereItIsTyped() {
        OpenRope rope;
        WhenModalOpens([](QWidget* modal) {
            Child<QListWidget>(modal, "StList")->setCurrentRow(1);
            // Omega, U+03A9, has no place in Windows-1252. The entry in the list must keep its old
            // text at once, and OK afterwards has nothing to take in, so the document is not
            // modified.
            Child<QLineEdit>(modal, "StEd")->setText(QString::fromUtf8("\xCE\xA9mega"));
            QTest::mouseClick(Child<QPushButton>(modal, "ChangeBtn"), Qt::LeftButton);
            QCOMPARE(Child<QListWidget>(modal, "StList")->item(1)->text(), QStringLiteral("ROPE"));
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        Action(rope.window, "Strings1").trigger();
        QCOMPARE(rope.session.Prompts.Errors,
                 QStringList{QString::fromUtf8("String 1: '\xCE\xA9' (U+03A9) at position 1 cannot "
                                               "be stored: a template holds Windows-1252 "
                                               "characters only")});
        QCOMPARE(rope.window.Document().StringTable[1], std::string("ROPE"));
        QVERIFY(!rope.window.Session().IsModified());
        rope.window.hide();
    }
};

QTEST_MAIN(EditingTest)
#include "editing_test.moc"

// File -> Merge mods... driven as a person would: the original and the mods picked, their load
// order changed, each conflict settled by ticking a mod's value, typing one or taking all from
// a mod; the result opens untitled, marked against the original, undoable, saved with Save as.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/UMergeMods.h"
#include "ui/qt_text.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// A class Hero with Count, Speed and Gold.
TemplateLayout Hero(std::int32_t count, float speed, std::int32_t gold) {
    TemplateLayout layout;
    layout.classes = {{"Hero",
                       {{"Count", "int", I32(count)},
                        {"Speed", "float", F32(speed)},
                        {"Gold", "int", I32(gold)}}}};
    return layout;
}

// The session comes first because members are initialised in declaration order and the paths below
// call its WriteTemplate. Against the original's 1, 1.5 and 10, a changes Count and Speed, b
// changes Count and Gold, and c changes Count alone. Count is therefore the one property on which
// the mods disagree.
struct MergeFiles {
    EditorSession session;
    std::filesystem::path original = session.WriteTemplate("Hero.tple", Hero(1, 1.5f, 10));
    std::filesystem::path a = session.WriteTemplate("a.tple", Hero(2, 2.5f, 10));
    std::filesystem::path b = session.WriteTemplate("b.tple", Hero(3, 1.5f, 20));
    std::filesystem::path c = session.WriteTemplate("c.tple", Hero(4, 1.5f, 10));

    TMainFrm& Window() { return session.Window(); }
};

// The button is found by object name, not by its caption, and is pressed with a simulated mouse
// click, so a disabled button would not respond.
void Click(QWidget* modal, const char* button) {
    QTest::mouseClick(Child<QPushButton>(modal, button), Qt::LeftButton);
}

// Selects a cell of the conflict grid with the mouse, then presses Space on it (what ticks a
// mod's value) or types text into it.
void ClickCell(QTableWidget& grid, int row, int column) {
    // visualItemRect gives viewport coordinates, so the cell has to be scrolled into view first;
    // otherwise its centre could lie outside the viewport and the click would miss.
    grid.scrollToItem(grid.item(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualItemRect(grid.item(row, column)).center());
}
void Tick(QTableWidget& grid, int row, int column) {
    ClickCell(grid, row, column);
    // Space goes to the cell that the click made current and toggles its check box, so a second
    // Tick on the same cell would take the tick off again.
    QTest::keyClick(&grid, Qt::Key_Space);
    QCoreApplication::processEvents();
}
void TypeInto(QTableWidget& grid, int row, int column, const QString& text) {
    ClickCell(grid, row, column);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {},
                       grid.visualItemRect(grid.item(row, column)).center());
    // Qt's item views parent an open cell editor to the viewport, so the line edit can be found
    // there only while the double click's editor is open.
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates commit on Return through a queued call, so events must run before the
    // grid holds the new text.
    QCoreApplication::processEvents();
}

} // namespace

class MergeModsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, when the test's local session has already been
    // destroyed. A top-level window still visible then counts as a failure.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void ConflictsSettledInTheDialogOpenAsAnUntitledMergeMarkedAgainstTheOriginal() {
        MergeFiles files;
        ShowMainWindow(files.Window());
        // The prompts hand these out in order, one per file question: OrigBtn takes the original,
        // the first AddBtn b and the second a.
        files.session.Prompts.OpenAnswers = {FromPath(files.original), FromPath(files.b),
                                             FromPath(files.a)};
        QStringList seen;
        // The handler must be in place before the action is triggered, since trigger() returns
        // only once the modal dialog has closed.
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TMergeModsFrm*>(modal);
            QVERIFY(dialog);
            Click(modal, "OrigBtn");
            Click(modal, "AddBtn");
            Click(modal, "AddBtn");
            // a.tple is to load first: up it goes.
            Click(modal, "UpBtn");
            QCOMPARE(dialog->Mods(), (QStringList{FromPath(files.a), FromPath(files.b)}));
            auto& grid = *Child<QTableWidget>(modal, "ConflictGrid");
            // Count is 2 in a and 3 in b. Speed differs from the original only in a, and Gold only
            // in b, so neither needs a choice.
            QCOMPARE(dialog->ConflictCount(), 1);
            // TypedColumn is the last column, so the loop includes it: with two mods it reads five
            // cells. They are compared after the dialog has closed.
            for (int column = 0; column <= dialog->TypedColumn(); ++column)
                seen << grid.horizontalHeaderItem(column)->text() + "=" + dialog->Cell(0, column);
            // Merge with a conflict left says so and keeps the dialog open.
            Click(modal, "OKBtn");
            QVERIFY(dialog->isVisible());
            // Mod columns follow the load order, so index 1 is now b.tple and the tick chooses
            // Count 3.
            Tick(grid, 0, TMergeModsFrm::ModColumn(1));
            QVERIFY(Child<QLabel>(modal, "ConflictLbl")->text().contains("0 not settled"));
            Click(modal, "OKBtn");
        });
        Action(files.Window(), "Mergemods1").trigger();

        QCOMPARE(seen, (QStringList{"Where=class 0 \"Hero\", property 0 \"Count\" (int)",
                                    "Original=1", "a.tple=2", "b.tple=3", "Typed value="}));
        QCOMPARE(files.session.Prompts.Messages,
                 QStringList{"1 of the conflicts are not settled yet."});
        TMainFrm& window = files.Window();
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Brenvik - Merge of 2 mods (compared with Hero.tple)*"));
        QCOMPARE(Action(window, "Undo1").text(), QStringLiteral("Undo merge of 2 mods"));
        ClickClass(window, 0);
        // 3 comes from the ticked b, 2.5 from a, the only mod to change Speed, and 20 from b, the
        // only one to change Gold.
        QCOMPARE(GridValues(window), (QStringList{"3", "2.5", "20"}));
        // Marked against the original: every value the merge changed.
        QVERIFY(window.Session().IsChanged(0, 0) && window.Session().IsChanged(0, 1) &&
                window.Session().IsChanged(0, 2));
        // ... and compared with it as a reference: F7 walks what the merge changed.
        QVERIFY(window.Session().Comparison().Active());
        // The reference marks may not be ready at once, so the first check polls; the two after it
        // rely on the comparison having finished by then.
        QTRY_COMPARE(window.Session().Comparison().RowMark(0, 1), ReferenceMark::Differs);
        QCOMPARE(window.Session().Comparison().RowMark(0, 0), ReferenceMark::Differs);
        QCOMPARE(window.Session().Comparison().RowMark(0, 2), ReferenceMark::Differs);

        // One undo takes back the whole merge, yet the original stays as the reference, so the
        // marks turn to Same. Redo brings the merged values back for the save that follows.
        Action(window, "Undo1").trigger();
        QCOMPARE(GridValues(window), (QStringList{"1", "1.5", "10"}));
        QTRY_COMPARE(window.Session().Comparison().RowMark(0, 1), ReferenceMark::Same);
        Action(window, "Redo1").trigger();

        const std::filesystem::path saved = files.session.Folder() / "merged.tple";
        files.session.Prompts.SaveAnswers = {FromPath(saved)};
        QVERIFY(Action(window, "Save1").isEnabled());
        Action(window, "Save1").trigger(); // no file yet: Save asks where, as Save as does
        QCOMPARE(files.session.Prompts.Errors, QStringList{});
        QCOMPARE(files.session.Prompts.SaveSuggestions.size(), 1);
        // The saved file must match, byte for byte, a template built directly with the merged
        // values, so the merge may leave no trace of its own in it.
        QCOMPARE(ReadFile(saved), BuildTemplate(Hero(3, 2.5f, 20)));
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Brenvik - merged.tple (compared with Hero.tple)"));
        window.hide();
    }

    void AllFromOneModAndATypedValueSettleTheRest() {
        MergeFiles files;
        ShowMainWindow(files.Window());
        // Three mods in load order a, b, c give the columns ModColumn(0) to ModColumn(2).
        files.session.Prompts.OpenAnswers = {FromPath(files.original), FromPath(files.a),
                                             FromPath(files.b), FromPath(files.c)};
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TMergeModsFrm*>(modal);
            QVERIFY(dialog);
            Click(modal, "OrigBtn");
            for (int k = 0; k < 3; ++k)
                Click(modal, "AddBtn");
            auto& grid = *Child<QTableWidget>(modal, "ConflictGrid");
            QCOMPARE(dialog->ConflictCount(), 1); // Count: 2, 3 and 4
            // A text the type refuses is named and not taken.
            TypeInto(grid, 0, dialog->TypedColumn(), "many");
            // The refused text leaves the typed cell empty. Its error is checked after the dialog
            // closes, where it must be the only one.
            QTRY_COMPARE(dialog->Cell(0, dialog->TypedColumn()), QString());
            // AllBtn works on the mod whose column holds the current cell, so a cell of c.tple is
            // clicked first.
            ClickCell(grid, 0, TMergeModsFrm::ModColumn(2));
            Click(modal, "AllBtn");
            QCOMPARE(grid.item(0, TMergeModsFrm::ModColumn(2))->checkState(), Qt::Checked);
            // The typed value is entered after c's 4 has been ticked, and the result below holds
            // 7: what is typed wins over the tick.
            TypeInto(grid, 0, dialog->TypedColumn(), "7");
            QTRY_COMPARE(dialog->Cell(0, dialog->TypedColumn()), QStringLiteral("7"));
            Click(modal, "OKBtn");
        });
        Action(files.Window(), "Mergemods1").trigger();
        QCOMPARE(files.session.Prompts.Messages, QStringList{});
        QCOMPARE(files.session.Prompts.Errors, QStringList{"'many' is not a valid integer value"});
        TMainFrm& window = files.Window();
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Brenvik - Merge of 3 mods (compared with Hero.tple)*"));
        ClickClass(window, 0);
        // Taking all from c settles conflicts only. c still has the original 1.5 and 10, yet a's
        // Speed 2.5 and b's Gold 20 survive.
        QCOMPARE(GridValues(window), (QStringList{"7", "2.5", "20"}));
        // Save at the question, but no file chosen: nothing was saved, so nothing goes.
        files.session.Prompts.SaveChangesAnswers = {SaveChanges::Save};
        // nullopt answers the file question as a user who cancels it, and the close is then called
        // off with the merge intact.
        files.session.Prompts.SaveAnswers = {std::nullopt};
        window.close();
        QVERIFY(window.isVisible());
        QCOMPARE(GridValues(window), (QStringList{"7", "2.5", "20"}));
        // Discarded at the question before the window closes.
        files.session.Prompts.SaveChangesAnswers = {SaveChanges::Discard};
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(
            files.session.Prompts.SaveChangesQuestions,
            (QStringList{"Save changes to Merge of 3 mods?", "Save changes to Merge of 3 mods?"}));
    }

    // A tick belongs to its mod, wherever the load order moves it; a mod removed takes its
    // ticks along.
    void ATickFollowsItsModWhenTheLoadOrderChanges() {
        MergeFiles files;
        ShowMainWindow(files.Window());
        files.session.Prompts.OpenAnswers = {FromPath(files.original), FromPath(files.a),
                                             FromPath(files.b), FromPath(files.c)};
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TMergeModsFrm*>(modal);
            QVERIFY(dialog);
            Click(modal, "OrigBtn");
            for (int k = 0; k < 3; ++k)
                Click(modal, "AddBtn");
            auto& grid = *Child<QTableWidget>(modal, "ConflictGrid");
            Tick(grid, 0, TMergeModsFrm::ModColumn(0)); // a.tple's Count, 2
            auto& mods = *Child<QListWidget>(modal, "ModList");
            // Down and Remove act on the list's current row, which is set here without a mouse.
            mods.setCurrentRow(0);
            Click(modal, "DownBtn"); // b, a, c
            QCOMPARE(dialog->Mods(),
                     (QStringList{FromPath(files.b), FromPath(files.a), FromPath(files.c)}));
            // a.tple moved from position 0 to 1, and its tick must move to the new column with it
            // rather than stay with the position, where b is now.
            QCOMPARE(grid.item(0, TMergeModsFrm::ModColumn(1))->checkState(), Qt::Checked);
            QCOMPARE(grid.item(0, TMergeModsFrm::ModColumn(0))->checkState(), Qt::Unchecked);
            // Ticking c's value takes the place of a's tick, as a conflict is settled by one mod.
            Tick(grid, 0, TMergeModsFrm::ModColumn(2)); // c.tple's, 4, instead
            mods.setCurrentRow(1);
            Click(modal, "RemoveBtn"); // b, c
            // With a gone, c moves from column 2 to column 1 and keeps its tick, so the conflict
            // is still settled and OK raises no message.
            QCOMPARE(grid.item(0, TMergeModsFrm::ModColumn(1))->checkState(), Qt::Checked);
            Click(modal, "OKBtn");
        });
        Action(files.Window(), "Mergemods1").trigger();
        QCOMPARE(files.session.Prompts.Messages, QStringList{});
        ClickClass(files.Window(), 0);
        // 4 is c's ticked Count. Speed is back at the original 1.5 because a, the only mod that
        // changed it, was removed, and 20 comes from b.
        QCOMPARE(GridValues(files.Window()), (QStringList{"4", "1.5", "20"}));
        files.session.Prompts.SaveChangesAnswers = {SaveChanges::Discard};
        files.Window().close();
    }

    // The title keeps the file's name and gains no asterisk, so the cancelled dialog neither
    // replaced the document nor marked it as changed.
    void CancelLeavesTheOpenDocument() {
        MergeFiles files;
        Open(files.session, files.original);
        WhenModalOpens([](QWidget* modal) { Click(modal, "CancelBtn"); });
        Action(files.Window(), "Mergemods1").trigger();
        QCOMPARE(files.Window().windowTitle(), QStringLiteral("Brenvik - Hero.tple"));
    }
};

// QTEST_MAIN supplies a main() with a QApplication. The .moc include after it is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(MergeModsTest)
#include "merge_mods_test.moc"

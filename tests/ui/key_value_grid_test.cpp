// The key/value grid and its row builder, driven by keyboard and mouse.

#include "window_test_support.h"

#include "ui/grid_rows.h"
#include "ui/key_value_grid.h"
#include "values/lookup_files.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

// Drives a KeyValueGrid with synthesised keys and clicks and checks what its rows hold, which row
// is current, whether an editor is open and what the grid asks of its owner. Most tests build a
// GridWindow, fill it with AddRows, move the focus in with FocusGrid and act on CurrentLineEdit,
// then compare Value and CurrentRow. Focus, scrolling and part of the take-in settle in the event
// loop, so checks on them poll or process events first. The last two tests show no window and call
// AddGridRow directly, with enum lists read from a temporary folder. The metatype declared here
// lets an EditStyle pass through the data tables and QFETCH.
Q_DECLARE_METATYPE(brenvik::ui::EditStyle)

namespace {

// A window with a line edit beside the grid, to take the focus away from it.
struct GridWindow {
    // Has to stay the first member: the two initialisers below take its address, and members are
    // initialised in declaration order. As their parent it also deletes both widgets, so the raw
    // pointers need no delete.
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    KeyValueGrid* grid = new KeyValueGrid(&window);

    // Showing and activating are requests that the window system answers later. A test that
    // depends on sizes or the focus therefore waits for exposure or activation itself after
    // building the struct.
    GridWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(grid);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
    }

    // Appends rows k0/v0, k1/v1 and so on, counting from zero at each call, so a refill has to
    // Clear first or the names repeat. The batch lasts until the function returns, and it may sit
    // inside a batch the caller already holds, as the refill tests do.
    void AddRows(int count, EditStyle style = EditStyle::Plain, bool readOnly = false,
                 const QStringList& pickList = {}) {
        KeyValueGrid::BatchUpdate batch(*grid);
        for (int i = 0; i < count; ++i)
            grid->AppendRow({QStringLiteral("k%1").arg(i),
                             QStringLiteral("v%1").arg(i),
                             readOnly,
                             style,
                             pickList,
                             {}});
    }

    // The editor follows the focus, so its presence is polled for rather than assumed after
    // setFocus. A timeout records the failure and returns from this helper, not from the test that
    // called it.
    void FocusGrid() {
        grid->setFocus();
        QTRY_VERIFY(grid->CurrentEditor() != nullptr);
    }
};

// The point is in viewport coordinates, so clicks made with it go to grid.viewport() and not to
// the grid, whose headers and frame would shift them. It depends on the scroll position at the
// time of the call, so take it just before the click.
QPoint CellCentre(KeyValueGrid& grid, int row, int column) {
    return grid.visualRect(grid.Model().index(row, column)).center();
}

} // namespace

class KeyValueGridTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after each test function and each data row. The test's own GridWindow has
    // been destroyed by then, so a top-level widget still visible was left behind by that test.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    // The key column keeps 150 pixels and the value column takes the rest of the viewport. The
    // expected width is computed from the viewport because layout margins and the frame make it
    // narrower than the 500-pixel window.
    void TitleRowAndColumnWidths() {
        GridWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QHeaderView& header = *w.grid->horizontalHeader();
        QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Key"));
        QCOMPARE(w.grid->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("Value"));
        QCOMPARE(header.sectionSize(0), 150);
        QCOMPARE(header.sectionSize(1), w.grid->viewport()->width() - 150);

        w.window.resize(700, 300);
        // Polled because the new window size reaches the grid's header through later events; the
        // key column must not have taken a share of the extra 200 pixels.
        QTRY_COMPARE(header.sectionSize(1), w.grid->viewport()->width() - 150);
        QCOMPARE(header.sectionSize(0), 150);
    }

    // The model reports one row while DataRowCount is 0, so code that walks the data must use
    // DataRowCount. The blank row accepts typing and Value(0) returns the text, but that does not
    // turn it into a data row.
    void EmptyGridShowsOneBlankRowWhoseTextStaysInTheGrid() {
        GridWindow w;
        QCOMPARE(w.grid->model()->rowCount(), 1);
        QCOMPARE(w.grid->DataRowCount(), 0);
        w.FocusGrid();
        QTest::keyClicks(w.grid->CurrentLineEdit(), "typed");
        QCOMPARE(w.grid->Value(0), QStringLiteral("typed"));
        QCOMPARE(w.grid->DataRowCount(), 0);

        // Two appended rows give a row count of 2, not 3: the blank row gives way to the first
        // real one and its typed text goes with it. Clear brings back a blank row with empty text.
        w.AddRows(2);
        QCOMPARE(w.grid->model()->rowCount(), 2);
        QCOMPARE(w.grid->Value(0), QStringLiteral("v0"));
        w.grid->Clear();
        QCOMPARE(w.grid->model()->rowCount(), 1);
        QCOMPARE(w.grid->Value(0), QString());
    }

    void KeyCellsAreNeitherSelectableNorEditable() {
        GridWindow w;
        w.AddRows(3);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QModelIndex key = w.grid->Model().index(1, KeyValueModel::KeyColumn);
        // Compares the whole set of flags, so adding any other flag to key cells, selectable or
        // editable included, fails here.
        QCOMPARE(w.grid->Model().flags(key), Qt::ItemFlags(Qt::ItemIsEnabled));

        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                          CellCentre(*w.grid, 1, KeyValueModel::KeyColumn));
        // A click on a key still chooses its row: the current cell becomes the value cell beside
        // it.
        QCOMPARE(w.grid->currentIndex().column(), int(KeyValueModel::ValueColumn));
        QCOMPARE(w.grid->CurrentRow(), 1);
        QCOMPARE(w.grid->Key(1), QStringLiteral("k1"));
    }

    void EditorIsOpenOnTheCurrentRowWhileTheGridHasTheFocus() {
        GridWindow w;
        w.AddRows(4);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        // An active window is not enough to open an editor; the focus has to enter the grid.
        QVERIFY(w.grid->CurrentEditor() == nullptr);

        w.FocusGrid();
        QCOMPARE(w.grid->CurrentRow(), 0);
        QCOMPARE(w.grid->CurrentLineEdit()->text(), QStringLiteral("v0"));

        // CurrentLineEdit is asked for again before each key because a move to another row may put
        // a different editor in place, and a pointer kept from before the move could be stale.
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QCOMPARE(w.grid->CurrentRow(), 2);
        QVERIFY(w.grid->CurrentEditor() != nullptr);
        QCOMPARE(w.grid->CurrentLineEdit()->text(), QStringLiteral("v2"));
        QVERIFY(w.grid->CurrentLineEdit()->hasFocus());
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Up);
        QCOMPARE(w.grid->CurrentRow(), 1);

        // Losing the focus closes the editor but keeps the current row, so the user comes back to
        // the row that was left.
        w.other->setFocus();
        QTRY_VERIFY(w.grid->CurrentEditor() == nullptr);
        QCOMPARE(w.grid->CurrentRow(), 1);

        // a click in a value cell brings the focus and the editor there
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                          CellCentre(*w.grid, 3, KeyValueModel::ValueColumn));
        QTRY_VERIFY(w.grid->CurrentEditor() != nullptr);
        QCOMPARE(w.grid->CurrentRow(), 3);
        QVERIFY(w.grid->CurrentLineEdit()->hasFocus());
    }

    void TabLeavesTheGridForTheNextControl() {
        GridWindow w;
        w.AddRows(2);
        // By order of creation the line edit comes before the grid in the tab chain. This puts it
        // right after the grid, so Tab from row 0 must reach it instead of moving on to row 1.
        QWidget::setTabOrder(w.grid, w.other);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Tab);
        QTRY_VERIFY(w.other->hasFocus());
        QVERIFY(w.grid->CurrentEditor() == nullptr);
    }

    void TypedTextIsStoredInTheRowAtOnce() {
        GridWindow w;
        w.AddRows(2);
        QSignalSpy changes(w.grid, &KeyValueGrid::valueTextChanged);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        w.grid->CurrentLineEdit()->selectAll();
        QTest::keyClicks(w.grid->CurrentLineEdit(), "42");
        QCOMPARE(w.grid->Value(1), QStringLiteral("42"));
        // One signal for each key: typing 4 over the selection replaces v1 in a single change,
        // then 2 extends it to 42. Each signal carries the row and the whole new text, not the
        // character added.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().at(0).toInt(), 1);
        QCOMPARE(changes.last().at(1).toString(), QStringLiteral("42"));
    }

    // The grid stores every keystroke in the row: Escape puts back the text the cell had when
    // it was entered, in the row and in the editor.
    void EscapePutsBackTheTextTheCellHadWhenEntered_data() {
        QTest::addColumn<EditStyle>("style");
        QTest::addColumn<bool>("readOnly"); // changed by double-clicks then
        QTest::newRow("typed, plain") << EditStyle::Plain << false;
        QTest::newRow("typed, pick list") << EditStyle::PickList << false;
        // A read-only row refuses typing, so its text is changed by stepping through the pick list
        // instead.
        QTest::newRow("stepped, pick list") << EditStyle::PickList << true;
    }
    void EscapePutsBackTheTextTheCellHadWhenEntered() {
        QFETCH(EditStyle, style);
        QFETCH(bool, readOnly);
        GridWindow w;
        w.AddRows(2, style, readOnly, {"false", "true"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        // In the read-only case the argument is ignored and the double-click sets the next entry,
        // so the checks below compare with the value actually reached and not with the typed
        // string.
        const auto change = [&](const QString& typed) {
            if (readOnly) {
                QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
                return;
            }
            w.grid->CurrentLineEdit()->selectAll();
            QTest::keyClicks(w.grid->CurrentLineEdit(), typed);
        };
        change("12");
        QVERIFY(w.grid->IsEdited(0));
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Escape);
        QCOMPARE(w.grid->Value(0), QStringLiteral("v0"));
        QCOMPARE(w.grid->CurrentLineEdit()->text(), QStringLiteral("v0"));
        QVERIFY(w.grid->CurrentLineEdit()->hasFocus());

        // the text of an edit made before the cell was entered again stays
        change("12");
        // Holds 12 in the typed cases. In the stepped case it has to be true: the first
        // double-click gave false, Escape restored the text but not the place in the list, and the
        // second went on to true. Re-entering the cell restarts the list at false, which is why
        // the next change differs.
        const QString leftWith = w.grid->Value(0);
        // Leaving and coming back makes the present text the new starting point, so the later
        // Escape returns to leftWith and not to v0. Row 1 is only passed through and must keep v1.
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Up);
        change("345");
        QVERIFY(w.grid->Value(0) != leftWith);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Escape);
        QCOMPARE(w.grid->Value(0), leftWith);
        QCOMPARE(w.grid->CurrentLineEdit()->text(), leftWith);
        QCOMPARE(w.grid->Value(1), QStringLiteral("v1"));
    }

    // The owner is asked to take a cell's text in when its editing ends, and only for an
    // edited text; a refusal keeps the row current. Leaving the grid asks once the input that
    // moved the focus is over, unless a commit came first.
    void TheEndOfACellsEditingAsksItsOwnerToTakeTheTextIn() {
        GridWindow w;
        w.AddRows(3);
        // Makes v0 to v2 count as taken in; the check below that nothing was asked relies on it.
        for (int r = 0; r < 3; ++r)
            w.grid->MarkCommitted(r); // the texts the rows were built with
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QList<int> asked;
        // The callback's two answers: MarkCommitted with true lets the move go ahead, MarkRefused
        // with false holds the row. Each call is recorded before the answer, so refusals count in
        // asked as well.
        w.grid->SetCellCommit([&](int r) {
            asked.append(r);
            if (w.grid->Value(r) == QStringLiteral("bad")) {
                w.grid->MarkRefused(r);
                return false;
            }
            w.grid->MarkCommitted(r);
            return true;
        });
        w.FocusGrid();
        const auto type = [&](const QString& text) {
            w.grid->CurrentLineEdit()->selectAll();
            QTest::keyClicks(w.grid->CurrentLineEdit(), text);
        };
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Return);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QVERIFY(asked.isEmpty()); // nothing edited, nothing to take in
        QCOMPARE(w.grid->CurrentRow(), 1);

        type("a");
        // Return takes the text in without leaving the row.
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Return);
        QCOMPARE(asked, QList<int>{1});
        QVERIFY(!w.grid->IsEdited(1));
        // Taking a text in also moves the point Escape goes back to: the result is a, not the v1
        // the cell was entered with.
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Escape); // back to the text taken in
        QCOMPARE(w.grid->Value(1), QStringLiteral("a"));

        // A refused text stays edited, so each attempt to leave asks again: once for the Down key,
        // once more for the click on row 2, giving three entries for row 1 in all. Both times the
        // row stays current.
        type("bad");
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QCOMPARE(asked, (QList<int>{1, 1}));
        QCOMPARE(w.grid->CurrentRow(), 1); // refused: the row stays
        QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, CellCentre(*w.grid, 2, 1));
        QCOMPARE(asked, (QList<int>{1, 1, 1}));
        QCOMPARE(w.grid->CurrentRow(), 1);

        type("b");
        QTest::mouseClick(w.other, Qt::LeftButton); // the focus leaves the grid
        // The click has already been handled here, yet the owner has not been asked: the take-in
        // waits for the event loop, which the polling check on the next line runs.
        QCOMPARE(asked.size(), 3);                  // not in the middle of the click
        QTRY_COMPARE(asked.size(), 4);
        QCOMPARE(asked.last(), 1);
        QCOMPARE(w.grid->Value(1), QStringLiteral("b"));

        // A commit that comes first leaves the take-in nothing to do.
        w.FocusGrid();
        type("c");
        QTest::mouseClick(w.other, Qt::LeftButton);
        // Commits c between the click and the pending take-in. When processEvents lets that run,
        // the text no longer counts as edited and the owner is not asked, so the count stays at 4.
        w.grid->MarkCommitted(1);
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), 4);
    }

    void APickFromTheListIsTakenInAtOnce() {
        GridWindow w;
        w.AddRows(1, EditStyle::PickList, false, {"1=One", "2=Two", "3=Three"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QList<int> asked;
        w.grid->SetCellCommit([&](int r) {
            asked.append(r);
            w.grid->MarkCommitted(r);
            return true;
        });
        // Sets up a taken-in text that is the second entry, so the list has something to open on.
        // Clearing asked afterwards keeps the set-up out of the count.
        w.grid->SetValue(0, QStringLiteral("2=Two"));
        w.grid->MarkCommitted(0);
        asked.clear();
        w.FocusGrid();
        auto* combo = qobject_cast<QComboBox*>(w.grid->CurrentEditor());
        QVERIFY(combo);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_F4);
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(combo->view()->currentIndex().row(), 1); // opens on the value shown
        // From index 1 the Down key moves to index 2, 3=Three, and Return picks it. The owner is
        // asked exactly once, with no need to leave the cell or press Return in it.
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(w.grid->Value(0), QStringLiteral("3=Three"));
        QCOMPARE(asked, QList<int>{0});

        // A text of none of the entries opens the list on none of them.
        w.grid->CurrentLineEdit()->selectAll();
        QTest::keyClicks(w.grid->CurrentLineEdit(), "7");
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_F4);
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(!combo->view()->selectionModel()->hasSelection());
        // Escape pressed in the open list closes the list only. The cell keeps the typed 7 and
        // does not go back to 3=Three, as it would if the editor had received the key.
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(w.grid->Value(0), QStringLiteral("7"));
    }

    void ReadOnlyRowsRefuseTypingDeletingAndPasting_data() {
        QTest::addColumn<EditStyle>("style");
        QTest::newRow("plain") << EditStyle::Plain;
        QTest::newRow("pick list") << EditStyle::PickList;
        QTest::newRow("ellipsis") << EditStyle::Ellipsis;
    }
    // Tries the ways a line edit can lose or gain text. End puts the cursor behind the text so
    // that Backspace has something to remove, and selectAll gives Delete and cut a selection to
    // act on. The row and the editor are both checked, since either could change without the
    // other.
    void ReadOnlyRowsRefuseTypingDeletingAndPasting() {
        QFETCH(EditStyle, style);
        GridWindow w;
        w.AddRows(1, style, true, {"false", "true"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        QLineEdit* edit = w.grid->CurrentLineEdit();
        QTest::keyClicks(edit, "abc");
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.grid->Value(0), QStringLiteral("v0"));
        QCOMPARE(edit->text(), QStringLiteral("v0"));
    }

    void DoubleClickStepsThroughThePickListAndWraps() {
        GridWindow w;
        w.AddRows(2, EditStyle::PickList, true, {"false", "true", "maybe"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        QStringList seen;
        // Four double-clicks on three entries show the wrap. The starting text v0 is not in the
        // list, so the first one lands on the first entry, and the fourth comes round to false
        // again.
        for (int i = 0; i < 4; ++i) {
            QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
            seen.append(w.grid->Value(0));
        }
        QCOMPARE(seen, (QStringList{"false", "true", "maybe", "false"}));
        QCOMPARE(w.grid->CurrentLineEdit()->text(), QStringLiteral("false"));

        // entering the cell again starts from the first entry
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Down);
        QTest::keyClick(w.grid->CurrentLineEdit(), Qt::Key_Up);
        // Two steps from a fresh start give false, then true. Had the position been kept from
        // before, the same two would give true, then maybe.
        QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
        QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
        QCOMPARE(w.grid->Value(0), QStringLiteral("true"));
    }

    void ChoosingFromTheDropDownReplacesTheText() {
        GridWindow w;
        w.AddRows(1, EditStyle::PickList, false, {"1=One", "7=Seven"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        auto* combo = qobject_cast<QComboBox*>(w.grid->CurrentEditor());
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        // Setting the index from code has to reach the row too, and the whole entry is stored, not
        // just the number before the equals sign.
        combo->setCurrentIndex(1);
        QCOMPARE(w.grid->Value(0), QStringLiteral("7=Seven"));
        // typing stays possible and is not completed from the list
        w.grid->CurrentLineEdit()->clear();
        // The typed 1 is the beginning of 1=One, so a combo box that completes from its list would
        // store the full entry here.
        QTest::keyClicks(w.grid->CurrentLineEdit(), "1");
        QCOMPARE(w.grid->Value(0), QStringLiteral("1"));
    }

    void EllipsisButtonAndDoubleClickAskForAnEdit() {
        GridWindow w;
        w.AddRows(1, EditStyle::Ellipsis, true);
        QSignalSpy clicks(w.grid, &KeyValueGrid::editButtonClicked);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        // The editor of an ellipsis row is a container holding a line edit and a button, so the
        // button is looked up among its children. Both the button and a double-click in the text
        // emit the same signal, taking the count from 1 to 2.
        auto* button = w.grid->CurrentEditor()->findChild<QToolButton*>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("..."));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks.count(), 1);
        QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 2);
    }

    void CtrlEnterInAnEllipsisCellAsksForAnEdit_data() {
        QTest::addColumn<EditStyle>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("asks");
        // Held as an int to match the column type, because addData stores values by their exact
        // type and QFETCH asks for an int.
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Ctrl+Return") << EditStyle::Ellipsis << int(Qt::Key_Return) << ctrl << 1;
        // The keypad's Enter is a key code of its own and arrives with KeypadModifier set besides
        // Control, so a test for Control alone by equality would miss it.
        QTest::newRow("Ctrl+Enter on the keypad")
            << EditStyle::Ellipsis << int(Qt::Key_Enter) << (ctrl | int(Qt::KeypadModifier)) << 1;
        QTest::newRow("Return alone") << EditStyle::Ellipsis << int(Qt::Key_Return) << 0 << 0;
        QTest::newRow("plain row") << EditStyle::Plain << int(Qt::Key_Return) << ctrl << 0;
        QTest::newRow("pick list row") << EditStyle::PickList << int(Qt::Key_Return) << ctrl << 0;
    }
    void CtrlEnterInAnEllipsisCellAsksForAnEdit() {
        QFETCH(EditStyle, style);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, asks);
        GridWindow w;
        w.AddRows(2, style, style == EditStyle::Ellipsis, {"a", "b"});
        QSignalSpy clicks(w.grid, &KeyValueGrid::editButtonClicked);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        // Uses the second row so that a handler tied to row 0 is noticed. The value check at the
        // end shows that the key combination leaves the cell's text alone, whatever the style.
        w.grid->SetCurrentRow(1);
        QTRY_VERIFY(w.grid->CurrentLineEdit() != nullptr);
        QTest::keyClick(w.grid->CurrentLineEdit(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(clicks.count(), asks);
        QCOMPARE(w.grid->Value(1), QStringLiteral("v1"));
    }

    void KeyCellTellsItsWholeKey() {
        GridWindow w;
        const QString key =
            QStringLiteral("AVeryLongPropertyName: bTObjArray<class gCInventoryStack>[0x1F2E3D]");
        w.grid->AppendRow({key, "v", false, EditStyle::Plain, {}, "v"});
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        const QModelIndex cell = w.grid->Model().index(0, KeyValueModel::KeyColumn);
        // Makes sure the example is long enough to be cut off in the key column; otherwise the
        // tooltip would have nothing to add.
        QVERIFY(w.grid->visualRect(cell).width() <
                w.grid->fontMetrics().horizontalAdvance(key)); // it is cut
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), key);
        // Value cells return an invalid QVariant for the tooltip role, so the view has no tooltip
        // text to show for them.
        QVERIFY(
            !w.grid->Model().index(0, KeyValueModel::ValueColumn).data(Qt::ToolTipRole).isValid());
    }

    void ShowFromTopScrollsHomeAsFarAsTheCurrentRowAllows() {
        GridWindow w;
        w.AddRows(200);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        w.grid->SetCurrentRow(2);
        // Scrolls to the end so that the later value of 0 can come only from the refill, not from
        // a view that never moved.
        w.grid->verticalScrollBar()->setValue(w.grid->verticalScrollBar()->maximum());
        QTRY_VERIFY(w.grid->verticalScrollBar()->value() > 0);
        {
            KeyValueGrid::BatchUpdate batch(*w.grid);
            w.grid->Clear();
            // Called while the batch is open and the new rows are not there yet, so the request
            // has to outlast the refill. The scroll position is checked after the batch has closed
            // and pending events have run.
            w.grid->ShowFromTop();
            w.AddRows(150);
        }
        QCoreApplication::processEvents();
        QCOMPARE(w.grid->verticalScrollBar()->value(), 0);
        QCOMPARE(w.grid->rowAt(0), 0);
        QCOMPARE(w.grid->CurrentRow(), 2);
        QVERIFY(w.grid->CurrentEditor() != nullptr);

        // a current row further down stays current and in view
        w.grid->SetCurrentRow(140);
        {
            KeyValueGrid::BatchUpdate batch(*w.grid);
            w.grid->Clear();
            w.grid->ShowFromTop();
            w.AddRows(150);
        }
        QCoreApplication::processEvents();
        QCOMPARE(w.grid->CurrentRow(), 140);
        QVERIFY(w.grid->viewport()->rect().contains(
            w.grid->visualRect(w.grid->Model().index(140, KeyValueModel::ValueColumn))));
        // The two agree only while the scroll bar counts whole rows: its value is then the number
        // of the top row. Scrolling by pixels would break this check.
        QCOMPARE(w.grid->rowAt(0), w.grid->verticalScrollBar()->value());
    }

    void DoubleClickInABlankOrPlainCellAsksNothing() {
        GridWindow w;
        QSignalSpy clicks(w.grid, &KeyValueGrid::editButtonClicked);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
        // The appended row replaces the blank one and stays current, so the second double-click
        // reaches a plain data row. Neither may emit the signal or alter the text.
        w.AddRows(1);
        QTest::mouseDClick(w.grid->CurrentLineEdit(), Qt::LeftButton);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(w.grid->Value(0), QStringLiteral("v0"));
    }

    // The current row is kept by number and limited to the last row there is: row 3 of 5 becomes
    // row 1 when 2 rows come back. With none it becomes 0, the blank row.
    void RefillKeepsTheCurrentRowByNumber_data() {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<int>("currentBefore");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("currentAfter");
        QTest::newRow("row still there") << 5 << 3 << 5 << 3;
        QTest::newRow("fewer rows: the last") << 5 << 3 << 2 << 1;
        QTest::newRow("no rows: the blank row") << 5 << 3 << 0 << 0;
        QTest::newRow("more rows") << 2 << 1 << 6 << 1;
    }
    void RefillKeepsTheCurrentRowByNumber() {
        QFETCH(int, rowsBefore);
        QFETCH(int, currentBefore);
        QFETCH(int, rowsAfter);
        QFETCH(int, currentAfter);
        GridWindow w;
        w.AddRows(rowsBefore);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.FocusGrid();
        w.grid->SetCurrentRow(currentBefore);
        {
            KeyValueGrid::BatchUpdate batch(*w.grid);
            w.grid->Clear();
            w.AddRows(rowsAfter);
        }
        // Checked without running the event loop: row, editor and editor text have to be right as
        // soon as the outer batch ends.
        QCOMPARE(w.grid->CurrentRow(), currentAfter);
        QVERIFY(w.grid->CurrentEditor() != nullptr);
        QCOMPARE(w.grid->CurrentLineEdit()->text(), w.grid->Value(currentAfter));
    }

    void RefillIsOneBatchUpdate() {
        GridWindow w;
        QSignalSpy resets(&w.grid->Model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&w.grid->Model(), &QAbstractItemModel::rowsInserted);
        {
            KeyValueGrid::BatchUpdate batch(*w.grid);
            w.grid->Clear();
            w.AddRows(500);
        }
        // AddRows opens a batch of its own inside this one, yet the whole refill of 500 rows gives
        // one reset and no row insertions. Inner batches must not signal by themselves, or the
        // view would rebuild more than once.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(w.grid->DataRowCount(), 500);
        // no editor widgets beyond the current row's
        QVERIFY(w.grid->viewport()->findChildren<QLineEdit*>().size() <= 1);
    }

    void AddGridRowSettlesKeyAndEditingByTypeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<EditStyle>("style");
        QTest::addColumn<QStringList>("pickList");
        // The name after enum picks the list file: gEDirection has one in the test's folder and
        // gEUnlisted has none. Without a list the row falls back to plain typing and stays
        // editable.
        const QString withList = "bTPropertyContainer<enum gEDirection>";
        const QString withoutList = "bTPropertyContainer<enum gEUnlisted>";
        // The key is name, type and offset in upper-case hexadecimal without padding: 300 is 256 +
        // 44, hence 0x12C. With an empty name the key simply starts at the colon.
        QTest::newRow("float") << "Speed"
                               << "float" << 300 << "Speed: float[0x12C]" << false
                               << EditStyle::Plain << QStringList{};
        QTest::newRow("int at 0") << "Count"
                                  << "int" << 0 << "Count: int[0x0]" << false << EditStyle::Plain
                                  << QStringList{};
        QTest::newRow("long, no name")
            << ""
            << "long" << 16 << ": long[0x10]" << false << EditStyle::Plain << QStringList{};
        QTest::newRow("enum with list")
            << "Dir" << withList << 8 << "Dir: " + withList + "[0x8]" << false
            << EditStyle::PickList << QStringList{"0=North", "7=South"};
        QTest::newRow("enum without list")
            << "Dir" << withoutList << 8 << "Dir: " + withoutList + "[0x8]" << false
            << EditStyle::Plain << QStringList{};
        QTest::newRow("bool") << "On"
                              << "bool" << 255 << "On: bool[0xFF]" << true << EditStyle::PickList
                              << QStringList{"false", "true"};
        QTest::newRow("string reference") << "Label"
                                          << "bCString" << 4096 << "Label: bCString[0x1000]" << true
                                          << EditStyle::Ellipsis << QStringList{};
        // Type names are compared with their case, so Int is not treated as a number and gets the
        // read-only ellipsis style, as bCString does.
        QTest::newRow("Int is not int")
            << "N"
            << "Int" << 1 << "N: Int[0x1]" << true << EditStyle::Ellipsis << QStringList{};
        // The offset is printed as an unsigned 32-bit number, so -1 shows as FFFFFFFF and not with
        // a minus sign.
        QTest::newRow("negative offset")
            << "X"
            << "int" << -1 << "X: int[0xFFFFFFFF]" << false << EditStyle::Plain << QStringList{};
    }
    void AddGridRowSettlesKeyAndEditingByTypeName() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(int, offset);
        QFETCH(QString, key);
        QFETCH(bool, readOnly);
        QFETCH(EditStyle, style);
        QFETCH(QStringList, pickList);
        fixtures::TempDir data;
        std::filesystem::create_directories(data.path() / "enum");
        // Written with CRLF line ends; the expected pick list shows that the entries come out
        // without them.
        fixtures::WriteFile(data.path() / "enum" / "gEDirection.txt", "0=North\r\n7=South\r\n");

        KeyValueGrid grid;
        EnumListCache enumLists(data.path());
        AddGridRow(grid, "shown", type.toStdString(), offset, name.toStdString(), enumLists);
        QCOMPARE(grid.DataRowCount(), 1);
        QCOMPARE(grid.Key(0), key);
        QCOMPARE(grid.Value(0), QStringLiteral("shown"));
        QCOMPARE(grid.Row(0).ReadOnly, readOnly);
        QCOMPARE(grid.Row(0).Style, style);
        QCOMPARE(grid.Row(0).PickList, pickList);
    }

    void AddGridRowShowsSingleByteTextsAsWindows1252() {
        fixtures::TempDir data;
        KeyValueGrid grid;
        EnumListCache enumLists(data.path());
        // The byte 81 has no character in Windows-1252 and must come through as U+0081 rather than
        // be dropped or replaced. The name is split into two literals because e is a hexadecimal
        // digit and would otherwise be read as part of the DF escape.
        AddGridRow(grid, "caf\xE9 \x81", "int", 1,
                   "Gr\xF6\xDF"
                   "e",
                   enumLists);
        QCOMPARE(grid.Key(0), QString::fromUtf8("Größe: int[0x1]"));
        QCOMPARE(grid.Value(0), QString::fromUtf8("café ") + QChar(0x81));
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(KeyValueGridTest)
#include "key_value_grid_test.moc"

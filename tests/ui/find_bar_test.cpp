// Edit -> Find... as a user meets it: the bar under the grid, its results, going to them,
// results of edited rows, and a search of a large template that never holds the window.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "object_array_builder.h"
#include "search/template_search.h"
#include "template_generator.h"
#include "ui/UMain.h"
#include "ui/Uoe.h"
#include "ui/editor_context.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

TemplateLayout Armory() {
    TemplateLayout layout;
    layout.strings = {"Captain of the Gate", "Blade of 100 Cuts"};
    layout.classes = {
        {"gCWarriorSpec",
         {{"Health", "int", I32(100)},
          {"Armor", "int", I32(1000)},
          {"Title", "bCString", U16(0)},
          {"Speed", "float", F32(1.5f)}}},
        {"gCBladeSpec", {{"Edge", "int", I32(-1100)}, {"Name", "bCString", U16(1)}}},
        {"gCLampSpec", {{"Glow", "float", F32(100.0f)}}},
    };
    return layout;
}

struct OpenArmory {
    EditorSession session;
    TMainFrm& window = session.Window();
    TFindBar& bar = window.FindBar();

    explicit OpenArmory(const TemplateLayout& layout = Armory()) {
        Open(session, session.WriteTemplate("Armory.tple", layout));
        ShowMainWindow(window);
    }
    void Find(const QString& text) {
        Action(window, "Find1").trigger();
        QTest::keyClicks(&bar.QueryField(), text);
        QTRY_VERIFY(!bar.Running());
    }
    // "class / property / value / matched" per result, as the list shows them.
    [[nodiscard]] QStringList Shown() const {
        QStringList rows;
        const FindResultsModel& model = bar.Results();
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < FindResultsModel::ColumnCount; ++c)
                cells << model.data(model.index(r, c), Qt::DisplayRole).toString();
            rows << cells.join(QStringLiteral(" / "));
        }
        return rows;
    }
};

// An array value of the elements given, active.
Bytes ArrayOf(std::vector<ElementLayout> elements) {
    ObjectArrayLayout layout;
    layout.elements = std::move(elements);
    return BuildObjectArray(layout);
}

// A chest whose Stock array holds two slots, and whose Loot array holds an array of items
// in its element. The element names and types come first in the string table.
enum ChestEntry : std::uint16_t {
    ItemName,
    CString,
    Amount,
    Int,
    Kettle,
    Rope,
    Items,
    ItemArray,
    Count
};

TemplateLayout Chest() {
    TemplateLayout layout;
    layout.strings = {"ItemName",      "bCString", "Amount", "int",
                      "Copper Kettle", "Rope",     "Items",  "bTObjArray<class gCItem>",
                      "Count"};
    const Bytes header = Hex("C9 00 5A 17 00 B3 C9 00");
    auto slot = [&](ChestEntry item, std::int32_t amount) {
        return Element(header, {ElementProperty(ItemName, CString, U16(item)),
                                ElementProperty(Amount, Int, I32(amount))});
    };
    const Bytes items = ArrayOf({Element(header, {ElementProperty(Count, Int, I32(3))}),
                                 Element(header, {ElementProperty(Count, Int, I32(12))})});
    layout.classes = {
        {"gCChestSpec",
         {{"Lock", "int", I32(9)},
          {"Stock", "bTObjArray<class gCStockSlot>", ArrayOf({slot(Kettle, 2), slot(Rope, 10)})},
          {"Loot", "bTObjArray<class gCLoot>",
           ArrayOf({Element(header, {ElementProperty(Amount, Int, I32(1)),
                                     ElementProperty(Items, ItemArray, items)})})}}},
    };
    return layout;
}

// What the array editors showed while a result was gone to: each one's current row and its
// key, outermost first.
struct EditorsSeen {
    std::vector<int> rows;
    QStringList keys;
};

// Answers the array editors that open, levels deep, one over the other: records what each
// shows, then closes them innermost first with close(editor, innermost).
void WhenArrayEditorsOpen(int levels, EditorsSeen& seen,
                          std::function<void(TOeFrm&, bool innermost)> close) {
    WhenModalOpens([levels, &seen, close](QWidget* modal) {
        auto* editor = qobject_cast<TOeFrm*>(modal);
        if (!editor) {
            modal->close();
            return;
        }
        seen.rows.push_back(editor->Grid().CurrentRow());
        seen.keys << editor->Grid().Key(editor->Grid().CurrentRow());
        if (levels > 1) {
            bool innerClosed = false;
            WhenArrayEditorsOpen(levels - 1, seen, [&innerClosed, close](TOeFrm& inner, bool last) {
                close(inner, last);
                innerClosed = true;
            });
            // The rows seen tell the test whether it opened.
            (void)QTest::qWaitFor([&] { return innerClosed; }, 5000);
        }
        close(*editor, levels == 1);
        if (editor->isVisible()) editor->reject();
    });
}

void Cancel(TOeFrm& editor, bool) {
    editor.reject();
}

// Types text into row r of an array editor's grid, in place of what it held.
void TypeIntoEditorRow(TOeFrm& editor, int r, const QString& text) {
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    KeyValueGrid& grid = editor.Grid();
    grid.setFocus();
    grid.SetCurrentRow(r);
    QTRY_VERIFY(grid.CurrentLineEdit() != nullptr);
    grid.CurrentLineEdit()->selectAll();
    QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Delete);
    QTest::keyClicks(grid.CurrentLineEdit(), text);
}

} // namespace

class FindBarTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void CtrlFOpensTheBarUnderTheGridWithTheQueryFocused() {
        OpenArmory armory;
        auto* dock = Child<QDockWidget>(&armory.window, "FindDock");
        QVERIFY(!dock->isVisible());
        QVERIFY(
            !OpensModal([&] { QTest::keyClick(&armory.window, Qt::Key_F, Qt::ControlModifier); }));
        QVERIFY(dock->isVisible());
        QCOMPARE(armory.window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        QTRY_COMPARE(QApplication::focusWidget(), &armory.bar.QueryField());
        // Escape with no search running leaves the bar.
        QTest::keyClick(&armory.bar.QueryField(), Qt::Key_Escape);
        QVERIFY(!dock->isVisible());
        armory.window.hide();
    }

    void ResultsListClassPropertyAndValueWithTheirCount() {
        OpenArmory armory;
        armory.Find("100");
        QCOMPARE(armory.Shown(), (QStringList{"gCWarriorSpec / Health / 100 / value",
                                              "gCWarriorSpec / Armor / 1000 / value",
                                              "gCBladeSpec / Edge / -1100 / value",
                                              "gCBladeSpec / Name / Blade of 100 Cuts / value",
                                              "gCLampSpec / Glow / 100 / value"}));
        QCOMPARE(armory.bar.CountLabel().text(), QStringLiteral("5 results"));

        armory.bar.WholeWordBox().setChecked(true);
        QTRY_VERIFY(!armory.bar.Running());
        QCOMPARE(armory.Shown(), (QStringList{"gCWarriorSpec / Health / 100 / value",
                                              "gCBladeSpec / Name / Blade of 100 Cuts / value",
                                              "gCLampSpec / Glow / 100 / value"}));

        // Names only: the class names, letter case ignored.
        armory.bar.WholeWordBox().setChecked(false);
        armory.bar.FieldBox(ValueTextField).setChecked(false);
        armory.bar.QueryField().setText(QStringLiteral("SPEC"));
        QTRY_VERIFY(!armory.bar.Running());
        QCOMPARE(armory.Shown(),
                 (QStringList{"gCWarriorSpec /  /  / class", "gCBladeSpec /  /  / class",
                              "gCLampSpec /  /  / class"}));
        QCOMPARE(armory.bar.CountLabel().text(), QStringLiteral("3 results"));
        armory.window.hide();
    }

    // "rope" is inside every enum type's name (bTPropertyContainer): the last column says
    // that is what matched, and what else did where more than one field matched.
    void ResultsSayWhatMatched() {
        TemplateLayout layout;
        layout.strings = {"Rope ladder"};
        layout.classes = {
            {"gCRopeSpec",
             {{"Length", "int", I32(12)},
              {"Heading", "bTPropertyContainer<enum gEHeading>", Hex("C9 00 02 00 00 00")},
              {"Rope", "bTPropertyContainer<enum gEKnot>", Hex("C9 00 01 00 00 00")},
              {"Label", "bCString", U16(0)},
              {"RopeName", "bCString", U16(0)}}},
        };
        OpenArmory armory(layout);
        armory.Find(QStringLiteral("rope"));
        const FindResultsModel& model = armory.bar.Results();
        QStringList matched;
        for (int r = 0; r < model.rowCount(); ++r)
            matched << model.data(model.index(r, FindResultsModel::PropertyColumn), Qt::DisplayRole)
                               .toString() +
                           ": " +
                           model
                               .data(model.index(r, FindResultsModel::MatchedColumn),
                                     Qt::DisplayRole)
                               .toString();
        QCOMPARE(matched, (QStringList{": class", "Heading: type", "Rope: property, type",
                                       "Label: value", "RopeName: property, value"}));
        QCOMPARE(model.headerData(FindResultsModel::MatchedColumn, Qt::Horizontal, Qt::DisplayRole),
                 QVariant(QStringLiteral("Matched")));
        armory.window.hide();
    }

    // A read that stopped at gCBladeSpec's end marker shows two classes: the search looks at
    // those alone, and a class it never reached (whose name is no string yet) matches nothing.
    void AStoppedReadIsSearchedAsFarAsItRead() {
        TemplateLayout layout = Armory();
        layout.classes[1].endMarker = 0;
        OpenArmory armory(layout);
        QCOMPARE(armory.session.Prompts.Warnings.size(), 1);
        armory.Find(QStringLiteral("captain"));
        QCOMPARE(armory.Shown(),
                 (QStringList{"gCWarriorSpec / Title / Captain of the Gate / value"}));
        armory.window.hide();
    }

    void EnterDoubleClickAndF3GoToTheClassAndRow() {
        OpenArmory armory;
        armory.Find("100");
        QTreeView& list = armory.bar.ResultList();
        list.setFocus();
        list.setCurrentIndex(armory.bar.Results().index(3, 0));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(armory.window.State().CurrentClass, 1);
        QCOMPARE(Grid(armory.window).CurrentRow(), 1);
        QCOMPARE(CatList(armory.window).currentIndex().row(), 1);

        QTest::keyClick(&armory.window, Qt::Key_F3);
        QCOMPARE(armory.window.State().CurrentClass, 2);
        QCOMPARE(Grid(armory.window).CurrentRow(), 0);
        QTest::keyClick(&armory.window, Qt::Key_F3); // wraps around
        QCOMPARE(armory.window.State().CurrentClass, 0);
        QCOMPARE(Grid(armory.window).CurrentRow(), 0);
        QTest::keyClick(&armory.window, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(armory.window.State().CurrentClass, 2);

        const QRect armor = list.visualRect(armory.bar.Results().index(1, 0));
        // The first click of a double-click, then the second.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, armor.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, armor.center());
        QCOMPARE(armory.window.State().CurrentClass, 0);
        QCOMPARE(Grid(armory.window).CurrentRow(), 1);
        armory.window.hide();
    }

    void ResultsInsideArraysShowTheirPathAndValue() {
        OpenArmory armory(Chest());
        armory.Find(QStringLiteral("rope"));
        QCOMPARE(armory.Shown(), (QStringList{"gCChestSpec / Stock[1].ItemName / Rope / value"}));
        armory.bar.QueryField().setText(QStringLiteral("amount"));
        QTRY_VERIFY(!armory.bar.Running());
        QCOMPARE(armory.Shown(), (QStringList{"gCChestSpec / Stock[0].Amount / 2 / property",
                                              "gCChestSpec / Stock[1].Amount / 10 / property",
                                              "gCChestSpec / Loot[0].Amount / 1 / property"}));
        armory.bar.QueryField().setText(QStringLiteral("12"));
        QTRY_VERIFY(!armory.bar.Running());
        QCOMPARE(armory.Shown(),
                 (QStringList{"gCChestSpec / Loot[0].Items[1].Count / 12 / value"}));
        armory.window.hide();
    }

    // Enter, a double-click or F3 on a result inside an array shows the array's row and opens
    // the array editor on the element property's row; for one in an array inside an
    // element, that array's editor opens over it on its own row. What was typed in the grid
    // is taken in first.
    void GoingToAResultInsideAnArrayOpensTheArrayEditorOnItsRow() {
        OpenArmory armory(Chest());
        ClickClass(armory.window, 0);
        TypeIntoRow(armory.window, 0, "77"); // Lock, not yet taken in
        armory.Find(QStringLiteral("rope"));
        QTreeView& list = armory.bar.ResultList();
        list.setFocus();
        list.setCurrentIndex(armory.bar.Results().index(0, 0));
        EditorsSeen stock;
        int gridRowMeanwhile = -1;
        WhenArrayEditorsOpen(1, stock, [&](TOeFrm& editor, bool) {
            gridRowMeanwhile = Grid(armory.window).CurrentRow();
            editor.reject();
        });
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(stock.rows, std::vector<int>{2});
        QVERIFY2(stock.keys.value(0).startsWith(QStringLiteral("(1)ItemName: bCString")),
                 qPrintable(stock.keys.join(", ")));
        QCOMPARE(gridRowMeanwhile, 1);
        QCOMPARE(armory.window.State().CurrentClass, 0);
        QCOMPARE(Grid(armory.window).CurrentRow(), 1);
        QVERIFY(armory.window.Session().IsChanged(0, 0)); // the typed 77
        QCOMPARE(Grid(armory.window).Value(0), QStringLiteral("77"));

        armory.bar.QueryField().setText(QStringLiteral("12"));
        QTRY_VERIFY(!armory.bar.Running());
        armory.window.activateWindow(); // back from the editor
        QTRY_COMPARE(QApplication::activeWindow(), &armory.window);
        EditorsSeen loot;
        WhenArrayEditorsOpen(2, loot, Cancel);
        QTest::keyClick(&armory.window, Qt::Key_F3);
        QCOMPARE(loot.rows, (std::vector<int>{1, 1}));
        QVERIFY2(loot.keys.value(0).startsWith(QStringLiteral("(0)Items: bTObjArray")),
                 qPrintable(loot.keys.join(", ")));
        QVERIFY2(loot.keys.value(1).startsWith(QStringLiteral("(1)Count: int")),
                 qPrintable(loot.keys.join(", ")));
        QCOMPARE(Grid(armory.window).CurrentRow(), 2);

        // A double-click goes there too.
        EditorsSeen again;
        WhenArrayEditorsOpen(2, again, Cancel);
        const QRect result = list.visualRect(armory.bar.Results().index(0, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, result.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, result.center());
        QCOMPARE(again.rows, (std::vector<int>{1, 1}));
        QVERIFY(!armory.window.Session().IsChanged(0, 2));
        armory.window.hide();
    }

    // An element property changed in the editor a result opened: the result shows its new
    // text, greyed once it no longer matches, and Undo brings the match back.
    void AResultChangedInTheArrayEditorShowsItsNewText() {
        OpenArmory armory(Chest());
        armory.Find(QStringLiteral("12"));
        EditorsSeen seen;
        WhenArrayEditorsOpen(2, seen, [](TOeFrm& editor, bool innermost) {
            if (innermost) TypeIntoEditorRow(editor, 1, QStringLiteral("13"));
            QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("OKBtn")),
                              Qt::LeftButton);
        });
        QTest::keyClick(&armory.window, Qt::Key_F3);
        QCOMPARE(seen.rows, (std::vector<int>{1, 1}));
        QVERIFY(armory.window.Session().IsChanged(0, 2));
        const FindResultsModel& model = armory.bar.Results();
        QCOMPARE(model.data(model.index(0, FindResultsModel::ValueColumn), Qt::DisplayRole),
                 QVariant(QStringLiteral("13")));
        QVERIFY(model.IsStale(0));
        QVERIFY(model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("no longer"));
        Action(armory.window, "Undo1").trigger();
        QCOMPARE(model.data(model.index(0, FindResultsModel::ValueColumn), Qt::DisplayRole),
                 QVariant(QStringLiteral("12")));
        QVERIFY(!model.IsStale(0));
        armory.window.hide();
    }

    // F3 and Shift+F3 from the query field: the found row is selected and scrolled into view,
    // in the class shown and in another.
    void F3SelectsTheFoundRowAndScrollsToIt() {
        TemplateLayout layout;
        layout.strings = {};
        for (int c = 0; c < 2; ++c) {
            ClassLayout spec;
            spec.name = c == 0 ? "gCFirstSpec" : "gCSecondSpec";
            for (int r = 0; r < 80; ++r) {
                std::string name = "P";
                name += std::to_string(r);
                spec.properties.push_back({name, "int", I32(r == 70 ? 4242 + c : r)});
            }
            layout.classes.push_back(spec);
        }
        OpenArmory armory(layout);
        ClickClass(armory.window, 0);
        armory.Find("424");
        QCOMPARE(armory.bar.Results().rowCount(), 2);
        KeyValueGrid& grid = Grid(armory.window);
        QTreeView& list = armory.bar.ResultList();
        const auto shows = [&](int classIndex, int row, int result) {
            QCOMPARE(armory.window.State().CurrentClass, classIndex);
            QCOMPARE(grid.CurrentRow(), row);
            const QModelIndex cell = grid.Model().index(row, KeyValueModel::ValueColumn);
            QVERIFY(grid.selectionModel()->isSelected(cell));
            QVERIFY(grid.viewport()->rect().contains(grid.visualRect(cell)));
            // The value shows selected in its open editor, which has the focus.
            QTRY_VERIFY(grid.CurrentLineEdit() != nullptr && grid.CurrentLineEdit()->hasFocus());
            QCOMPARE(grid.CurrentLineEdit()->selectedText(), grid.Value(row));
            QCOMPARE(list.currentIndex().row(), result);
            QVERIFY(list.selectionModel()->isSelected(list.currentIndex()));
        };
        armory.bar.QueryField().setFocus();
        QTest::keyClick(&armory.bar.QueryField(), Qt::Key_F3);
        shows(0, 70, 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        shows(1, 70, 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
        shows(0, 70, 0);
        armory.window.hide();
    }

    // The list stays open while editing; a row edited since it was found shows its new text,
    // and is marked when it no longer matches.
    void ResultsOfEditedRowsShowTheirTextAndAreMarkedStale() {
        OpenArmory armory;
        armory.Find("100");
        ClickClass(armory.window, 0);
        TypeIntoRow(armory.window, 1, "1005");
        TypeIntoRow(armory.window, 0, "250");
        ClickClass(armory.window, 1); // commits both
        const FindResultsModel& model = armory.bar.Results();
        QCOMPARE(model.data(model.index(0, FindResultsModel::ValueColumn), Qt::DisplayRole),
                 QVariant(QStringLiteral("250")));
        QVERIFY(model.IsStale(0));
        QVERIFY(model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("no longer"));
        QCOMPARE(model.data(model.index(1, FindResultsModel::ValueColumn), Qt::DisplayRole),
                 QVariant(QStringLiteral("1005")));
        QVERIFY(!model.IsStale(1));
        QVERIFY(armory.window.findChild<QDockWidget*>("FindDock")->isVisible());

        // Undoing both steps brings the match back.
        Action(armory.window, "Undo1").trigger();
        QCOMPARE(model.data(model.index(1, FindResultsModel::ValueColumn), Qt::DisplayRole),
                 QVariant(QStringLiteral("1000")));
        QVERIFY(model.IsStale(0));
        Action(armory.window, "Undo1").trigger();
        QVERIFY(!model.IsStale(0));
        armory.window.hide();
    }

    // A search of a large template runs in slices: between them the window takes keys and
    // edits; a new keystroke starts the search again, Escape stops it.
    void EditingGoesOnWhileASearchRuns() {
        EditorSession session;
        const auto path = session.Folder() / "large.tple";
        bench::WriteLargeTemplate(path, 40'000'000, 11, bench::LargeShape::SmallProperties);
        TMainFrm& window = session.Window();
        Open(session, path);
        ShowMainWindow(window);
        // An int row to type into, in a class other than the first.
        int editClass = -1, editRow = -1;
        const TemplateDocument& doc = window.Document();
        for (int c = 1; c < doc.ClassProperties.RowCount() && editClass < 0; ++c)
            for (int r = 0; r < doc.ClassProperties.ColCount(c) && editClass < 0; ++r)
                if (doc.TypeNameOf(doc.ClassProperties.Item(c, r)) == "int")
                    editClass = c, editRow = r;
        QVERIFY(editClass > 0);

        TFindBar& bar = window.FindBar();
        Action(window, "Find1").trigger();
        QTest::keyClicks(&bar.QueryField(), QStringLiteral("12"));
        QVERIFY(bar.Running());
        QCOMPARE(bar.ClassesSearched(), 0); // nothing before the window's next turn
        QCoreApplication::processEvents();
        QVERIFY(bar.Running()); // one slice, far from the end
        const int before = bar.ClassesSearched();
        QVERIFY(before > 0);

        // An edit while it runs: the search goes on between the keys.
        ClickClass(window, editClass);
        TypeIntoRow(window, editRow, "1212");
        ClickClass(window, 0);
        QVERIFY(!bar.Running() || bar.ClassesSearched() > before);
        QVERIFY(window.Session().IsChanged(editClass, editRow));

        // A keystroke starts it again, Escape stops it part-way and keeps the bar.
        bar.QueryField().setFocus();
        QTest::keyClicks(&bar.QueryField(), QStringLiteral("3"));
        QVERIFY(bar.Running());
        QTest::keyClick(&bar.QueryField(), Qt::Key_Escape);
        QVERIFY(!bar.Running());
        QVERIFY2(bar.CountLabel().text().endsWith(QStringLiteral("(stopped)")),
                 qPrintable(bar.CountLabel().text()));
        QVERIFY(window.findChild<QDockWidget*>("FindDock")->isVisible());

        // Run to its end, it lists every result of the document as edited.
        QTest::keyClick(&bar.QueryField(), Qt::Key_Backspace);
        QTest::keyClicks(&bar.QueryField(), QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(!bar.Running(), 60000);
        TemplateSearch search(doc, {"123"}, MakeValueContext(doc.StringTable));
        const std::vector<SearchHit> all = search.SearchAll();
        QCOMPARE(bar.Results().rowCount(), static_cast<int>(all.size()));
        QVERIFY(!all.empty());
        QVERIFY(bar.Results().Hit(bar.Results().rowCount() - 1) == all.back());
        window.hide();
    }
};

QTEST_MAIN(FindBarTest)
#include "find_bar_test.moc"

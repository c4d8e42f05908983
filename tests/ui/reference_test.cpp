// Comparing with a reference in the main window as a user meets it: File -> Compare with...,
// the marks and their tooltips, Reset to reference of a row, a class and everything, F7 and
// Shift+F7, Changes... against the reference, the array editor's marks, and the search bar's
// Set values..., each undone afterwards.

#include "window_test_support.h"

#include "main_window_helpers.h"

#include "document/object_array_codec.h"
#include "document/template_file.h"
#include "object_array_builder.h"
#include "ui/UChanges.h"
#include "ui/UMain.h"
#include "ui/USetValues.h"
#include "ui/Uoe.h"
#include "ui/change_marks.h"
#include "ui/find_bar.h"
#include "ui/key_value_grid.h"
#include "ui/reference_marks.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// The game's original: a shop whose stock is an object array (Amount int, ItemName
// bCString), a sword, a lamp; every name is in the table given.
TemplateLayout Original() {
    TemplateLayout layout;
    // The position in this list is the number a string is stored by, so the order must stay:
    // U16(2) for the owner is Iron Pot, and ElementProperty(3, 5, ...) is an Amount of type int.
    // Inserting a string anywhere but at the end shifts the numbers used below and in Mod().
    layout.strings = {
        "Copper Kettle", "Dragon Scale", "Iron Pot", "Amount",  "ItemName",
        "int",           "bCString",     "gCShop",   "Stock",   "bTObjArray<class gCStock>",
        "Owner",         "Open",         "bool",     "gCSword", "Damage",
        "Weight",        "float",        "gCLamp",   "Glow"};
    const Bytes header = Hex("C9 00 11 22 33 44 C9 00");
    ObjectArrayLayout stock;
    stock.elements = {
        Element(header, {ElementProperty(3, 5, I32(1)), ElementProperty(4, 6, U16(0))}),
        Element(header, {ElementProperty(3, 5, I32(2)), ElementProperty(4, 6, U16(1))})};
    layout.guid1 = Hex("00112233 44556677 8899AABB CCDDEEFF 01000000");
    layout.classes = {
        {"gCShop",
         {{"Stock", "bTObjArray<class gCStock>", BuildObjectArray(stock)},
          {"Owner", "bCString", U16(2)},
          {"Open", "bool", U8(1)}}},
        {"gCSword", {{"Damage", "int", I32(10)}, {"Weight", "float", F32(2.5f)}}},
        {"gCLamp", {{"Glow", "float", F32(1.0f)}}},
    };
    return layout;
}

// The mod: the second stock item and the owner its own strings, a banner of its own before
// the sword, the sword stronger with a property of its own, no lamp, another GUID1.
TemplateLayout Mod() {
    // Starting from a copy keeps numbers 0 to 18 meaning the same in both files, so the two added
    // strings take 19 and 20.
    TemplateLayout layout = Original();
    layout.strings.push_back("Silver Ladle"); // 19
    layout.strings.push_back("Brakk");        // 20
    const Bytes header = Hex("C9 00 11 22 33 44 C9 00");
    ObjectArrayLayout stock;
    stock.elements = {
        Element(header, {ElementProperty(3, 5, I32(1)), ElementProperty(4, 6, U16(0))}),
        Element(header, {ElementProperty(3, 5, I32(2)), ElementProperty(4, 6, U16(19))})};
    layout.guid1 = Hex("FFEEDDCC BBAA9988 77665544 33221100 01000000");
    // The whole list is replaced, which is how gCLamp goes away. Putting gCBanner second moves
    // gCSword from class 1 in the original to class 2 here, so the tests also need classes to be
    // paired by something other than their position.
    layout.classes = {
        {"gCShop",
         {{"Stock", "bTObjArray<class gCStock>", BuildObjectArray(stock)},
          {"Owner", "bCString", U16(20)},
          {"Open", "bool", U8(1)}}},
        {"gCBanner", {{"Colour", "int", I32(3)}}},
        {"gCSword",
         {{"Damage", "int", I32(15)}, {"Weight", "float", F32(2.5f)}, {"Glint", "bool", U8(1)}}},
    };
    return layout;
}

// Class positions in Mod(), not in Original(), where the sword is 1 and the lamp 2.
constexpr int Shop = 0, Banner = 1, Sword = 2;
// Row positions within gCShop. The underscore keeps Open_ apart from the function Open that the
// tests call to open a file.
constexpr int Stock = 0, Owner = 1, Open_ = 2;
constexpr int Damage = 0, Weight = 1, Glint = 2;

// A main window with the mod open and compared with the original, ready for a test to act on. The
// order of the members matters: the window reference and both files are obtained from the session,
// so it has to be constructed first and destroyed last.
struct Comparing {
    EditorSession session;
    TMainFrm& window = session.Window();
    std::filesystem::path mod = session.WriteTemplate("mod.tple", Mod());
    std::filesystem::path original = session.WriteTemplate("original.tple", Original());

    Comparing() {
        Open(session, mod);
        ShowMainWindow(window);
        CompareWith(original);
    }
    // The path is queued before the action is triggered, because the file prompt takes its answer
    // from that queue. The comparison may still be running when the trigger returns, so the marks
    // can be read only after the wait.
    void CompareWith(const std::filesystem::path& path) {
        session.Prompts.OpenAnswers.push_back(FromPath(path));
        Action(window, "CompareWith1").trigger();
        QTRY_VERIFY(!window.ComparisonRunning());
    }
    // Reads the grid of the class now shown, so a test selects the class first; the same holds for
    // Tip and Decoration.
    [[nodiscard]] const GridRow& Row(int r) const { return Grid(window).Row(r); }
    [[nodiscard]] QString Tip(int r, int column = KeyValueModel::ValueColumn) const {
        const KeyValueModel& model = Grid(window).Model();
        return model.data(model.index(r, column), Qt::ToolTipRole).toString();
    }
    // Converted to an image because QPixmap has no comparison by content, while two QImages
    // compare equal when their pixels do.
    [[nodiscard]] QImage Decoration(int r) const {
        const KeyValueModel& model = Grid(window).Model();
        return model.data(model.index(r, KeyValueModel::KeyColumn), Qt::DecorationRole)
            .value<QPixmap>()
            .toImage();
    }
    [[nodiscard]] QImage ClassDecoration(int c) const {
        const QAbstractItemModel& model = *CatList(window).model();
        return model.data(model.index(c, 0), Qt::DecorationRole).value<QPixmap>().toImage();
    }
    [[nodiscard]] QString ClassTip(int c) const {
        const QAbstractItemModel& model = *CatList(window).model();
        return model.data(model.index(c, 0), Qt::ToolTipRole).toString();
    }
    // The document as it would be written to a file. Comparing these bytes before a change and
    // after its undo covers the whole written content, not just the values a test looks at.
    [[nodiscard]] Bytes Written() const { return WriteTemplateToBytes(window.Document()); }
    // Keys go to the widget that has the focus, as they would for a user, and to the window if
    // none has it. Pending events are then handled, so Place() can be read straight afterwards.
    void Press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
    [[nodiscard]] std::pair<int, int> Place() const {
        return {window.State().CurrentClass, Grid(window).CurrentRow()};
    }
};

// The expected decoration for a pair of states: whether there is an unsaved change, and how the
// item stands against the reference. The two are independent, so a test names both.
QImage MarksImage(bool changed, ReferenceMark mark) {
    return MarksFor(changed, true, mark).toImage();
}

} // namespace

// Each private slot but cleanup is a test that builds its own session, so no test depends on what
// another left behind or on their order.
class ReferenceTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function. The tests hide their main window as their last
    // step, so a window still visible here is a dialog or editor that was left open.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void MarksWhatDiffersApartFromUnsavedChangesWithTheReferencesValueInTheTooltip() {
        Comparing c;
        QCOMPARE(c.window.windowTitle(),
                 QStringLiteral("Brenvik - mod.tple (compared with original.tple)"));
        // Nothing has been edited yet, so the first argument is false for both classes: their
        // marks come from the comparison alone.
        QCOMPARE(c.ClassDecoration(Shop), MarksImage(false, ReferenceMark::Differs));
        QCOMPARE(c.ClassDecoration(Banner), MarksImage(false, ReferenceMark::Added));
        QCOMPARE(c.ClassTip(Shop), QStringLiteral("Differs from the reference"));
        QCOMPARE(c.ClassTip(Banner), QStringLiteral("Not in the reference"));

        ClickClass(c.window, Shop);
        QCOMPARE(c.Row(Stock).Reference, ReferenceMark::Differs);
        // For an array the tooltip leads to the element that differs, not to the array as a whole:
        // item 1 is Silver Ladle here and Dragon Scale in the reference, while item 0 agrees.
        QCOMPARE(c.Tip(Stock), QStringLiteral("Reference: Stock[1].ItemName: Dragon Scale"));
        QCOMPARE(c.Tip(Owner), QStringLiteral("Reference: Iron Pot"));
        // In the key column the row's own key comes first and the reference's value goes on a
        // second line.
        QCOMPARE(c.Tip(Owner, KeyValueModel::KeyColumn),
                 c.Row(Owner).Key + QStringLiteral("\nReference: Iron Pot"));
        QCOMPARE(c.Row(Open_).Reference, ReferenceMark::Same);
        QCOMPARE(c.Tip(Open_), QString());
        QCOMPARE(c.Decoration(Owner), MarksImage(false, ReferenceMark::Differs));
        QCOMPARE(c.Decoration(Open_), MarksImage(false, ReferenceMark::Same));
        QVERIFY(Child<QLineEdit>(&c.window, "G1Ed")->toolTip().startsWith("Reference: {"));

        ClickClass(c.window, Sword);
        QCOMPARE(c.Row(Glint).Reference, ReferenceMark::Added);
        QCOMPARE(c.Tip(Glint), QStringLiteral("Not in the reference"));
        // The sword is class 2 here and class 1 in the reference, so the 10 shows that the right
        // classes were paired.
        QCOMPARE(c.Tip(Damage), QStringLiteral("Reference: 10"));
        // An unsaved change and a difference from the reference each have their mark.
        TypeIntoRow(c.window, Weight, "3");
        // Going to another class and back shows the sword's rows anew, so the decoration is
        // checked as it is after a change of class.
        ClickClass(c.window, Shop);
        ClickClass(c.window, Sword);
        QCOMPARE(c.Decoration(Weight), MarksImage(true, ReferenceMark::Differs));
        QCOMPARE(c.Tip(Weight), QStringLiteral("Reference: 2.5"));
        // Guards the comparisons above: if both states were drawn alike, they would pass whichever
        // mark was shown.
        QVERIFY(MarksImage(true, ReferenceMark::Same) != MarksImage(false, ReferenceMark::Differs));
        Action(c.window, "Undo1").trigger();
        QCOMPARE(c.Decoration(Weight), MarksImage(false, ReferenceMark::Same));
        c.window.hide();
    }

    void ARowEditedBackToTheReferencesValueLosesItsMark() {
        Comparing c;
        ClickClass(c.window, Sword);
        TypeIntoRow(c.window, Damage, "10");
        ClickClass(c.window, Shop);
        ClickClass(c.window, Sword);
        QCOMPARE(c.Row(Damage).Reference, ReferenceMark::Same);
        // 15 typed over with 10 equals the reference but not the opened file, so the unsaved mark
        // remains while the difference mark goes.
        QCOMPARE(c.Decoration(Damage), MarksImage(true, ReferenceMark::Same));
        Action(c.window, "Undo1").trigger();
        QCOMPARE(c.Row(Damage).Reference, ReferenceMark::Differs);
        c.window.hide();
    }

    void ResetsARowTheClassAndEverythingEachAsOneStep() {
        Comparing c;
        // Taken before the first reset, to compare with once the last one has been undone.
        const Bytes before = c.Written();
        // A row, from its context menu.
        ClickClass(c.window, Sword);
        Grid(c.window).SetCurrentRow(Damage);
        QVERIFY(Grid(c.window).actions().contains(&Action(c.window, "Resettoreference1")));
        QVERIFY(Action(c.window, "Resettoreference1").isEnabled());
        Action(c.window, "Resettoreference1").trigger();
        QCOMPARE(Grid(c.window).Value(Damage), QStringLiteral("10"));
        QCOMPARE(c.Row(Damage).Reference, ReferenceMark::Same);
        // The row now holds the reference's value, so there is nothing left to reset and the
        // action turns itself off.
        QVERIFY(!Action(c.window, "Resettoreference1").isEnabled());
        QCOMPARE(Action(c.window, "Undo1").text(),
                 QStringLiteral("Undo reset of Damage to the reference"));
        Action(c.window, "Undo1").trigger();
        QCOMPARE(Grid(c.window).Value(Damage), QStringLiteral("15"));

        // The class, from the class list's context menu: its string goes by its text.
        ClickClass(c.window, Shop);
        QVERIFY(CatList(c.window).actions().contains(&Action(c.window, "Resetclasstoreference1")));
        // Owner goes from string 20, Brakk, to Iron Pot, and the stock's second item back to
        // Dragon Scale, both in one step that a single undo takes back.
        Action(c.window, "Resetclasstoreference1").trigger();
        QCOMPARE(Grid(c.window).Value(Owner), QStringLiteral("Iron Pot"));
        QCOMPARE(c.Row(Stock).Reference, ReferenceMark::Same);
        // The class now agrees with the reference but differs from the opened file, so the unsaved
        // mark alone is left.
        QCOMPARE(c.ClassDecoration(Shop), MarksImage(true, ReferenceMark::Same));
        QCOMPARE(Action(c.window, "Undo1").text(),
                 QStringLiteral("Undo reset of gCShop to the reference"));
        Action(c.window, "Undo1").trigger();
        QCOMPARE(Grid(c.window).Value(Owner), QStringLiteral("Brakk"));

        // Everything: the header reference too; what one side alone has stays and is said.
        Action(c.window, "Resetalltoreference1").trigger();
        // One message in all also means that the row and class resets before it said nothing.
        QCOMPARE(c.session.Prompts.Messages.size(), 1);
        // Both files hold Stock, Owner and Damage with different contents, which makes the 3
        // reset. The 3 left are gCBanner and Glint, which the reference lacks, and gCLamp, which
        // this file lacks.
        QVERIFY(c.session.Prompts.Messages.front().startsWith(
            "3 values were reset to the reference. 3 differences were left as they are"));
        // The text form turns round the bytes of the first three groups, so 00112233 reads
        // 33221100, keeps the other eight in order, and shows the last four, 01000000, as the
        // number 1.
        QCOMPARE(Child<QLineEdit>(&c.window, "G1Ed")->text(),
                 QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}:1"));
        QCOMPARE(c.ClassDecoration(Banner), MarksImage(false, ReferenceMark::Added));
        QCOMPARE(c.window.Session().StepCount(), 1u); // the two undone before make way for it
        Action(c.window, "Undo1").trigger();
        QCOMPARE(c.Written(), before);
        QCOMPARE(Child<QLineEdit>(&c.window, "G1Ed")->text(),
                 QStringLiteral("{CCDDEEFF-AABB-8899-7766-554433221100}:1"));
        c.window.hide();
    }

    void F7AndShiftF7WalkTheDifferencesAcrossClasses() {
        Comparing c;
        CatList(c.window).setFocus();
        QList<std::pair<int, int>> walked;
        // There are five places to stop at, and the sixth press shows that the walk starts again
        // from the first. Open and Weight are passed over because they agree, and gCLamp because
        // this file has no row to go to.
        for (int k = 0; k < 6; ++k) {
            c.Press(Qt::Key_F7);
            walked << c.Place();
        }
        QCOMPARE(walked, (QList<std::pair<int, int>>{{Shop, Stock},
                                                     {Shop, Owner},
                                                     {Banner, 0},
                                                     {Sword, Damage},
                                                     {Sword, Glint},
                                                     {Shop, Stock}}));
        // The walk had just come round to the first difference, so going back from there wraps to
        // the last one.
        c.Press(Qt::Key_F7, Qt::ShiftModifier);
        QCOMPARE(c.Place(), std::make_pair(Sword, Glint));
        c.Press(Qt::Key_F7, Qt::ShiftModifier);
        QCOMPARE(c.Place(), std::make_pair(Sword, Damage));
        // Typed text is taken first, and an edit back to the reference leaves the walk.
        TypeIntoRow(c.window, Damage, "10");
        // With 10 typed, Damage agrees with the reference. Going back from it reaches the banner,
        // and going forward from there skips Damage and lands on Glint.
        c.Press(Qt::Key_F7, Qt::ShiftModifier);
        QCOMPARE(c.Place(), std::make_pair(Banner, 0));
        c.Press(Qt::Key_F7);
        QCOMPARE(c.Place(), std::make_pair(Sword, Glint));
        Action(c.window, "Undo1").trigger();
        QCOMPARE(Grid(c.window).Value(Damage), QStringLiteral("15"));
        c.window.hide();
    }

    void ChangesListsTheDifferencesFromTheReferenceAndGoesToThem() {
        Comparing c;
        QStringList rows;
        QString count;
        // The handler has to be in place before the action is triggered, since the trigger returns
        // once the dialog has closed. What the checks below need is carried out of it in rows and
        // count.
        WhenModalOpens([&](QWidget* modal) {
            auto* changes = qobject_cast<TChangesFrm*>(modal);
            QVERIFY(changes);
            QCOMPARE(changes->RowCount(), 0); // nothing unsaved
            changes->ShowReferenceChanges(true);
            count = changes->CountText();
            int owner = -1;
            for (int r = 0; r < changes->RowCount(); ++r) {
                QStringList cells;
                for (int column = 0; column < 4; ++column)
                    cells << changes->Text(r, column);
                rows << cells.join(QStringLiteral(" | "));
                // The second column holds the place within the class, here the property's name.
                // The row is remembered for GoTo, which runs after the loop so that the list is
                // read to its end first.
                if (changes->Text(r, 1) == QStringLiteral("Owner")) owner = r;
            }
            changes->GoTo(owner);
        });
        Action(c.window, "Changes1").trigger();
        QCOMPARE(count, QStringLiteral("12 differences from the reference original.tple:"));
        // Four cells a row: class, place, the reference's value, this file's value. A class one
        // side lacks gets a single row, not one for each of its properties. The first seven of the
        // 12 rows are compared.
        QCOMPARE(rows.mid(0, 7),
                 (QStringList{" | GUID1 | {33221100-5544-7766-8899-AABBCCDDEEFF}:1 | "
                              "{CCDDEEFF-AABB-8899-7766-554433221100}:1",
                              "gCLamp | (class) | class 2 of the reference | (not in this file)",
                              "gCShop | Stock[1].ItemName | Dragon Scale | Silver Ladle",
                              "gCShop | Owner | Iron Pot | Brakk",
                              "gCBanner | (class) | (not in the reference) | class 1",
                              "gCSword | Damage | 10 | 15",
                              "gCSword | Glint | (not in the reference) | true"}));
        // GoTo has selected the owner's row in the main window, although no class was clicked in
        // this test.
        QCOMPARE(c.Place(), std::make_pair(Shop, Owner));
        c.window.hide();
    }

    void TheArrayEditorMarksItsElementRows() {
        Comparing c;
        ClickClass(c.window, Shop);
        Grid(c.window).SetCurrentRow(Stock);
        QList<ReferenceMark> marks, typed;
        QString tip;
        WhenModalOpens([&](QWidget* modal) {
            auto* editor = qobject_cast<TOeFrm*>(modal);
            QVERIFY(editor);
            // Two items of two properties give four rows: 0 and 1 are the first item's Amount and
            // ItemName, 2 and 3 the second's. Row 3 is therefore the name that differs.
            for (int r = 0; r < editor->Grid().DataRowCount(); ++r)
                marks << editor->Grid().Row(r).Reference;
            tip = editor->Grid()
                      .Model()
                      .data(editor->Grid().Model().index(3, KeyValueModel::ValueColumn),
                            Qt::ToolTipRole)
                      .toString();
            // A typed Amount is marked as soon as it is taken in, and unmarked when typed back.
            KeyValueGrid& grid = editor->Grid();
            // Types over the first item's Amount. The window must be active for the focus to take
            // effect, the line edit may appear a little after the row is selected, and selecting
            // all makes the new text replace the old. Return takes it in.
            const auto typeAmount = [&](const char* text) {
                modal->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(modal));
                grid.setFocus();
                grid.SetCurrentRow(0);
                QTRY_VERIFY(grid.CurrentLineEdit() != nullptr);
                grid.CurrentLineEdit()->selectAll();
                QTest::keyClicks(grid.CurrentLineEdit(), text);
                QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return);
            };
            // The reference's Amount for this item is 1, so 5 differs and 1 agrees again.
            typeAmount("5");
            typed << grid.Row(0).Reference;
            typeAmount("1");
            typed << grid.Row(0).Reference;
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        // Emits the signal of the grid's edit button directly for the current row, which is why
        // Stock was selected above. The lists are filled by the time this returns.
        emit Grid(c.window).editButtonClicked();
        QCOMPARE(marks, (QList<ReferenceMark>{ReferenceMark::Same, ReferenceMark::Same,
                                              ReferenceMark::Same, ReferenceMark::Differs}));
        QCOMPARE(typed, (QList<ReferenceMark>{ReferenceMark::Differs, ReferenceMark::Same}));
        QCOMPARE(tip, QStringLiteral("Reference: Dragon Scale"));
        // The editor was left with Cancel, so the amounts typed there made no step in the main
        // window's session.
        QVERIFY(!c.window.Session().CanUndo());
        c.window.hide();
    }

    void SetValuesSetsTheResultsAsOneStepOrNothingWhenOneRefuses() {
        Comparing c;
        TFindBar& bar = c.window.FindBar();
        Action(c.window, "Find1").trigger();
        // With class names, type names and value texts left out, Amount is found by property name,
        // once in each of the two stock items.
        bar.FieldBox(ClassNameField).setChecked(false);
        bar.FieldBox(TypeNameField).setChecked(false);
        bar.FieldBox(ValueTextField).setChecked(false);
        QTest::keyClicks(&bar.QueryField(), "Amount");
        QTRY_VERIFY(!bar.Running());
        QCOMPARE(bar.Results().rowCount(), 2);
        QVERIFY(bar.SetValuesButton().isEnabled());
        const Bytes before = c.Written();
        QString preview;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TSetValuesFrm*>(modal);
            QVERIFY(dialog);
            // No expression has been typed yet, so there is nothing OK could apply.
            QVERIFY(!Child<QPushButton>(modal, "OKBtn")->isEnabled());
            QTest::keyClicks(&dialog->ExpressionField(), "*3");
            preview = dialog->PreviewText();
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(&bar.SetValuesButton(), Qt::LeftButton);
        QCOMPARE(preview, QStringLiteral("2 values change."));
        // The array is decoded from the document itself, so the check does not rely on what a grid
        // shows. Amount is property 0 of each item: 1 becomes 3 and 2 becomes 6.
        const ObjectArrayView stock =
            DecodeObjectArrayView(c.window.Document().ClassProperties.Item(Shop, Stock).Data());
        QCOMPARE(Bytes(stock.Elements[0].Properties[0].Value()), I32(3));
        QCOMPARE(Bytes(stock.Elements[1].Properties[0].Value()), I32(6));
        QCOMPARE(Action(c.window, "Undo1").text(), QStringLiteral("Undo setting of 2 values"));
        // Two values changed but one step was added, so the single undo below restores both.
        QCOMPARE(c.window.Session().StepCount(), 1u);
        Action(c.window, "Undo1").trigger();
        QCOMPARE(c.Written(), before);

        // A bool takes no operator: nothing changes, and OK is refused.
        bar.QueryField().clear();
        QTest::keyClicks(&bar.QueryField(), "Open");
        QTRY_VERIFY(!bar.Running());
        QString refusals;
        // Starts as true so that the check after the dialog fails if the handler never ran.
        bool okEnabled = true;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TSetValuesFrm*>(modal);
            QVERIFY(dialog);
            QTest::keyClicks(&dialog->ExpressionField(), "+1");
            preview = dialog->PreviewText();
            refusals = dialog->RefusalsText();
            okEnabled = Child<QPushButton>(modal, "OKBtn")->isEnabled();
            QTest::mouseClick(Child<QPushButton>(modal, "CancelBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(&bar.SetValuesButton(), Qt::LeftButton);
        // The value that refuses is counted in the preview, and the refusal names its class,
        // property and type and the form that would be accepted.
        QCOMPARE(preview,
                 QStringLiteral("1 value refuses the expression, so nothing would change:"));
        QCOMPARE(refusals, QStringLiteral("class 0 \"gCShop\", Open (bool): an operator cannot "
                                          "change a bool value: give it =TEXT"));
        QVERIFY(!okEnabled);
        QCOMPARE(c.Written(), before);
        c.window.hide();
    }

    void SetValuesTakesTheSelectedResultsWhenAsked() {
        Comparing c;
        TFindBar& bar = c.window.FindBar();
        Action(c.window, "Find1").trigger();
        bar.FieldBox(ValueTextField).setChecked(false);
        bar.FieldBox(TypeNameField).setChecked(false);
        QTest::keyClicks(&bar.QueryField(), "Amount");
        QTRY_VERIFY(!bar.Running());
        // Row 1 is the second item's Amount. Selecting by rows makes it one selected result,
        // whatever number of columns the list has.
        bar.ResultList().selectionModel()->select(bar.Results().index(1, 0),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        QString preview;
        WhenModalOpens([&](QWidget* modal) {
            auto* dialog = qobject_cast<TSetValuesFrm*>(modal);
            QVERIFY(dialog);
            QVERIFY(!dialog->SelectedBox().isChecked()); // one selected: all by default
            QCOMPARE(dialog->SelectedBox().text(), QStringLiteral("Only the 1 result selected"));
            dialog->SelectedBox().setFocus();
            // Ticked with the space bar, as a user at the keyboard would do it.
            QTest::keyClick(&dialog->SelectedBox(), Qt::Key_Space);
            QVERIFY(dialog->SelectedBox().isChecked());
            // The equals sign sets the value outright, whatever it was, where an operator such as
            // *3 works from the old one.
            QTest::keyClicks(&dialog->ExpressionField(), "=7");
            preview = dialog->PreviewText();
            QTest::mouseClick(Child<QPushButton>(modal, "OKBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(&bar.SetValuesButton(), Qt::LeftButton);
        QCOMPARE(preview, QStringLiteral("1 value changes."));
        const ObjectArrayView stock =
            DecodeObjectArrayView(c.window.Document().ClassProperties.Item(Shop, Stock).Data());
        // The result that was not selected keeps its 1, and the selected one goes from 2 to 7.
        QCOMPARE(Bytes(stock.Elements[0].Properties[0].Value()), I32(1));
        QCOMPARE(Bytes(stock.Elements[1].Properties[0].Value()), I32(7));
        Action(c.window, "Undo1").trigger();
        QVERIFY(!c.window.Session().CanUndo());
        c.window.hide();
    }

    void OpeningAnotherFileKeepsTheReferenceAndStopComparingEndsIt() {
        Comparing c;
        Open(c.session, c.original);
        // Opening a file compares it with the reference again, so the marks are read after another
        // wait.
        QTRY_VERIFY(!c.window.ComparisonRunning());
        QCOMPARE(c.window.windowTitle(),
                 QStringLiteral("Brenvik - original.tple (compared with original.tple)"));
        // The open file is now the original, whose classes are gCShop, gCSword and gCLamp, so the
        // constants for the mod's classes do not apply and plain numbers are used.
        for (int k = 0; k < 3; ++k)
            QCOMPARE(c.ClassDecoration(k), MarksImage(false, ReferenceMark::Same));
        // With no difference to go to, F7 says so. The list holds that one message, so opening the
        // file and comparing it again raised none.
        c.Press(Qt::Key_F7);
        QCOMPARE(c.session.Prompts.Messages,
                 QStringList{"Nothing differs from the reference original.tple."});
        QVERIFY(Action(c.window, "Stopcomparing1").isEnabled());
        Action(c.window, "Stopcomparing1").trigger();
        QCOMPARE(c.window.windowTitle(), QStringLiteral("Brenvik - original.tple"));
        QVERIFY(!Action(c.window, "Stopcomparing1").isEnabled());
        QVERIFY(!Action(c.window, "Nextdifference1").isEnabled());
        // Without a reference the class carries the plain mark for an unchanged item, so MarkFor
        // gives the expected image here instead of MarksImage.
        QCOMPARE(c.ClassDecoration(0), MarkFor(false).toImage());
        c.window.hide();
    }

    void AReferenceThatIsNoTemplateIsRefusedWithItsMessage() {
        // Built without Comparing, which would already have a working comparison. Here the refused
        // file is the first reference chosen, so the session must end with none at all.
        EditorSession session;
        TMainFrm& window = session.Window();
        Open(session, session.WriteTemplate("mod.tple", Mod()));
        ShowMainWindow(window);
        const auto notes = session.Folder() / "notes.txt";
        WriteFile(notes, Bytes("just some notes"));
        session.Prompts.OpenAnswers.push_back(FromPath(notes));
        Action(window, "CompareWith1").trigger();
        QTRY_VERIFY(!window.ComparisonRunning());
        QCOMPARE(session.Prompts.Messages, QStringList{"Not Duzov File!"});
        // A refusal leaves the window as it was before the action: no comparison, and a title that
        // names the open file alone.
        QVERIFY(!window.Session().Comparison().Active());
        QCOMPARE(window.windowTitle(), QStringLiteral("Brenvik - mod.tple"));
        window.hide();
    }
};

// Supplies main() with the application object the widgets need and runs the tests above. The moc
// output is included after it because the class with Q_OBJECT is defined in a source file, not in
// a header.
QTEST_MAIN(ReferenceTest)
#include "reference_test.moc"

// The object array editor, driven as a user would: its grid, Add, Clear, OK and Cancel, the
// rows' own "..." button with the dialogs it opens, nested arrays, and the refusals, on
// real template and class template files in a temporary folder.

#include "window_test_support.h"

#include "document/codecs.h"
#include "document/template_file.h"
#include "main_window_helpers.h"
#include "object_array_builder.h"
#include "ui/UMain.h"
#include "ui/Uoe.h"
#include "ui/command_guard.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui/value_editors.h"
#include "values/object_array.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace brenvik;
using namespace brenvik::fixtures;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

const std::string SlotArray = "bTObjArray<class gC.Slot>"; // the dot is not in the file name
const std::string BagArray = "bTObjArray<class gCBag>";
// The class template's file name as derived from SlotArray: "_" stands where "class" was and the
// dot is dropped. BagArray gives "_ gCBag.txt" in the same way.
const char* SlotTemplateName = "_ gCSlot.txt";

// String indices used by the element properties below.
enum : std::uint16_t {
    // Each value is the position of its text in the strings list of ChestTemplate, from 0 for
    // "Chest" to 8 for "bool". Elements refer to names and types by these numbers, so the enum and
    // that list must change together.
    ChestName,
    CountName,
    IntType,
    LabelName,
    StringType,
    InnerName,
    BagType,
    FloatType,
    BoolType
};

// The name and type are string indices and the value takes 4 bytes. With the 10 bytes in front of
// the value, such a property fills 14 bytes of an element.
ElementPropertyLayout Count(std::int32_t n) {
    return ElementProperty(CountName, IntType, I32(n));
}
// A string reference stored with 4 bytes: choosing a string rewrites it with 2.
ElementPropertyLayout Label(std::uint16_t index) {
    // The + joins two byte strings of 2 bytes each into one of 4; no numbers are added.
    return ElementProperty(LabelName, StringType, U16(index) + U16(0));
}

// The elements are identical on purpose. An element added to Bag(1) copies the last header and
// takes its values from a template made from element 0, so the result equals Bag(2).
ObjectArrayLayout Bag(int elements) {
    ObjectArrayLayout bag;
    for (int i = 0; i < elements; ++i)
        bag.elements.push_back(Element(Hex("C9 00 0B 0A 0D 0C C9 00"), {Count(1)}));
    return bag;
}

// Elements of 2, 0 and 3 properties; the third holds an array of class gCBag.
ObjectArrayLayout Slots() {
    // The headers differ so that a test can tell which one an added element was given. In the
    // grid, rows 0 and 1 belong to element 0 and rows 2 to 4 to element 2; the empty element 1 has
    // no row, which keeps row numbers and element numbers apart.
    ObjectArrayLayout layout;
    layout.elements = {
        Element(Hex("01 00 11 22 33 44 02 00"), {Count(5), Label(ChestName)}),
        Element(Hex("03 00 55 66 77 88 04 00"), {}),
        Element(Hex("05 00 99 AA BB CC 06 00"),
                {Count(7), Label(LabelName),
                 ElementProperty(InnerName, BagType, BuildObjectArray(Bag(1)))}),
    };
    return layout;
}

// Class properties are described with their name and type as text, unlike the element properties
// above, which carry string indices.
PropertyLayout Property(std::string name, std::string type, Bytes value) {
    PropertyLayout property;
    property.name = std::move(name);
    property.type = std::move(type);
    property.value = std::move(value);
    return property;
}

// Class "Chest": a lock number, then the array under test.
TemplateLayout ChestTemplate(const Bytes& arrayValue, const std::string& arrayType = SlotArray) {
    TemplateLayout layout;
    // The order here is the order of the string index enum; a text inserted in the middle would
    // shift the names and types of the elements.
    layout.strings = {"Chest", "Count",  "int",   "Label", "bCString",
                      "Inner", BagArray, "float", "bool"};
    ClassLayout chest;
    chest.name = "Chest";
    // "Items" must stay property 1 of class 0, since ArrayProperty() looks it up there. "Lock"
    // stands before it, so a test can also check that a neighbour keeps its value.
    chest.properties = {Property("Lock", "int", I32(9)), Property("Items", arrayType, arrayValue)};
    layout.classes = {chest};
    return layout;
}

// The document the value editors act on: the test's own, read from the sample (the window's
// changes only through its editing session).
TemplateDocument& Doc(const EditorSession&) {
    // One static document serves the whole test program, and the session parameter is not used. It
    // holds what the last LoadChest read, so a test has to call LoadChest before it uses Doc() or
    // ArrayProperty().
    static TemplateDocument doc;
    return doc;
}
TProperty& ArrayProperty(const EditorSession& session) {
    // Returns a reference into the shared document, so calling it after an edit shows the edited
    // value. Tests that need the old bytes copy them beforehand.
    return Doc(session).ClassProperties.Item(0, 1);
}

// Reads the chest template into the editor's document; returns its path.
std::filesystem::path LoadChest(EditorSession& session, const Bytes& arrayValue,
                                const std::string& arrayType = SlotArray) {
    const auto path = session.WriteTemplate("chest.tple", ChestTemplate(arrayValue, arrayType));
    // qFatal ends the whole test program: without its sample document no check in the calling test
    // would mean anything.
    if (ReadTemplate(Doc(session), path.string()).Outcome != ReadOutcome::Completed)
        qFatal("could not read the chest template");
    return path;
}

TOeFrm* EditorOf(QWidget* modal) {
    // Gives null when the modal is some other dialog; the handlers then close that dialog, as the
    // call that opened it would otherwise never return.
    return qobject_cast<TOeFrm*>(modal);
}

QPushButton* Button(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    // A misspelt or renamed button stops the run with its name here, instead of a null pointer
    // being passed on to the click.
    if (!button) qFatal("no button %s", name);
    return button;
}

void Press(QWidget* dialog, const char* name) {
    QTest::mouseClick(Button(dialog, name), Qt::LeftButton);
}

QStringList Keys(const KeyValueGrid& grid) {
    QStringList keys;
    // DataRowCount leaves out the blank row that the grid shows when there is no data, so an array
    // without elements gives an empty list.
    for (int r = 0; r < grid.DataRowCount(); ++r)
        keys.append(grid.Key(r));
    return keys;
}

QStringList Values(const KeyValueGrid& grid) {
    QStringList values;
    for (int r = 0; r < grid.DataRowCount(); ++r)
        values.append(grid.Value(r));
    return values;
}

// Makes row r current in the dialog's grid, with its cell editor open.
bool EnterRow(QWidget* dialog, KeyValueGrid& grid, int r) {
    // The cell editor needs the keyboard focus, which a window gets only when it is active, hence
    // the wait before the row is set. The editor may then appear a little later, so it is polled
    // up to 100 times at 10 ms, about one second, before the result is false.
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog)) return false;
    grid.setFocus();
    grid.SetCurrentRow(r);
    for (int tries = 0; tries < 100 && !grid.CurrentEditor(); ++tries)
        QTest::qWait(10);
    return grid.CurrentEditor() != nullptr;
}

// Presses the "..." button of row r; answer acts on the dialog that the button opens.
bool PressEditButton(QWidget* dialog, KeyValueGrid& grid, int r,
                     std::function<void(QWidget*)> answer) {
    if (!EnterRow(dialog, grid, r)) return false;
    // The "..." button is part of the cell editor and exists only while its row is being edited,
    // which is why EnterRow comes first.
    auto* button = grid.CurrentEditor()->findChild<QToolButton*>();
    if (!button) return false;
    // The handler is set only once the button has been found, so a failed press leaves none
    // waiting for some later dialog. It must be set before the click, which does not return until
    // the opened dialog is closed; true therefore means that the dialog has come and gone.
    WhenModalOpens(std::move(answer));
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Types text into row r in place of what it held.
bool TypeIntoRow(QWidget* dialog, KeyValueGrid& grid, int r, const QString& text) {
    // The text is left in the open cell editor without Return, so the caller decides what takes it
    // in: OK, a move to another row, or Escape, which drops it.
    if (!EnterRow(dialog, grid, r) || !grid.CurrentLineEdit()) return false;
    grid.CurrentLineEdit()->selectAll();
    // The old text is deleted with a key of its own, so that the row ends up blank even when the
    // text to type is empty.
    QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Delete);
    QTest::keyClicks(grid.CurrentLineEdit(), text);
    return true;
}

// What a handler saw in the editor while it was open.
struct Seen {
    // Stays false when the modal was not an object array editor. Tests check it first, because the
    // empty lists and false flags would otherwise look like a real result.
    bool opened = false;
    QStringList keys;
    QStringList values;
    bool addEnabled = false;
    bool clearEnabled = false;
};

// Copies what the grid and buttons show while the editor is open, so that the test can compare it
// after the dialog has closed.
Seen Look(QWidget* modal) {
    Seen seen;
    if (TOeFrm* editor = EditorOf(modal)) {
        seen.opened = true;
        seen.keys = Keys(editor->Grid());
        seen.values = Values(editor->Grid());
        seen.addEnabled = Button(modal, "AddBtn")->isEnabled();
        seen.clearEnabled = Button(modal, "DelBtn")->isEnabled();
    }
    return seen;
}

// Runs the edit of the chest's array as the main grid's button would, answering the
// editor with act, which ends by pressing OK or Cancel.
bool EditArray(EditorSession& session, const std::function<void(TOeFrm&)>& act, int classIndex = 0,
               const std::vector<int>& openAt = {}) {
    // The handler is registered before EditValue runs, since that call blocks in the modal dialog.
    // It captures act by copy; what act itself captured by reference lives in the test, which is
    // still waiting in EditArray.
    WhenModalOpens([act](QWidget* modal) {
        TOeFrm* editor = EditorOf(modal);
        if (!editor) {
            modal->close();
            return;
        }
        act(*editor);
        if (editor->isVisible()) // a handler that stopped early leaves nothing open
            editor->reject();
    });
    // The result is what EditValue returns and stays false if the command is cut short by an
    // error. It is also true after Cancel, so it does not say whether the value changed; tests
    // compare the bytes for that.
    bool result = false;
    // RunCommand turns a failure inside the edit into a message in session.Prompts, where the
    // tests read it, instead of letting it out of this function.
    RunCommand(session.Prompts, [&] {
        result = EditValue(session.Dialogs(), session.Prompts, Doc(session), classIndex,
                           ArrayProperty(session), QString(), openAt);
    });
    return result;
}

} // namespace

// Functions ending in _data supply the rows for the test of the same name, which Qt Test then runs
// once per row. Apart from the caption test and the last one, the tests start with LoadChest, so
// the shared document carries nothing over.
class ObjectArrayEditorTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void DialogShowsItsCaptionAndButtons() {
        EditorSession session;
        QCOMPARE(session.OeFrm()->windowTitle(), QStringLiteral("Edit object array"));
        QStringList captions;
        for (const char* name : {"OKBtn", "AddBtn", "DelBtn", "CancelBtn"})
            captions.append(Button(session.OeFrm(), name)->text());
        QCOMPARE(captions, (QStringList{"OK", "Add", "Clear", "Cancel"}));
        // The default button matters beyond its look: Enter in the blank row of an empty grid
        // presses it, which a later test relies on.
        QVERIFY(Button(session.OeFrm(), "OKBtn")->isDefault());
    }

    // Opening alone writes the class template when there is none. Its first line is the four
    // middle bytes of element 0's header, 11 22 33 44, followed by the property count and three
    // lines for each property: name, type and value in hex.
    void OpeningShowsARowPerElementPropertyAndWritesTheTemplate() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        // A copy of the bytes, taken before the edit, since ArrayProperty() refers to the live
        // property.
        const Bytes before(ArrayProperty(session).Data());
        Seen seen;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            seen = Look(&editor);
            Press(&editor, "CancelBtn");
        }));

        QVERIFY(seen.opened);
        // The number in brackets is the offset of the row's value. From 0x1C to 0x2A is 14: 4
        // bytes of value and the 10 in front of the next one. From 0x2A to 0x54 is 42: Label's 4
        // bytes and the 2-byte trailer, 14 for the empty element 1, then element 2's 8 and 4 bytes
        // and 10 before its first value.
        QCOMPARE(seen.keys, (QStringList{
                                "(0)Count: int[0x1C]",
                                "(0)Label: bCString[0x2A]",
                                "(2)Count: int[0x54]", // the element of no properties has no row
                                "(2)Label: bCString[0x62]",
                                "(2)Inner: " + FromBytes(BagArray) + "[0x70]",
                            }));
        QCOMPARE(seen.values, (QStringList{"5", "Chest", "7", "Label", "Array[1]"}));
        QVERIFY(seen.addEnabled && seen.clearEnabled);
        QCOMPARE(ArrayProperty(session).Data(), before);
        // Cancel leaves the class template that the opening wrote from element 0.
        QCOMPARE(ReadFile(session.DataFolder() / "classes" / SlotTemplateName),
                 Bytes("11223344\r\n2\r\nCount\r\nint\r\n05000000\r\nLabel\r\nbCString\r\n"
                       "00000000\r\n"));
        QVERIFY(!session.OeFrm()->IsEditing());
    }

    // With neither an element nor a template file there is nothing to model a new element on, so
    // Add is off, and Clear has nothing to remove. OK must then leave the five bytes alone and
    // write no template, as there is no element 0 to make one from.
    void ValueWithoutElementsOrTemplateDisablesAddAndClear() {
        EditorSession session;
        LoadChest(session, Hex("01 00 00 00 00"));
        Seen seen;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            seen = Look(&editor);
            Press(&editor, "OKBtn");
        }));
        QVERIFY(seen.opened);
        QVERIFY(seen.keys.isEmpty());
        QVERIFY(!seen.addEnabled && !seen.clearEnabled);
        QCOMPARE(ArrayProperty(session).Data(), Hex("01 00 00 00 00"));
        QVERIFY(std::filesystem::is_empty(session.DataFolder() / "classes"));
    }

    void ExistingTemplateIsReadNotWritten() {
        EditorSession session;
        const auto templatePath = session.DataFolder() / "classes" / SlotTemplateName;
        // A template with one property that the stored elements lack, so that a new element can
        // only have come from this file. The value is stored as hex bytes, lowest first: 2A000000
        // is the int 42.
        const Bytes content = "CAFEF00D\r\n1\r\nFresh\r\nint\r\n2A000000\r\n";
        WriteFile(templatePath, content);
        LoadChest(session, BuildObjectArray(Slots()));
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            Press(&editor, "AddBtn");
            Press(&editor, "OKBtn");
        }));
        QCOMPARE(ReadFile(templatePath), content);
        const DecodedObjectArray decoded =
            DecodeObjectArray(ArrayProperty(session).Data(), Doc(session).StringTable);
        // Three elements were read and one was added, so the new one is at index 3.
        QCOMPARE(decoded.ArrayElements.RowCount(), 4);
        const TProperty& fresh = decoded.ArrayElements.Item(3, 0);
        QCOMPARE(std::string(fresh.Name(Doc(session).StringTable)),
                 std::string("Fresh")); // appended to the string table
        QCOMPARE(fresh.Data(), I32(42));
        // The new element takes the last header read, not the template's ClassId.
        QCOMPARE(decoded.HeadersRead[3].Raw, Hex("05 00 99 AA BB CC 06 00"));
    }

    void ClearAskedThenAddGivesTheHeadersRead() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        // The first press of Clear is answered No and must leave the five rows; the second is
        // answered Yes.
        session.Prompts.ConfirmAnswers = {false, true};
        QStringList keysAfterNo, keysAfterAdd;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            Press(&editor, "DelBtn"); // No
            keysAfterNo = Keys(editor.Grid());
            Press(&editor, "DelBtn"); // Yes
            Press(&editor, "AddBtn");
            Press(&editor, "AddBtn");
            keysAfterAdd = Keys(editor.Grid());
            Press(&editor, "OKBtn");
        }));
        QCOMPARE(session.Prompts.Confirmations, (QStringList{"Are you sure?", "Are you sure?"}));
        QCOMPARE(session.Prompts.ConfirmDefaults, (QList<Answer>{Answer::Yes, Answer::Yes}));
        QCOMPARE(keysAfterNo.size(), 5);
        // Added elements have no place in the stored value yet, so their rows show offset 0x0.
        QCOMPARE(keysAfterAdd, (QStringList{"(0)Count: int[0x0]", "(0)Label: bCString[0x0]",
                                            "(1)Count: int[0x0]", "(1)Label: bCString[0x0]"}));
        // Clear removes the elements but not the headers read with them: the first element added
        // gets the first header again and the second gets the second. Their properties come from
        // the template made from element 0, so the second has two properties although the old
        // element 1 had none.
        ObjectArrayLayout expected;
        expected.elements = {Element(Hex("01 00 11 22 33 44 02 00"), {Count(5), Label(0)}),
                             Element(Hex("03 00 55 66 77 88 04 00"), {Count(5), Label(0)})};
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
    }

    // With no header read there is none to reuse, so one is built: the template's four bytes AA BB
    // CC DD with C9 00 on either side.
    void AddToAnEmptyValueMakesHeadersFromTheTemplate() {
        EditorSession session;
        WriteFile(session.DataFolder() / "classes" / SlotTemplateName,
                  "AABBCCDD\r\n1\r\nCount\r\nint\r\n03000000\r\n");
        LoadChest(session, Hex("01 00 00 00 00"));
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            Press(&editor, "AddBtn");
            Press(&editor, "OKBtn");
        }));
        ObjectArrayLayout expected;
        expected.elements = {Element(Hex("C9 00 AA BB CC DD C9 00"), {Count(3)})};
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
    }

    void AddWithABadTemplateChangesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("plainMessage");
        // A template without a property count is reported as a plain message, the other two as
        // errors; plainMessage says in which list the text is expected.
        QTest::newRow("one line") << QByteArray("AABBCCDD\r\n") << "Unknown class!" << true;
        QTest::newRow("count not a number")
            << QByteArray("AABBCCDD\r\ntwo\r\nA\r\nint\r\n00\r\n")
            << "Bad class template: line 2 ('two') is not a property count" << false;
        // Two properties need 2 + 2 * 3 = 8 lines and there are 5. "NewName" is not among the
        // document's strings, so the check of the string table would show a name added before the
        // refusal.
        QTest::newRow("too few lines")
            << QByteArray("AABBCCDD\r\n2\r\nNewName\r\nint\r\n00\r\n")
            << "Bad class template: 2 properties need 8 lines, the template has 5" << false;
    }

    void AddWithABadTemplateChangesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, plainMessage);
        EditorSession session;
        WriteFile(session.DataFolder() / "classes" / SlotTemplateName, content.toStdString());
        LoadChest(session, BuildObjectArray(Slots()));
        const Bytes before(ArrayProperty(session).Data());
        // A copy of the whole table, because Add appends names the document lacks and a refused
        // Add must not leave any behind.
        const StringList stringsBefore = Doc(session).StringTable;
        int rowsAfter = -1;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            Press(&editor, "AddBtn");
            // Read after the refused Add and before OK: the five rows of the original elements are
            // still there, and OK then writes back the same bytes.
            rowsAfter = editor.Grid().DataRowCount();
            Press(&editor, "OKBtn");
        }));
        QCOMPARE(plainMessage ? session.Prompts.Messages : session.Prompts.Errors,
                 QStringList{message});
        QCOMPARE(rowsAfter, 5);
        QCOMPARE(ArrayProperty(session).Data(), before);
        QCOMPARE(Doc(session).StringTable, stringsBefore);
    }

    void OkCommitsTypedTextsAndKeepsTheSizes_data() {
        QTest::addColumn<int>("classIndex");
        QTest::newRow("class property") << 0;
        // An index of -1 stands for a value that is not edited as part of a class, so no class
        // block or string table offset may move with it.
        QTest::newRow("no class") << -1;
    }

    void OkCommitsTypedTextsAndKeepsTheSizes() {
        QFETCH(int, classIndex);
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        const std::int32_t blockBefore = Doc(session).ClassHeaders[0].BlockSize;
        const std::int32_t offsetBefore = Doc(session).StringTableOffset;
        // Copied as numbers before the edit, since the block size, the offset and the property's
        // size are all expected to change in place.
        const std::int32_t sizeBefore = ArrayProperty(session).Size();
        bool typed = false;
        QVERIFY(EditArray(
            session,
            [&](TOeFrm& editor) {
                // Row 2 is the Count of element 2. "$10" is hexadecimal, so the value expected
                // below is 16.
                typed = TypeIntoRow(&editor, editor.Grid(), 2, "$10");
                Press(&editor, "AddBtn"); // one element of 8 + 4 + 14 + 14 + 2 bytes
                Press(&editor, "OKBtn");
            },
            classIndex));
        QVERIFY(typed);

        ObjectArrayLayout expected = Slots();
        expected.elements[2].properties[0] = Count(16);
        // The added element has the last header read, the template's Count 5 and its Label, index
        // 0 in 4 bytes.
        expected.elements.push_back(
            Element(Hex("05 00 99 AA BB CC 06 00"), {Count(5), Label(ChestName)}));
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
        const std::int32_t growth = 42;
        QCOMPARE(ArrayProperty(session).Size(), sizeBefore + growth);
        // For a class property the 42 new bytes lengthen the class block and push the string table
        // back by the same amount. Without a class only the property itself grows.
        const std::int32_t moved = classIndex >= 0 ? growth : 0;
        QCOMPARE(Doc(session).ClassHeaders[0].BlockSize, blockBefore + moved);
        QCOMPARE(Doc(session).StringTableOffset, offsetBefore + moved);
    }

    // Both rows go through the same refused OK; they differ in whether the bad text is then
    // corrected or the dialog is cancelled.
    void RefusedTextOnOkKeepsTheDialogOpenWithEveryText_data() {
        QTest::addColumn<bool>("correctIt");
        QTest::newRow("corrected, then OK") << true;
        QTest::newRow("then Cancel") << false;
    }
    void RefusedTextOnOkKeepsTheDialogOpenWithEveryText() {
        QFETCH(bool, correctIt);
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        const Bytes before(ArrayProperty(session).Data());
        bool openAfterOk = false;
        QStringList valuesAfterOk;
        int currentAfterOk = -1;
        QStringList errorsWhileOpen;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            // Add first: a click elsewhere would take in the text of the cell left.
            Press(&editor, "AddBtn");
            (void)TypeIntoRow(&editor, editor.Grid(), 0, "12");
            (void)TypeIntoRow(&editor, editor.Grid(), 2, "abc");
            (void)EnterRow(&editor, editor.Grid(), 5); // away from the failing row
            // Row 5 is current at this point, so the error must come from checking the rows on OK
            // and not from leaving a cell.
            Press(&editor, "OKBtn");
            openAfterOk = editor.isVisible();
            valuesAfterOk = Values(editor.Grid());
            currentAfterOk = editor.Grid().CurrentRow();
            // Copied while the dialog is open, to show that the refusal was reported at the first
            // OK and not at a later step.
            errorsWhileOpen = session.Prompts.Errors;
            if (correctIt) {
                (void)TypeIntoRow(&editor, editor.Grid(), 2, "8");
                Press(&editor, "OKBtn");
            } else {
                Press(&editor, "CancelBtn");
            }
        }));
        QVERIFY(openAfterOk);
        QCOMPARE(errorsWhileOpen, QStringList{"'abc' is not a valid integer value"});
        // The valid "12" and the refused "abc" both stay as typed, and rows 5 and 6 belong to the
        // element added before. Nothing typed is lost to the refusal.
        QCOMPARE(valuesAfterOk,
                 (QStringList{"12", "Chest", "abc", "Label", "Array[1]", "5", "Chest"}));
        // The refusal moves the current row from 5 back to 2, the row with the text to correct.
        QCOMPARE(currentAfterOk, 2);
        QVERIFY(!session.OeFrm()->IsEditing());
        if (!correctIt) {
            // Neither the added element nor the accepted "12" may reach the property, which shows
            // that the editor works on its own state until OK succeeds.
            QCOMPARE(ArrayProperty(session).Data(), before); // Cancel discards everything
            return;
        }
        // After the correction one OK brings in all three changes: 12 in element 0, 8 in element 2
        // and the added element.
        ObjectArrayLayout expected = Slots();
        expected.elements[0].properties[0] = Count(12);
        expected.elements[2].properties[0] = Count(8);
        expected.elements.push_back(
            Element(Hex("05 00 99 AA BB CC 06 00"), {Count(5), Label(ChestName)}));
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
    }

    // Enter in a cell takes it in, as in the main grid: a text that does not convert is refused
    // at once, and the dialog stays open either way. With no element left, the blank row has
    // nothing to take in, and Enter presses the default button, OK.
    void EnterTakesACellInAndKeepsTheDialogOpen() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        bool openAfterEnter = false, openAfterRefusal = false;
        Bytes takenIn;
        QStringList errors;
        QString refusedText;
        int refusedRow = -1;
        session.Prompts.ConfirmAnswers.push_back(true); // Clear
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            KeyValueGrid& grid = editor.Grid();
            // Clicks into the cell and replaces its text by selecting it with Ctrl+A and typing
            // over it. Unlike TypeIntoRow it reaches the cell with the mouse, as a user would, and
            // it leaves the Return key to the caller.
            const auto typeIn = [&](int row, const char* text) {
                ClickValueCell(grid, row);
                QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(grid.CurrentLineEdit(), QString::fromLatin1(text));
            };
            typeIn(0, "12");
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return);
            openAfterEnter = editor.isVisible();
            // Read from the editor's own state while the dialog is open: Return has already
            // converted the text to bytes, before OK passes anything to the document.
            takenIn = Bytes(editor.State()->ArrayElements.Item(0, 0).Data());

            typeIn(2, "abc");
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return);
            openAfterRefusal = editor.isVisible();
            errors = session.Prompts.Errors;
            refusedRow = grid.CurrentRow();
            refusedText = grid.CurrentLineEdit() ? grid.CurrentLineEdit()->text() : QString();
            // Puts the old text back in row 2, so that the refused "abc" is no longer pending when
            // Clear is pressed next.
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Escape);

            Press(&editor, "DelBtn");
            ClickValueCell(grid, 0); // the blank row
            // This Return has to close the dialog through OK. Had it not, EditArray would reject
            // the editor, and the cleared value checked below would not be there.
            QTest::keyClick(grid.CurrentLineEdit(), Qt::Key_Return);
        }));
        QVERIFY(openAfterEnter);
        QCOMPARE(HexEncode(takenIn), HexEncode(I32(12)));
        QVERIFY(openAfterRefusal);
        QCOMPARE(errors, QStringList{"'abc' is not a valid integer value"});
        QCOMPARE(refusedRow, 2);
        QCOMPARE(refusedText, QStringLiteral("abc"));
        // Closed with OK by the last Enter: the elements cleared.
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(Hex("01 00000000")));
        QVERIFY(!session.OeFrm()->IsEditing());
    }

    // Escape has two possible meanings here: inside a cell it drops the typed text, and on the
    // dialog it would cancel. With a cell open only the first may happen, so the OK that follows
    // writes the same bytes as before and reports no error.
    void EscapeInACellPutsBackItsTextAndKeepsTheEditorOpen() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        const Bytes before(ArrayProperty(session).Data());
        bool typed = false;
        bool openAfterEscape = false;
        QString valueAfterEscape;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            typed = TypeIntoRow(&editor, editor.Grid(), 2, "abc");
            QTest::keyClick(editor.Grid().CurrentLineEdit(), Qt::Key_Escape);
            openAfterEscape = editor.isVisible();
            valueAfterEscape = editor.Grid().Value(2);
            Press(&editor, "OKBtn");
        }));
        QVERIFY(typed);
        QVERIFY(openAfterEscape);
        QCOMPARE(valueAfterEscape, QStringLiteral("7"));
        QVERIFY(session.Prompts.Errors.isEmpty());
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(before));
    }

    void ValuesNotEditedComeBackByteForByte() {
        EditorSession session;
        // Values whose display text does not encode back to the same bytes.
        ObjectArrayLayout layout;
        // Some lengths do not fit their types, such as an int of 2 bytes, a float of 5 and a bool
        // of 4. Encoding the rows again from their display text would change them, so OK must pass
        // the stored bytes through.
        layout.elements = {Element(Hex("01 00 11 22 33 44 02 00"),
                                   {ElementProperty(CountName, IntType, Hex("07 00")),
                                    ElementProperty(LabelName, FloatType, Hex("00 00 00 80")),
                                    ElementProperty(LabelName, FloatType, Hex("01 00 80 7F")),
                                    ElementProperty(LabelName, FloatType, Hex("00 00 C0 7F 00")),
                                    ElementProperty(CountName, BoolType, Hex("01 00 00 00"))})};
        LoadChest(session, BuildObjectArray(layout));
        const Bytes before(ArrayProperty(session).Data());
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            // typing a row's own text back is no edit
            (void)TypeIntoRow(&editor, editor.Grid(), 1, editor.Grid().Value(1));
            Press(&editor, "OKBtn");
        }));
        QCOMPARE(session.Prompts.Errors, QStringList{});
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(before));

        // A second edit of the same value: changing row 0 must not cause the odd values in the
        // other four rows to be rewritten.
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            (void)TypeIntoRow(&editor, editor.Grid(), 0, "42");
            Press(&editor, "OKBtn");
        }));
        QCOMPARE(session.Prompts.Errors, QStringList{});
        layout.elements[0].properties[0].value = I32(42); // an edited row takes its type's size
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(layout)));
    }

    void EditButtonShowsTheNewTextAtOnceAndOkWritesTheNewLength() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        const std::int32_t sizeBefore = ArrayProperty(session).Size();
        // -2 is a value QComboBox::currentIndex() does not return, as it gives -1 for no
        // selection, so a handler that never ran cannot pass for one that did.
        int preselected = -2;
        QString rowText, keyText;
        bool pressed = false;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            pressed = PressEditButton(&editor, editor.Grid(), 1, [&](QWidget* chooser) {
                auto* box = chooser->findChild<QComboBox*>(QStringLiteral("SeBox"));
                if (!box) {
                    chooser->close();
                    return;
                }
                // Read before the choice is changed, to check that the chooser opens on the string
                // the property already holds.
                preselected = box->currentIndex();
                // The box lists the strings in table order, so the string index serves as the box
                // index.
                box->setCurrentIndex(InnerName);
                Press(chooser, "OKBtn");
            });
            // Read after the chooser has closed and before OK: the row has to show the new text
            // without being entered again.
            rowText = editor.Grid().Value(1);
            keyText = editor.Grid().Key(1);
            Press(&editor, "OKBtn");
        }));
        QVERIFY(pressed);
        QCOMPARE(preselected, static_cast<int>(ChestName));
        QCOMPARE(rowText, QStringLiteral("Inner"));
        QCOMPARE(keyText, QStringLiteral("(0)Label: bCString[0x2A]"));
        ObjectArrayLayout expected = Slots();
        expected.elements[0].properties[1].value = U16(InnerName); // 2 bytes now
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
        // The reference shrank from 4 bytes to 2, and the array value as a whole with it.
        QCOMPARE(ArrayProperty(session).Size(), sizeBefore - 2);
    }

    void NestedArrayOpensAnIndependentEditor() {
        EditorSession session;
        LoadChest(session, BuildObjectArray(Slots()));
        bool nestedIsAnotherEditor = false;
        Seen nested;
        QStringList nestedKeysAfterAdd, outerKeysAfter, outerValuesAfter;
        StringList outerLinesBefore, outerLinesAfter;
        int outerElementsAfter = -1;
        QVERIFY(EditArray(session, [&](TOeFrm& editor) {
            // The outer editor's template lines are kept for a comparison, because the nested
            // editor loads the lines of another class and must not replace these.
            outerLinesBefore = editor.State()->TemplateLines;
            (void)PressEditButton(&editor, editor.Grid(), 4, [&](QWidget* modal) {
                TOeFrm* inner = EditorOf(modal);
                if (!inner) {
                    modal->close();
                    return;
                }
                // The nested editor has to be a form of its own; if the outer one were reused, its
                // rows and state would be overwritten while it is still open.
                nestedIsAnotherEditor = inner != &editor && inner != session.OeFrm();
                nested = Look(modal);
                Press(modal, "AddBtn");
                nestedKeysAfterAdd = Keys(inner->Grid());
                Press(modal, "OKBtn");
            });
            outerKeysAfter = Keys(editor.Grid());
            outerValuesAfter = Values(editor.Grid());
            outerLinesAfter = editor.State()->TemplateLines;
            outerElementsAfter = editor.State()->ArrayElements.RowCount();
            Press(&editor, "OKBtn");
        }));
        QVERIFY(nestedIsAnotherEditor);
        // The nested offset is 0x1C again, as offsets count from the start of the nested value and
        // not from that of the outer array.
        QCOMPARE(nested.keys, QStringList{"(0)Count: int[0x1C]"});
        QCOMPARE(nestedKeysAfterAdd, (QStringList{"(0)Count: int[0x1C]", "(1)Count: int[0x0]"}));
        QCOMPARE(outerKeysAfter.size(), 5);
        // The outer row goes from Array[1] to Array[2] as soon as the nested editor closes with
        // OK; the outer OK then writes it to the document.
        QCOMPARE(outerValuesAfter, (QStringList{"5", "Chest", "7", "Label", "Array[2]"}));
        QCOMPARE(outerLinesAfter, outerLinesBefore);
        QCOMPARE(outerElementsAfter, 3);
        // Opening the nested array writes a template for its own class, just as opening the outer
        // one does for gC.Slot.
        QVERIFY(std::filesystem::exists(session.DataFolder() / "classes" / "_ gCBag.txt"));

        ObjectArrayLayout expected = Slots();
        expected.elements[2].properties[2].value = BuildObjectArray(Bag(2));
        QCOMPARE(HexEncode(ArrayProperty(session).Data()), HexEncode(BuildObjectArray(expected)));
    }

    // Going to a find result: the editor opens on the row asked for, and with a longer path
    // the array on that row opens in turn on its own row, as its "..." button opens it.
    void OpensOnTheRowAskedForAndTheArrayOnItInTurn() {
        // openAt holds one row number per level: {4, 0} opens the outer editor on row 4 and the
        // array there on its row 0.
        struct Case {
            std::vector<int> openAt;
            int outerRow;
            int nestedRow; // -1: no nested editor opens
        };
        const Case cases[] = {
            {{3}, 3, -1},
            {{4, 0}, 4, 0},
            {{99}, 0, -1}, // past the rows: the first one
            {{}, 0, -1},
        };
        for (const Case& c : cases) {
            // A new session for each case, so that an editor or row left from the case before
            // cannot influence the result.
            EditorSession session;
            LoadChest(session, BuildObjectArray(Slots()));
            int outerRow = -1, nestedRow = -1;
            bool nestedDone = false;
            QString outerKey;
            QVERIFY(EditArray(
                session,
                [&](TOeFrm& editor) {
                    outerRow = editor.Grid().CurrentRow();
                    outerKey = editor.Grid().Key(outerRow);
                    // Returning without pressing a button is fine here, since EditArray rejects an
                    // editor that is still visible.
                    if (c.nestedRow < 0) return;
                    // The nested editor opens by itself after the outer one is shown, so its
                    // handler is set first and events are then processed until it has run, for at
                    // most 5 seconds.
                    WhenModalOpens([&](QWidget* modal) {
                        if (TOeFrm* inner = EditorOf(modal)) nestedRow = inner->Grid().CurrentRow();
                        nestedDone = true;
                        modal->close();
                    });
                    QVERIFY(QTest::qWaitFor([&] { return nestedDone; }, 5000));
                },
                0, c.openAt));
            QCOMPARE(outerRow, c.outerRow);
            QCOMPARE(nestedRow, c.nestedRow);
            // Row 4 has to be the Inner property of element 2, the one row of the sample that
            // holds an array.
            if (c.outerRow == 4)
                QVERIFY2(outerKey.startsWith(QStringLiteral("(2)Inner: ")), qPrintable(outerKey));
        }
    }

    void RefusalsBeforeTheDialogShows_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("blockClasses");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("damaged"); // said with the warning icon
        // The bytes contain zeros, so the rows below are made with fromStdString, which keeps the
        // full length; a plain C string would end at the first zero.
        const Bytes good = BuildObjectArray(Slots());
        // One byte short, so the 2-byte trailer of the last element no longer fits. The message
        // counts elements from 1: its element 3 is the one the grid rows label (2).
        QTest::newRow("cut value")
            << QByteArray::fromStdString(good.substr(0, good.size() - 1)) << false
            << "Damaged object array: element 3, the trailer runs past the end of the value"
            << true;
        // The count bytes 00 00 00 80, lowest first, make 2147483648, one more than a signed
        // 32-bit number can hold.
        QTest::newRow("count of 2^31") << QByteArray::fromStdString(Hex("01 00 00 00 80")) << false
                                       << "Damaged object array: the element count 2147483648 "
                                          "is too large"
                                       << true;
        // The expected message is left empty because its wording depends on the system; the test
        // only looks for the path part "classes" in it.
        QTest::newRow("class template not writable")
            << QByteArray::fromStdString(good) << true << "" << false;
    }

    void RefusalsBeforeTheDialogShows() {
        QFETCH(QByteArray, value);
        QFETCH(bool, blockClasses);
        QFETCH(QString, message);
        QFETCH(bool, damaged);
        EditorSession session;
        if (blockClasses) {
            // An ordinary file takes the place of the classes folder, so no template can be
            // created below it and the write that goes with opening fails.
            std::filesystem::remove_all(session.DataFolder() / "classes");
            WriteFile(session.DataFolder() / "classes", "a file in the way");
        }
        LoadChest(session, value.toStdString());
        const Bytes before(ArrayProperty(session).Data());
        const std::int32_t offsetBefore = Doc(session).StringTableOffset;
        // The edit has to be refused before any dialog appears, so the check is that no modal
        // opens while the command runs.
        QVERIFY(!OpensModal([&] {
            RunCommand(session.Prompts, [&] {
                (void)EditValue(session.Dialogs(), session.Prompts, Doc(session), 0,
                                ArrayProperty(session));
            });
        }));
        // Damaged data is reported as a warning and in no other list; the failed write arrives as
        // a single error.
        if (damaged) {
            QCOMPARE(session.Prompts.Warnings, QStringList{message});
            QVERIFY(session.Prompts.Messages.isEmpty());
            QVERIFY(session.Prompts.Errors.isEmpty());
        } else {
            QCOMPARE(session.Prompts.Errors.size(), 1);
            QVERIFY2(session.Prompts.Errors[0].contains("classes"),
                     qPrintable(session.Prompts.Errors[0]));
        }
        // A refused opening must leave the value and the string table offset alone, and the shared
        // editor form must not be left in its editing state.
        QCOMPARE(ArrayProperty(session).Data(), before);
        QCOMPARE(Doc(session).StringTableOffset, offsetBefore);
        QVERIFY(!session.OeFrm()->IsEditing());
    }

    void EditedArrayIsSavedAndShownAfterReopening() {
        EditorSession session;
        const auto path =
            session.WriteTemplate("chest.tple", ChestTemplate(BuildObjectArray(Slots())));
        // This test goes through the main window and its own document, not through Doc(), so the
        // sample is written to disk and opened with the Open action.
        TMainFrm& window = session.Window();
        // The answer has to be queued before Open1 is triggered, as the action asks for the file
        // while it runs.
        session.Prompts.OpenAnswers.push_back(FromPath(path));
        window.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SelectClassRow(window.ClassList(), 0);
        // The grid may fill only after events have run, so the check polls until the two
        // properties of Chest, Lock and Items, are there.
        QTRY_COMPARE(window.Grid().DataRowCount(), 2);

        bool typed = false;
        // Row 1 of the main grid is "Items"; its "..." button opens the editor on the array.
        QVERIFY(PressEditButton(&window, window.Grid(), 1, [&](QWidget* modal) {
            TOeFrm* editor = EditorOf(modal);
            if (!editor) {
                modal->close();
                return;
            }
            Press(modal, "AddBtn");
            // The sample fills rows 0 to 4, so row 5 is the first property, Count, of the element
            // just added.
            typed = TypeIntoRow(modal, editor->Grid(), 5, "-4");
            Press(modal, "OKBtn");
        }));
        QVERIFY(typed);
        // The main grid shows the new element count as soon as the editor has closed, and the
        // edited row stays current.
        QCOMPARE(window.Grid().Value(1), QStringLiteral("Array[4]"));
        QCOMPARE(window.Grid().CurrentRow(), 1);
        window.findChild<QAction*>(QStringLiteral("Save1"))->trigger();
        QVERIFY(session.Prompts.Errors.isEmpty());
        window.hide();

        // Read into a new document, so the checks below see what the file contains and not what
        // the window still holds in memory.
        TemplateDocument reread;
        QCOMPARE(ReadTemplate(reread, path.string()).Outcome, ReadOutcome::Completed);
        const DecodedObjectArray decoded =
            DecodeObjectArray(reread.ClassProperties.Item(0, 1).Data(), reread.StringTable);
        QCOMPARE(decoded.ArrayElements.RowCount(), 4);
        QCOMPARE(decoded.ArrayElements.Item(3, 0).Data(), I32(-4));
        // "Lock" lies before the array in the class and must still be 9 although the array after
        // it has grown.
        QCOMPARE(reread.ClassProperties.Item(0, 0).Data(), I32(9));
    }
};

// Runs the private slots above in the order in which they are declared, under one QApplication.
QTEST_MAIN(ObjectArrayEditorTest)
#include "object_array_editor_test.moc"

// The editing behind the grid's "..." button: the choose-string and entity GUID dialogs
// driven as a user would, the messages of the types without an editor, and the size
// bookkeeping of what they write.

#include "window_test_support.h"

#include "document/codecs.h"
#include "document/template_file.h"
#include "ui/UMain.h"
#include "ui/key_value_grid.h"
#include "ui/qt_text.h"
#include "ui/value_editors.h"

#include <QAction>
#include <QCheckBox>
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

// Sixteen GUID bytes and a four-byte number, with the text they must give. The first three groups
// read their bytes backwards (00 01 02 03 gives 03020100, 04 05 gives 0504), the rest stay in
// stored order (08 09 gives 0809), and the number 2A 00 00 00 is written after the colon in hex
// without leading zeros.
const Bytes Guid = Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 2A 00 00 00");
const QString GuidText = QStringLiteral("{03020100-0504-0706-0809-0A0B0C0D0E0F}:2A");

PropertyLayout Property(std::string name, std::string type, Bytes value) {
    PropertyLayout property;
    property.name = std::move(name);
    property.type = std::move(type);
    property.value = std::move(value);
    return property;
}

ClassLayout Class(std::string name, std::vector<PropertyLayout> properties) {
    ClassLayout layout;
    layout.name = std::move(name);
    layout.properties = std::move(properties);
    return layout;
}

// Eight plain strings first, so that string 7 exists; class 2 holds the values edited
// with bookkeeping, class 0 the rows of the main-window test.
TemplateLayout Sample(const Bytes& editedValue = U16(3) + U16(0),
                      const std::string& editedType = "eCLocString") {
    TemplateLayout layout;
    // A string's index is its place here, counted from 0: the default edited value U16(3) means
    // "Delta", and the Tag of class 0, U16(1), means "Beta".
    layout.strings = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta"};
    layout.classes = {
        Class("Hero", {Property("Count", "int", I32(5)), Property("Tag", "bCString", U16(1))}),
        Class("Other", {Property("N", "int", I32(1))}),
        Class("Third", {Property("Edited", editedType, editedValue)}),
    };
    return layout;
}

// The document the value editors act on: the test's own, read from the sample (the window's
// changes only through its editing session).
TemplateDocument& Doc(const EditorSession&) {
    // One document serves every session, whichever is passed in. A test therefore calls Load
    // before it uses Doc or Edited; without that it would look at what the test before it left
    // behind.
    static TemplateDocument doc;
    return doc;
}
// Item takes the class first and the property second, so this is the single property of "Third".
// It is looked up anew on each call, so no reference is kept across an edit.
TProperty& Edited(const EditorSession& session) {
    return Doc(session).ClassProperties.Item(2, 0);
}

// Ends the whole run when the sample cannot be read: QVERIFY leaves its function with a plain
// return, which a helper returning a path cannot use, and no later check would mean anything.
std::filesystem::path Load(EditorSession& session, const TemplateLayout& layout) {
    const auto path = session.WriteTemplate("sample.tple", layout);
    if (ReadTemplate(Doc(session), path.string()).Outcome != ReadOutcome::Completed)
        qFatal("could not read the sample");
    return path;
}

template <typename T> T* Child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Closes the dialog when the button is missing. The dialog's event loop then ends and the test
// goes on to fail in a comparison instead of waiting for ever.
void Press(QWidget* dialog, const char* name) {
    if (auto* button = Child<QPushButton>(dialog, name))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        dialog->close();
}

// The size fields a replacement may move.
struct Sizes {
    // Block 0 belongs to a class no value test edits, so it shows whether a change reached the
    // wrong class. Block 2 and the string table's offset lie around and behind the edited value.
    std::int32_t size, block0, block2, stringTableOffset;
};
Sizes SizesNow(const EditorSession& session) {
    return {Edited(session).Size(), Doc(session).ClassHeaders[0].BlockSize,
            Doc(session).ClassHeaders[2].BlockSize, Doc(session).StringTableOffset};
}

// The edited value's size moved by delta; class 2 and the string section followed it when
// the edit named class 2.
void CheckSizesMoved(const EditorSession& session, const Sizes& before, std::int32_t delta,
                     int classIndex) {
    // A classIndex of 2 stands for a property of class 2, -1 for one of an element, where only the
    // value's own size may move. With delta -2 and class 2, the value goes from 4 to 2 bytes, and
    // block 2 and the string section's offset each drop by 2. QCOMPARE leaves only this helper on
    // failure, but the failure still counts for the calling test.
    const Sizes after = SizesNow(session);
    const std::int32_t followed = classIndex == 2 ? delta : 0;
    QCOMPARE(after.size, before.size + delta);
    QCOMPARE(after.block0, before.block0);
    QCOMPARE(after.block2, before.block2 + followed);
    QCOMPARE(after.stringTableOffset, before.stringTableOffset + followed);
}

} // namespace

// The tests that call EditValue load the sample, note the sizes where they matter, queue what the
// user does in the dialog, and then compare the result, the bytes and the sizes. A slot ending in
// _data fills the table for the slot of the same name, which runs once per row.
class ValueEditorsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, so a dialog left open is reported
    // against the row that left it.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void TypesWithoutAnEditorAnswerWithAMessage_data() {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("message");
        // Rows with this text are types EditValue has no editor for. An object array is told apart
        // by its content and gets messages of its own.
        const QString notAvailable = QString::fromLatin1(NotAvailableMessage);
        QTest::newRow("vector") << "bCVector" << QByteArray(12, '\0') << notAvailable;
        // The length is given because the value holds zero bytes; without it QByteArray would stop
        // at the first one.
        QTest::newRow("script proxy")
            << "eCScriptProxyScript" << QByteArray("\1\0\1\5\0", 5) << notAvailable;
        // This row and the capitals below show that type names are compared with letter case:
        // "bCString" has an editor, "bcstring" has none.
        QTest::newRow("string type in lower case")
            << "bcstring" << QByteArray("\1\0", 2) << notAvailable;
        QTest::newRow("entity type in capitals")
            << "ECENTITYPROXY" << QByteArray(23, '\1') << notAvailable;
        QTest::newRow("int") << "int" << QByteArray(4, '\0') << notAvailable;
        QTest::newRow("no type name") << "" << QByteArray() << notAvailable;
        QTest::newRow("empty object array")
            << "bTObjArray<class gCFoo>" << QByteArray() << "Property is empty (this is strange)!";
        // Not empty, but its first byte is 0, which gives the second message instead of the first.
        QTest::newRow("inactive object array")
            << "bTObjArray<class gCFoo>" << QByteArray("\0\1\0\0\0", 5)
            << "Property is not active!";
    }

    void TypesWithoutAnEditorAnswerWithAMessage() {
        QFETCH(QString, typeName);
        QFETCH(QByteArray, value);
        QFETCH(QString, message);
        EditorSession session;
        Load(session, Sample(value.toStdString(), ToBytes(typeName)));
        const Sizes before = SizesNow(session);
        // Starts as true so that the false checked below must come from EditValue.
        bool result = true;
        // A dialog that opened by mistake would block EditValue; OpensModal closes it, and the
        // test fails instead of hanging.
        QVERIFY(!OpensModal([&] {
            result =
                EditValue(session.Dialogs(), session.Prompts, Doc(session), 2, Edited(session));
        }));
        QVERIFY(!result);
        // Compared as a whole list: exactly one message, with no second one after it.
        QCOMPARE(session.Prompts.Messages, QStringList{message});
        QCOMPARE(Edited(session).Data(), value.toStdString());
        CheckSizesMoved(session, before, 0, 2);
    }

    // An entity value needs two leading bytes and the Active byte before the dialog can show
    // anything. With only two bytes, EditValue returns false without a dialog and, unlike the
    // types without an editor, without a message.
    void EntityValueShorterThanThreeBytesShowsNothing() {
        EditorSession session;
        Load(session, Sample(Hex("01 00"), "eCEntityProxy"));
        bool result = true;
        QVERIFY(!OpensModal([&] {
            result =
                EditValue(session.Dialogs(), session.Prompts, Doc(session), 2, Edited(session));
        }));
        QVERIFY(!result);
        QVERIFY(session.Prompts.Messages.isEmpty());
        QCOMPARE(Edited(session).Data(), Hex("01 00"));
    }

    void ChooseStringOpensWithTheValuesString_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("selected");
        // The first two bytes are the index, low byte first, and anything after them is ignored:
        // 00 00 07 07 selects string 0. FF 00 is 255, past the end of the table, and a value under
        // two bytes has no index; both leave the box at -1, Qt's mark for no selection.
        QTest::newRow("index 2") << QByteArray("\2\0", 2) << 2;
        QTest::newRow("index 0 of a 4-byte value") << QByteArray("\0\0\7\7", 4) << 0;
        QTest::newRow("index past the table") << QByteArray("\xFF\0", 2) << -1;
        QTest::newRow("one byte") << QByteArray("\2", 1) << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void ChooseStringOpensWithTheValuesString() {
        QFETCH(QByteArray, value);
        QFETCH(int, selected);
        EditorSession session;
        Load(session, Sample(value.toStdString(), "gCBookLocString"));
        const Sizes before = SizesNow(session);
        // Neither a row nor Qt's -1, so a chooser without its box cannot pass for one with nothing
        // selected.
        int shownSelection = -2;
        QStringList shownEntries;
        // Queued before EditValue is called, because that call does not return until the dialog
        // has closed.
        WhenModalOpens([&](QWidget* modal) {
            if (auto* box = Child<QComboBox>(modal, "SeBox")) {
                shownSelection = box->currentIndex();
                for (int i = 0; i < box->count(); ++i)
                    shownEntries.append(box->itemText(i));
            }
            Press(modal, "CancelBtn");
        });
        QVERIFY(EditValue(session.Dialogs(), session.Prompts, Doc(session), 2,
                          Edited(session))); // Cancel asks for a refresh too
        QCOMPARE(shownSelection, selected);
        // The box lists the whole table in its order, so a row number in the box is also the
        // string's index.
        QCOMPARE(shownEntries.size(), static_cast<int>(Doc(session).StringTable.size()));
        QCOMPARE(shownEntries.front(), QStringLiteral("Alpha"));
        QCOMPARE(Edited(session).Data(), value.toStdString());
        CheckSizesMoved(session, before, 0, 2);
    }

    // The second row passes -1 as the class, as for a property inside an element: the value
    // changes in the same way, but no block size or string offset may follow.
    void ChosenStringReplacesTheValue_data() {
        QTest::addColumn<int>("classIndex");
        QTest::newRow("class property") << 2;
        QTest::newRow("element property") << -1;
    }

    void ChosenStringReplacesTheValue() {
        QFETCH(int, classIndex);
        EditorSession session;
        Load(session, Sample()); // "eCLocString" stored with 4 bytes
        const Sizes before = SizesNow(session);
        WhenModalOpens([](QWidget* modal) {
            if (auto* box = Child<QComboBox>(modal, "SeBox")) box->setCurrentIndex(7);
            Press(modal, "OKBtn");
        });
        QVERIFY(EditValue(session.Dialogs(), session.Prompts, Doc(session), classIndex,
                          Edited(session)));
        // The new value is just the two-byte index. The two extra bytes of the old one are gone,
        // hence the delta of -2.
        QCOMPARE(Edited(session).Data(), Hex("07 00"));
        CheckSizesMoved(session, before, -2, classIndex);
    }

    void OkWithoutASelectionLeavesTheValue() {
        EditorSession session;
        Load(session, Sample(Hex("05 01"), "bCString")); // index 261: no such string
        const Sizes before = SizesNow(session);
        WhenModalOpens([](QWidget* modal) { Press(modal, "OKBtn"); });
        // The result is true although nothing was written: it tells the caller to refresh, not
        // that the value changed.
        QVERIFY(EditValue(session.Dialogs(), session.Prompts, Doc(session), 2, Edited(session)));
        QCOMPARE(Edited(session).Data(), Hex("05 01"));
        CheckSizesMoved(session, before, 0, 2);
    }

    void StringAddedInTheChooserCanBeChosen() {
        EditorSession session;
        Load(session, Sample(U16(1), "bCString"));
        const std::size_t count = Doc(session).StringTable.size();
        WhenModalOpens([](QWidget* chooser) {
            // "Edit strings...", "Add", select the new entry, OK; then OK in the chooser.
            WhenModalOpens([](QWidget* editor) {
                Press(editor, "AddBtn");
                if (auto* list = Child<QListWidget>(editor, "StList"))
                    list->setCurrentRow(list->count() - 1);
                Press(editor, "OKBtn");
            });
            Press(chooser, "SeBtn");
            Press(chooser, "OKBtn");
        });
        QVERIFY(EditValue(session.Dialogs(), session.Prompts, Doc(session), 2, Edited(session)));
        // The new string goes to the end of the table, so the old count is its index. The test
        // never touches the chooser's own box, so the value also shows that the chooser moved to
        // the new entry by itself.
        QCOMPARE(Doc(session).StringTable.size(), count + 1);
        QCOMPARE(Doc(session).StringTable.back(), std::string("(new string)"));
        QCOMPARE(Edited(session).Data(), U16(static_cast<std::uint16_t>(count)));
    }

    // A value is two bytes that stay as they are (12 34), the Active byte, and for an active one
    // the 20 bytes of the reference: 23 bytes in all. An inactive value is written as the first
    // three bytes alone.
    void EntityDialog_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<bool>("shownActive");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("expected");
        const auto bytes = [](const Bytes& b) { return QByteArray::fromStdString(b); };
        const Bytes active = Hex("12 34 01") + Guid;
        QTest::newRow("cancel") << bytes(active) << GuidText << true << "cancel" << bytes(active);
        // OK writes the value anew even when nothing was edited, so the stray FF at the end goes
        // and 24 bytes become 23. Cancel would have kept it.
        QTest::newRow("ok unchanged")
            << bytes(active + Hex("FF")) << GuidText << true << "ok" << bytes(active);
        // An empty text outweighs the tick: the Active byte becomes 0 and the reference is
        // dropped, 23 bytes down to 3.
        QTest::newRow("text emptied, Active still ticked")
            << bytes(active) << GuidText << true << "empty" << bytes(Hex("12 34 00"));
        QTest::newRow("unticked") << bytes(active) << GuidText << true << "untick"
                                  << bytes(Hex("12 34 00"));
        // The byte 99 after an inactive flag is neither shown nor kept. Ticking and typing turn
        // these 4 bytes into 23, so the sizes grow by 19.
        QTest::newRow("inactive, ticked and typed")
            << bytes(Hex("12 34 00 99")) << "" << false << "tick" << bytes(active);
        // Five reference bytes are there and fifteen are missing. They show as zeros, and OK
        // stores those zeros, so 8 bytes become 23.
        QTest::newRow("short reference, missing bytes as zero")
            << bytes(Hex("12 34 01 01 02 03 04 05")) << "{04030201-0005-0000-0000-000000000000}:0"
            << true << "ok" << bytes(Hex("12 34 01 01 02 03 04 05") + Bytes(15, '\0'));
    }

    void EntityDialog() {
        QFETCH(QByteArray, value);
        QFETCH(QString, shownText);
        QFETCH(bool, shownActive);
        QFETCH(QString, action);
        QFETCH(QByteArray, expected);
        EditorSession session;
        Load(session, Sample(value.toStdString(), "eCTemplateEntityProxy"));
        const Sizes before = SizesNow(session);
        QString text;
        // Both start opposite to what is expected, so a dialog that was never read fails the
        // comparisons below.
        bool ticked = !shownActive, enabled = !shownActive;
        QString textWhenUnticked;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = Child<QCheckBox>(modal, "ActBox");
            auto* edit = Child<QLineEdit>(modal, "GUIDEd");
            if (!box || !edit) {
                modal->close();
                return;
            }
            text = edit->text();
            ticked = box->isChecked();
            enabled = edit->isEnabled();
            if (action == "cancel") {
                Press(modal, "CancelBtn");
                return;
            }
            if (action == "empty") edit->clear();
            if (action == "untick") {
                QTest::mouseClick(box, Qt::LeftButton);
                // The word "enabled" can never equal the GUID text, so this one string checks both
                // that the field was disabled and that it kept its text.
                textWhenUnticked = edit->isEnabled() ? "enabled" : edit->text();
            }
            if (action == "tick") {
                // The tick comes first because it enables the field, and a disabled field takes no
                // typing.
                QTest::mouseClick(box, Qt::LeftButton);
                QTest::keyClicks(edit, GuidText);
            }
            Press(modal, "OKBtn");
        });
        QVERIFY(EditValue(session.Dialogs(), session.Prompts, Doc(session), 2, Edited(session)));
        QCOMPARE(text, shownText);
        QCOMPARE(ticked, shownActive);
        QCOMPARE(enabled, shownActive);
        if (action == "untick") QCOMPARE(textWhenUnticked, GuidText); // disabled, text kept
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(HexEncode(Edited(session).Data()), HexEncode(expected.toStdString()));
        CheckSizesMoved(session, before, static_cast<std::int32_t>(expected.size() - value.size()),
                        2);
    }

    // Goes through the window instead of calling EditValue: opens the file, edits two rows of
    // class 0, saves, and reads the file back.
    void MainGridEditButtonShowsTheNewValueAndSavesIt() {
        EditorSession session;
        const auto path = session.WriteTemplate("sample.tple", Sample());
        TMainFrm& window = session.Window();
        // The answer must be in the queue before the action runs, or the open question would count
        // as unexpected and be cancelled.
        session.Prompts.OpenAnswers.push_back(FromPath(path));
        window.findChild<QAction*>(QStringLiteral("Open1"))->trigger();
        window.show();
        window.activateWindow();
        // Typing needs the keyboard focus, which a window has only once it is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SelectClassRow(window.ClassList(), 0);
        KeyValueGrid& grid = window.Grid();
        QTRY_COMPARE(grid.DataRowCount(), 2);

        // A number typed in another row is committed on the way.
        grid.setFocus();
        grid.SetCurrentRow(0);
        QTRY_VERIFY(grid.CurrentLineEdit() != nullptr);
        // Selects the old 5, so that the typing replaces it instead of adding to it.
        grid.CurrentLineEdit()->selectAll();
        QTest::keyClicks(grid.CurrentLineEdit(), "12");

        // No Enter was pressed: leaving row 0 is what commits the 12, before the dialog changes
        // row 1.
        grid.SetCurrentRow(1);
        QTRY_VERIFY(grid.CurrentEditor() != nullptr);
        auto* button = grid.CurrentEditor()->findChild<QToolButton*>();
        QVERIFY(button);
        WhenModalOpens([](QWidget* modal) {
            if (auto* box = Child<QComboBox>(modal, "SeBox")) box->setCurrentIndex(3);
            Press(modal, "OKBtn");
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // The grid shows the string, not its index: row 1 held index 1, "Beta", and now holds 3,
        // "Delta". The checks after it make sure that the refresh kept the number from row 0 and
        // the current row.
        QCOMPARE(grid.Value(1), QStringLiteral("Delta"));
        QCOMPARE(grid.Value(0), QStringLiteral("12"));
        QCOMPARE(grid.CurrentRow(), 1);
        window.findChild<QAction*>(QStringLiteral("Save1"))->trigger();
        QVERIFY(session.Prompts.Errors.isEmpty());
        window.hide();

        // A separate document, read from the saved file, so that these checks cannot be met by
        // values that exist only in memory.
        TemplateDocument reread;
        QCOMPARE(ReadTemplate(reread, path.string()).Outcome, ReadOutcome::Completed);
        QCOMPARE(reread.ClassProperties.Item(0, 1).Data(), U16(3));
        QCOMPARE(reread.ClassProperties.Item(0, 0).Data(), I32(12));
    }
};

QTEST_MAIN(ValueEditorsTest)
#include "value_editors_test.moc"

// The five small dialogs: their layout and their own handlers, driven as a user would; and
// the message boxes the editor asks its questions in.

#include "window_test_support.h"

#include "ui/UHex.h"
#include "ui/UMain.h"
#include "ui/Uetpe.h"
#include "ui/Urse.h"
#include "ui/Use.h"
#include "ui/Uste.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QtTest>

#include <algorithm>

using namespace brenvik;
using namespace brenvik::ui;
using namespace brenvik::ui::testing;

namespace {

// Looks only at the main window's direct children, so a dialog nested deeper is not found. The
// result is null when no direct child QDialog has that name.
QDialog* DialogNamed(const EditorSession& session, const QString& name) {
    return session.Window().findChild<QDialog*>(name, Qt::FindDirectChildrenOnly);
}

// A missing control ends the whole test run through qFatal: QVERIFY returns without a value, so it
// cannot be used in a function that returns a pointer. Callers can therefore use the result
// without checking it. The search goes through all levels below parent, not just its direct
// children.
template <typename T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no control %s", name);
    return child;
}

// The press and release are sent straight to the button, so the tests also use this on dialogs
// that were never shown. When the click opens a modal dialog, it returns only after that dialog
// has closed; a handler for it has to be registered beforehand.
void Click(QWidget* parent, const char* button) {
    QTest::mouseClick(Child<QPushButton>(parent, button), Qt::LeftButton);
}

// The names of the dialog's controls in the order Tab visits them, starting at the first.
QStringList TabOrder(QDialog* dialog, const QStringList& names) {
    // The walk takes exactly as many steps as there are names and does not check that all of them
    // turn up. If the third of A, B, C were missing, the result would be A, B, A, and the caller's
    // comparison with the expected order would fail.
    QStringList order;
    // The first name must exist in the dialog, because the walk starts from it and this pointer is
    // not checked.
    QWidget* widget = dialog->findChild<QWidget*>(names.first());
    for (int i = 0; i < names.size(); ++i) {
        order.append(widget->objectName());
        // The focus chain also runs through widgets that Tab does not stop at, such as labels and
        // the inner parts of lists and spin boxes, so those not in names are skipped. The chain is
        // a ring: the inner loop ends at the latest when it comes back to the widget it started
        // from.
        do
            widget = widget->nextInFocusChain();
        while (!names.contains(widget->objectName()));
    }
    return order;
}

QStringList ListTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without the ending. The tests share no state: each builds its own EditorSession
// or DialogPrompts. Where a call blocks in a modal dialog, the handler that answers it is
// registered first, copies what it sees into locals, and the checks follow once the call has
// returned.
class SmallDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and after each row of a table. By then the
    // test's local session is gone, so a window still visible here was left behind and fails that
    // test rather than disturbing the next one.
    void cleanup() { QVERIFY(VisibleTopLevels().isEmpty()); }

    void DialogsHaveTheirLayout_data() {
        // The values streamed into a row must follow the order and types of these columns, and
        // QFETCH repeats the names and types once more. A mismatch shows only at run time, so a
        // new column has to be added in all three places.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QStringList>("tabOrder");
        QTest::newRow("choose string") << "SeFrm"
                                       << "Choose string" << QSize(273, 65) << false << "OKBtn"
                                       << QStringList{"SeBox", "OKBtn", "CancelBtn", "SeBtn"};
        QTest::newRow("string table")
            << "SteFrm"
            << "SteFrm" << QSize(249, 409) << true << "ChangeBtn"
            << QStringList{"StList", "AddBtn", "StEd", "ChangeBtn", "DelBtn", "OKBtn", "CancelBtn"};
        QTest::newRow("entity GUID") << "EtpeFrm"
                                     << "Entity GUID" << QSize(313, 97) << false << "OKBtn"
                                     << QStringList{"GUIDEd", "ActBox", "OKBtn", "CancelBtn"};
        QTest::newRow("hex data") << "HexFrm"
                                  << "Hex Data" << QSize(329, 139) << true << "OKBtn"
                                  << QStringList{"HexEd", "OKBtn", "CancelBtn"};
        QTest::newRow("skill requirement") << "RseFrm"
                                           << "RseFrm" << QSize(249, 97) << false << "OKBtn"
                                           << QStringList{"ReqEd", "SkEd", "OKBtn", "CancelBtn"};
    }
    // The dialogs exist, hidden, as soon as the session does, so their layout can be measured
    // without opening them.
    void DialogsHaveTheirLayout() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(bool, resizable);
        QFETCH(QString, defaultButton);
        QFETCH(QStringList, tabOrder);
        EditorSession session;
        QDialog* dialog = DialogNamed(session, name);
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), caption);
        // a dialog grows only where a caption or a whole GUID reference needs more room
        QCOMPARE(dialog->height(), clientSize.height());
        // SeFrm and EtpeFrm may be wider than the table says, the other three may not: EtpeFrm
        // passes at 313 or more, HexFrm only at 329. Heights are exact for all five.
        QVERIFY(dialog->width() >= clientSize.width());
        if (name != "SeFrm" && name != "EtpeFrm") QCOMPARE(dialog->width(), clientSize.width());
        // A dialog of fixed size has equal minimum and maximum sizes. Comparing that equality with
        // !resizable checks both kinds in one line: a fixed dialog that can grow fails, and so
        // does a resizable one that cannot.
        QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), !resizable);
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        // The byte array from toLatin1() lives until the end of this statement, long enough for
        // Child to read the name from it.
        QVERIFY(Child<QPushButton>(dialog, defaultButton.toLatin1())->isDefault());
        // The expected list also tells TabOrder where to start and which widgets count, so a
        // control left out of the table is not noticed here.
        QCOMPARE(TabOrder(dialog, tabOrder), tabOrder);
    }

    void NoCaptionIsCut_data() {
        QTest::addColumn<QString>("name");
        // OeFrm is checked only here; it has no row in the layout, closing or focus tables.
        for (const char* name : {"SeFrm", "SteFrm", "EtpeFrm", "HexFrm", "RseFrm", "OeFrm"})
            QTest::newRow(name) << name;
    }
    void NoCaptionIsCut() {
        QFETCH(QString, name);
        EditorSession session;
        QDialog* dialog = DialogNamed(session, name);
        QVERIFY(dialog);
        // Problems are collected rather than checked one by one, so that one failing run names all
        // the controls of the dialog that need a look.
        QStringList cut;
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(control);
            const auto* button = qobject_cast<QAbstractButton*>(control);
            // Only labels and buttons that show text are examined; the buttons include check
            // boxes, which are QAbstractButtons too. An edit box or list is never the control
            // under test, but it still counts as a neighbour that a grown caption could run into.
            if (!(label && !label->text().isEmpty()) && !(button && !button->text().isEmpty()))
                continue;
            // The size hint is the room the style wants for the caption in the current font, so
            // the outcome depends on the fonts of the machine and not on fixed numbers.
            if (control->width() < control->sizeHint().width())
                cut.append(QStringLiteral("%1: %2 < %3")
                               .arg(control->objectName())
                               .arg(control->width())
                               .arg(control->sizeHint().width()));
            // nothing overlaps what it grew into (the layout's own one-pixel seams aside)
            for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != control && !other->objectName().isEmpty() &&
                    control->parentWidget() == dialog &&
                    other->geometry().intersected(control->geometry()).width() > 1)
                    cut.append(control->objectName() + " overlaps " + other->objectName());
            // A geometry is given in the coordinates of the parent, so it can be compared with the
            // dialog's own rectangle only for direct children.
            if (control->parentWidget() == dialog && !dialog->rect().contains(control->geometry()))
                cut.append(control->objectName() + " is outside the dialog");
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    }

    void ResizableDialogsKeepTheirAnchors() {
        EditorSession session;
        session.SteFrm()->show();
        // The dialog becomes 349 by 459. The list below is then expected to fill the width between
        // margins of 8: 349 - 8 - 333 = 8. The geometries are read only after the window is
        // exposed, when the resize has been carried out.
        session.SteFrm()->resize(249 + 100, 409 + 50);
        QVERIFY(QTest::qWaitForWindowExposed(session.SteFrm()));
        QCOMPARE(Child<QListWidget>(session.SteFrm(), "StList")->geometry(), QRect(8, 8, 333, 347));
        // "Change" takes the room its caption needs from the edit box
        const int changeGrowth =
            std::max(0, Child<QPushButton>(session.SteFrm(), "ChangeBtn")->sizeHint().width() - 75);
        // The edit box gives up exactly what the button gains, so the gap of 7 and the button's
        // right edge stay put. With a size hint of 85, changeGrowth is 10: the box ends at 8 + 243
        // = 251, the button starts at 258 and ends at 258 + 85 = 343, just as 268 + 75 does
        // without growth.
        QCOMPARE(Child<QLineEdit>(session.SteFrm(), "StEd")->geometry(),
                 QRect(8, 362, 253 - changeGrowth, 21));
        QCOMPARE(Child<QPushButton>(session.SteFrm(), "ChangeBtn")->geometry(),
                 QRect(268 - changeGrowth, 362, 75 + changeGrowth, 25));
        QCOMPARE(Child<QPushButton>(session.SteFrm(), "AddBtn")->geometry(),
                 QRect(8, 394, 113, 25));
        // The right edge, 228 + 115 = 343, lines up with that of ChangeBtn, and the lower edge,
        // 426 + 25 = 451, stays 8 above the bottom of the dialog at 459.
        QCOMPARE(Child<QPushButton>(session.SteFrm(), "CancelBtn")->geometry(),
                 QRect(228, 426, 115, 25));

        session.SteFrm()->hide();

        session.HexFrm()->show();
        // At 369 by 159 the memo keeps margins of 8 on both sides, and Cancel ends where the memo
        // does: 232 + 129 = 8 + 353 = 361. Both buttons end at 151, which is 8 above the bottom,
        // while OK stays at the left margin.
        session.HexFrm()->resize(329 + 40, 139 + 20);
        QVERIFY(QTest::qWaitForWindowExposed(session.HexFrm()));
        QCOMPARE(Child<QPlainTextEdit>(session.HexFrm(), "HexEd")->geometry(),
                 QRect(8, 8, 353, 111));
        QCOMPARE(Child<QPushButton>(session.HexFrm(), "OKBtn")->geometry(), QRect(8, 126, 129, 25));
        QCOMPARE(Child<QPushButton>(session.HexFrm(), "CancelBtn")->geometry(),
                 QRect(232, 126, 129, 25));
        session.HexFrm()->hide();
    }

    void DialogResultFollowsHowItCloses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        // Three rows for each of five dialogs, 15 in all. "close" is not the name of a control:
        // the test recognises it and closes the window as the title bar does, while other values
        // are taken as button names.
        for (const char* name : {"SeFrm", "SteFrm", "EtpeFrm", "HexFrm", "RseFrm"}) {
            QTest::addRow("%s OK", name) << name << "OKBtn" << int(QDialog::Accepted);
            QTest::addRow("%s Cancel", name) << name << "CancelBtn" << int(QDialog::Rejected);
            QTest::addRow("%s title bar", name) << name << "close" << int(QDialog::Rejected);
        }
    }
    void DialogResultFollowsHowItCloses() {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(int, result);
        EditorSession session;
        QDialog* dialog = DialogNamed(session, name);
        bool escapeIgnored = false;
        // Registered before exec(), which does not return until the dialog is closed.
        WhenModalOpens([&](QWidget* modal) {
            // Escape, wherever the focus is, leaves the dialog open
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
            // The first Escape may be taken by the focused control and never reach the dialog, so
            // a second one goes to the dialog itself.
            QTest::keyClick(modal, Qt::Key_Escape);
            // Has to be noted before the dialog is closed on purpose. A dialog that Escape had
            // closed would also return Rejected, so in the Cancel and title bar rows the result
            // alone would not give it away.
            escapeIgnored = modal->isVisible();
            if (how == "close")
                modal->close();
            else
                Click(modal, how.toLatin1());
        });
        QCOMPARE(dialog->exec(), result);
        QVERIFY(escapeIgnored);
    }

    void EachOpeningPutsTheFocusOnTheMainField_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        QTest::newRow("choose string") << "SeFrm"
                                       << "SeBox";
        QTest::newRow("string table") << "SteFrm"
                                      << "StList";
        QTest::newRow("entity GUID") << "EtpeFrm"
                                     << "GUIDEd";
        QTest::newRow("hex data") << "HexFrm"
                                  << "HexEd";
        QTest::newRow("skill requirement") << "RseFrm"
                                           << "ReqEd";
    }
    void EachOpeningPutsTheFocusOnTheMainField() {
        QFETCH(QString, name);
        QFETCH(QString, field);
        EditorSession session;
        // A disabled field cannot take the focus, so the reference is made active to enable
        // GUIDEd. The other dialogs' rows are not affected by it.
        session.EtpeFrm()->SetReference("{01234567-89AB-CDEF-0123-456789ABCDEF}:2A", true);
        QDialog* dialog = DialogNamed(session, name);
        QStringList focused;
        // The same dialog object is opened twice, because a dialog remembers its focus widget when
        // it is hidden. Without a reset on opening, the second round would start on OKBtn, where
        // the handler leaves the focus, and only that round would show it.
        for (int opening = 0; opening < 2; ++opening) {
            WhenModalOpens([&](QWidget* modal) {
                // QApplication::focusWidget() is null until one of the application's windows is
                // active, and activation may come some time after the dialog is shown.
                QTRY_VERIFY(modal->isActiveWindow());
                focused.append(QApplication::focusWidget()
                                   ? QApplication::focusWidget()->objectName()
                                   : QString());
                // leave the focus on the button that closes it, as a click does
                auto* ok = Child<QPushButton>(modal, "OKBtn");
                ok->setFocus(Qt::MouseFocusReason);
                QTest::mouseClick(ok, Qt::LeftButton);
            });
            QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        }
        QCOMPARE(focused, (QStringList{field, field}));

        // an inactive reference: GUIDEd is disabled, the focus goes to the next control
        if (name == "EtpeFrm") {
            session.EtpeFrm()->SetReference(QString(), false);
            QString inactiveFocus;
            WhenModalOpens([&](QWidget* modal) {
                QTRY_VERIFY(modal->isActiveWindow());
                inactiveFocus = QApplication::focusWidget()->objectName();
                Click(modal, "CancelBtn");
            });
            dialog->exec();
            QCOMPARE(inactiveFocus, QStringLiteral("ActBox"));
        }
    }

    // GUIDEd shows a whole reference with the largest index in its own font: it does not
    // scroll to show its end, which lies where it does in a field with room for any text.
    void GuidFieldShowsAWholeReference() {
        EditorSession session;
        TEtpeFrm* dialog = session.EtpeFrm();
        auto* field = Child<QLineEdit>(dialog, "GUIDEd");
        const QString reference = QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}:FFFFFFFF");
        // A field with the same font, frame and margins but four times as wide never has to
        // scroll. Its cursor at the end of the text gives the x at which the text ends unscrolled;
        // a field that had scrolled would show its cursor further to the left.
        QLineEdit roomy;
        roomy.setFont(field->font());
        roomy.setFrame(field->hasFrame());
        roomy.setTextMargins(field->textMargins());
        roomy.resize(4 * field->width(), field->height());
        roomy.setText(reference);
        // This field is never shown, so the style has to be applied by hand before its
        // measurements mean anything.
        roomy.ensurePolished();
        roomy.setCursorPosition(reference.size());
        dialog->SetReference(reference, true);
        // Stays -1 if the handler never gets as far as measuring, and then does not match the
        // position in the wide field.
        int endShown = -1;
        WhenModalOpens([&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            field->setCursorPosition(reference.size());
            field->repaint(); // a line edit scrolls to its cursor when it paints
            endShown = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
            Click(modal, "CancelBtn");
        });
        dialog->exec();
        QCOMPARE(endShown, roomy.inputMethodQuery(Qt::ImCursorRectangle).toRect().x());
        // Checked besides the cursor position: the field as a whole must be wider than the bare
        // text, which leaves something over for frame and margins.
        QVERIFY(field->width() > field->fontMetrics().horizontalAdvance(reference));
        // the dialog keeps its layout: the field and Cancel keep their distance to the right
        // edge, OK its place on the left
        QCOMPARE(dialog->width() - field->geometry().right() - 1, 8);
        // QRect::right() is left + width - 1, hence the extra 1. A control from 8 with a width of
        // 297 has right() 304, and in a dialog 313 wide that leaves 313 - 304 - 1 = 8.
        QCOMPARE(dialog->width() - Child<QPushButton>(dialog, "CancelBtn")->geometry().right() - 1,
                 8);
        QCOMPARE(Child<QPushButton>(dialog, "OKBtn")->geometry().topLeft(), QPoint(8, 64));
        QCOMPARE(dialog->height(), 97);
    }

    void StringEditorAddsAndDeletesOnlyAtTheEnd() {
        EditorSession session;
        auto* list = Child<QListWidget>(session.SteFrm(), "StList");
        // Entry 0 is selected on purpose: adding must leave the selection there, and deleting must
        // still take the last entry and not the selected one.
        session.SteFrm()->SetStrings({"alpha", "beta"}, 0);
        Click(session.SteFrm(), "AddBtn");
        Click(session.SteFrm(), "AddBtn");
        QCOMPARE(ListTexts(list), (QStringList{"alpha", "beta", "(new string)", "(new string)"}));
        QCOMPARE(session.SteFrm()->SelectedIndex(), 0);

        session.Prompts.ConfirmAnswers = {true};
        // The question gives the last entry by its index from zero, so with four strings it names
        // 3. The answer was queued in ConfirmAnswers beforehand, because the question is asked
        // during this click.
        Click(session.SteFrm(), "DelBtn");
        // No file is open, so nothing is known to use the string.
        QCOMPARE(session.Prompts.Confirmations,
                 QStringList{"Delete the last string, 3 \"(new string)\"?"});
        QCOMPARE(session.Prompts.ConfirmDefaults, QList<Answer>{Answer::Yes});
        QCOMPARE(ListTexts(list), (QStringList{"alpha", "beta", "(new string)"}));

        session.Prompts.ConfirmAnswers = {false};
        Click(session.SteFrm(), "DelBtn");
        QCOMPARE(ListTexts(list), (QStringList{"alpha", "beta", "(new string)"}));

        // Two questions were asked so far, one answered yes and one no. The count of 2 after this
        // click shows that an empty list leads to no third.
        session.SteFrm()->SetStrings({}, -1);
        Click(session.SteFrm(), "DelBtn");
        QCOMPARE(session.Prompts.Confirmations.size(), 2); // an empty list asks nothing
        QVERIFY(session.Prompts.Unexpected.isEmpty());
    }

    void DeleteLastAsksInARealConfirmationBox() {
        EditorSession session;
        // The other string editor tests take their answers from ConfirmAnswers; here the question
        // has to appear as a message box on the screen, with its text read from the box itself.
        RealDialogs real(session.Prompts);
        session.SteFrm()->SetStrings({"alpha", "beta"}, -1);
        MessageBoxSeen seen;
        // Has to come before the click: the box is modal, so the click does not return until it is
        // answered.
        AnswerNextMessageBox(seen, QMessageBox::Yes);
        Click(session.SteFrm(), "DelBtn");
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Text, QStringLiteral("Delete the last string, 1 \"beta\"?"));
        QCOMPARE(session.SteFrm()->Strings(), (StringList{"alpha"}));
    }

    void StringEditorChangeRenamesTheSelectedEntry() {
        EditorSession session;
        auto* list = Child<QListWidget>(session.SteFrm(), "StList");
        auto* edit = Child<QLineEdit>(session.SteFrm(), "StEd");
        session.SteFrm()->show(); // the default button answers Enter in a shown dialog
        // A leftover text makes the next check tell something: with no selection the setter must
        // clear the edit box, not merely leave it alone.
        edit->setText("stale");
        session.SteFrm()->SetStrings({"alpha", "beta", "gamma"}, -1); // shows the selection in StEd
        QCOMPARE(edit->text(), QString());
        session.SteFrm()->SetStrings({"alpha", "beta", "gamma"}, 2);
        QCOMPARE(edit->text(), QStringLiteral("gamma"));
        session.SteFrm()->SetStrings({"alpha", "beta", "gamma"}, -1);

        // nothing selected: Change does nothing
        edit->setText("ignored");
        Click(session.SteFrm(), "ChangeBtn");
        QCOMPARE(ListTexts(list), (QStringList{"alpha", "beta", "gamma"}));

        // selecting by mouse shows the entry; an empty text renames it to the empty string
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(edit->text(), QStringLiteral("beta"));
        // An empty name is a valid entry. The row stays in the table, so the indices of the
        // strings after it do not move.
        edit->clear();
        Click(session.SteFrm(), "ChangeBtn");
        QCOMPARE(ListTexts(list), (QStringList{"alpha", "", "gamma"}));

        // Enter in the edit box presses Change, the default button
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(edit->text(), QStringLiteral("gamma"));
        // The literal holds the letter ä as two UTF-8 bytes, while Strings() gives it back as the
        // single byte E4. A comparison with the UTF-8 form would fail. In the expected value the
        // hex escape ends after E4, since m is not a hex digit.
        edit->setText(QString::fromUtf8("gämma"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(session.SteFrm()->Strings(), (StringList{"alpha", "", "g\xE4mma"}));
        session.SteFrm()->hide();
    }

    void CharacterKeyInTheStringListShowsTheSelectedEntry() {
        EditorSession session;
        auto* edit = Child<QLineEdit>(session.SteFrm(), "StEd");
        session.SteFrm()->SetStrings({"alpha", "beta"}, 1);
        // beta is already selected and its text is overwritten here, so only a refresh caused by
        // the key can bring it back; no change of selection is needed for it.
        edit->setText("stale");
        QTest::keyClick(Child<QListWidget>(session.SteFrm(), "StList"), Qt::Key_Space);
        QCOMPARE(edit->text(), QStringLiteral("beta"));
    }

    void ChooseStringEditsTheTableAndPicksTheNewString() {
        EditorSession session;
        StringList table{"alpha", "beta"};
        // The dialog works on the caller's own list: after the editor's OK the new string is found
        // in table itself, without a getter being called. The list therefore has to stay alive
        // while the dialog uses it.
        session.SeFrm()->SetStrings(table, 1);
        auto* box = Child<QComboBox>(session.SeFrm(), "SeBox");
        QCOMPARE(box->currentText(), QStringLiteral("beta"));

        // SeBtn opens the string editor as a second modal dialog, so its handler is registered
        // before the click. The editor starts on the string chosen in the box, and what is
        // selected there at OK, here entry 2, becomes the choice in the box.
        WhenModalOpens([](QWidget* editor) {
            QCOMPARE(Child<QLineEdit>(editor, "StEd")->text(), QStringLiteral("beta"));
            Click(editor, "AddBtn");
            auto* list = Child<QListWidget>(editor, "StList");
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(2)).center());
            Click(editor, "OKBtn");
        });
        Click(session.SeFrm(), "SeBtn");
        QCOMPARE(table, (StringList{"alpha", "beta", "(new string)"}));
        QCOMPARE(box->count(), 3);
        QCOMPARE(session.SeFrm()->SelectedIndex(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("(new string)"));
    }

    void ChooseStringEditCancelledChangesNothing() {
        EditorSession session;
        StringList table{"alpha", "beta"};
        session.SeFrm()->SetStrings(table, 7); // an index past the table: no selection
        QCOMPARE(session.SeFrm()->SelectedIndex(), -1);
        // With nothing chosen in the box the editor opens with nothing selected and an empty StEd.
        // The string added before Cancel must reach neither table nor the box, so the editor has
        // to work on a copy until OK.
        WhenModalOpens([](QWidget* editor) {
            QCOMPARE(Child<QLineEdit>(editor, "StEd")->text(), QString());
            Click(editor, "AddBtn");
            Click(editor, "CancelBtn");
        });
        Click(session.SeFrm(), "SeBtn");
        QCOMPARE(table, (StringList{"alpha", "beta"}));
        QCOMPARE(Child<QComboBox>(session.SeFrm(), "SeBox")->count(), 2);
        QCOMPARE(session.SeFrm()->SelectedIndex(), -1);
    }

    void ActiveTickEnablesTheGuidAndKeepsItsText() {
        EditorSession session;
        auto* active = Child<QCheckBox>(session.EtpeFrm(), "ActBox");
        auto* guid = Child<QLineEdit>(session.EtpeFrm(), "GUIDEd");
        // the setter applies the Active rule itself, whether or not the tick changes
        session.EtpeFrm()->SetReference("{01234567-89AB-CDEF-0123-456789ABCDEF}:2A", false);
        QVERIFY(!guid->isEnabled());
        session.EtpeFrm()->SetReference("{01234567-89AB-CDEF-0123-456789ABCDEF}:2A", true);
        QVERIFY(guid->isEnabled());

        // Unticking greys the field out but leaves its text, so that ticking again brings the
        // reference back without typing it anew. The tick is removed by mouse and set by keyboard,
        // so both ways have to apply the rule.
        QTest::mouseClick(active, Qt::LeftButton);
        QVERIFY(!session.EtpeFrm()->IsActive());
        QVERIFY(!guid->isEnabled());
        QCOMPARE(guid->text(), QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}:2A"));

        QTest::keyClick(active, Qt::Key_Space);
        QVERIFY(session.EtpeFrm()->IsActive());
        QVERIFY(guid->isEnabled());
        QCOMPARE(session.EtpeFrm()->GuidText(),
                 QStringLiteral("{01234567-89AB-CDEF-0123-456789ABCDEF}:2A"));
    }

    void SkillLabelNamesTheSkillNumber_data() {
        QTest::addColumn<QStringList>("skills");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("label");
        QTest::newRow("first") << QStringList{"Strength", "Dexterity"} << 0 << "Strength";
        QTest::newRow("last") << QStringList{"Strength", "Dexterity"} << 1 << "Dexterity";
        // The first number without a name equals the size of the list: two skills have the numbers
        // 0 and 1, so 2 falls back to "Skill#2". With an empty list 0 already does.
        QTest::newRow("one past the list")
            << QStringList{"Strength", "Dexterity"} << 2 << "Skill#2";
        QTest::newRow("empty list") << QStringList{} << 0 << "Skill#0";
    }
    void SkillLabelNamesTheSkillNumber() {
        QFETCH(QStringList, skills);
        QFETCH(int, number);
        QFETCH(QString, label);
        std::vector<std::string> names;
        for (const QString& skill : skills)
            names.push_back(skill.toStdString());
        EditorSession session(names);
        auto* skillNumber = Child<QSpinBox>(session.RseFrm(), "SkEd");
        // Until the number changes for the first time the label shows "HP" and not the name of a
        // skill, whatever list the session was given.
        QCOMPARE(Child<QLabel>(session.RseFrm(), "SkLbl")->text(), QStringLiteral("HP"));
        QCOMPARE(skillNumber->maximum(), 2147483647);
        // A spin box signals only a value that differs from the present one, and the label follows
        // that signal. Number 0 is reached by way of 1, and number 2 by way of 0, so the last step
        // is a real change in all rows.
        skillNumber->setValue(number == 0 ? 1 : 0); // make sure the value changes
        skillNumber->setValue(number);
        QCOMPARE(Child<QLabel>(session.RseFrm(), "SkLbl")->text(), label);
    }

    void ConfirmationBoxHasTheGivenDefaultButton_data() {
        QTest::addColumn<bool>("yesByDefault");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void ConfirmationBoxHasTheGivenDefaultButton() {
        QFETCH(bool, yesByDefault);
        DialogPrompts prompts;
        MessageBoxSeen seen;
        QMessageBox::StandardButtons buttons;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Another kind of dialog is closed so that the blocked call can return. seen.Shown
            // then stays false, and the test fails with a message instead of hanging.
            if (!box) {
                modal->close();
                return;
            }
            seen = {box->windowTitle(), box->text(), true};
            buttons = box->standardButtons();
            // No button is named here: Enter takes the default one, so the returned answer shows
            // which button that was.
            QTest::keyClick(box, Qt::Key_Return); // presses the default button
        });
        const bool yes = prompts.Confirm(QStringLiteral("Are you sure?"),
                                         yesByDefault ? Answer::Yes : Answer::No);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QStringLiteral("Brenvik"));
        QCOMPARE(seen.Text, QStringLiteral("Are you sure?"));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(yes, yesByDefault);
    }

    void SaveChangesQuestionNamesTheFileAndAnswersByItsButtons_data() {
        // The answers are kept as int, which the table can hold without registering the enums with
        // Qt's type system. In the rows that click a button the key is 0 and is not used.
        QTest::addColumn<int>("button"); // QMessageBox::NoButton: the key is pressed
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("Save") << int(QMessageBox::Save) << 0 << int(SaveChanges::Save);
        QTest::newRow("Discard") << int(QMessageBox::Discard) << 0 << int(SaveChanges::Discard);
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0 << int(SaveChanges::Cancel);
        QTest::newRow("Enter") << int(QMessageBox::NoButton) << int(Qt::Key_Return)
                               << int(SaveChanges::Save);
        QTest::newRow("Escape") << int(QMessageBox::NoButton) << int(Qt::Key_Escape)
                                << int(SaveChanges::Cancel);
    }
    void SaveChangesQuestionNamesTheFileAndAnswersByItsButtons() {
        QFETCH(int, button);
        QFETCH(int, key);
        QFETCH(int, answer);
        DialogPrompts prompts;
        MessageBoxSeen seen;
        QMessageBox::StandardButtons buttons;
        bool saveIsDefault = false;
        // All that is needed from the box is copied here, since it is gone once AskSaveChanges
        // returns. A row either clicks its button or sends its key, never both.
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen = {box->windowTitle(), box->text(), true};
            buttons = box->standardButtons();
            saveIsDefault = box->defaultButton() == box->button(QMessageBox::Save);
            if (button != QMessageBox::NoButton)
                box->button(static_cast<QMessageBox::StandardButton>(button))->click();
            else
                QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
        // A full path goes in and only its last part, Rope.tple, may appear in the question.
        const SaveChanges chosen = prompts.AskSaveChanges(QStringLiteral("/maps/north/Rope.tple"));
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QStringLiteral("Brenvik"));
        QCOMPARE(seen.Text, QStringLiteral("Save changes to Rope.tple?"));
        QCOMPARE(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QVERIFY(saveIsDefault);
        QCOMPARE(int(chosen), answer);
    }

    // For changes that no save can keep: no Save button, and Cancel unless Discard is chosen.
    void DiscardChangesQuestionNamesTheFileAndAnswersByItsButtons_data() {
        QTest::addColumn<int>("button"); // QMessageBox::NoButton: the key is pressed
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("discard");
        QTest::newRow("Discard") << int(QMessageBox::Discard) << 0 << true;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0 << false;
        // Enter gives the same answer as Escape, so a key pressed in haste does not lose the
        // changes; discarding takes a click on its button. In the save question above Enter saves.
        QTest::newRow("Enter") << int(QMessageBox::NoButton) << int(Qt::Key_Return) << false;
        QTest::newRow("Escape") << int(QMessageBox::NoButton) << int(Qt::Key_Escape) << false;
    }
    void DiscardChangesQuestionNamesTheFileAndAnswersByItsButtons() {
        QFETCH(int, button);
        QFETCH(int, key);
        QFETCH(bool, discard);
        DialogPrompts prompts;
        MessageBoxSeen seen;
        QMessageBox::StandardButtons buttons;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen = {box->windowTitle(), box->text(), true};
            buttons = box->standardButtons();
            if (button != QMessageBox::NoButton)
                box->button(static_cast<QMessageBox::StandardButton>(button))->click();
            else
                QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
        // As in the save question, the path is cut down to the file name. The result is a plain
        // bool: true only for Discard, and false for Cancel by button or by key.
        const bool chosen = prompts.AskDiscardChanges(QStringLiteral("/maps/north/badend.tple"));
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Title, QStringLiteral("Brenvik"));
        QCOMPARE(seen.Text, QStringLiteral("Discard the changes to badend.tple?"));
        QCOMPARE(buttons, QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(chosen, discard);
    }

    // Damage is said with the warning icon, errors with the error icon, our own messages with
    // none.
    void MessageBoxesCarryTheIconOfTheirKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("icon");
        QTest::newRow("message") << "message" << int(QMessageBox::NoIcon);
        QTest::newRow("warning") << "warning" << int(QMessageBox::Warning);
        QTest::newRow("error") << "error" << int(QMessageBox::Critical);
    }
    void MessageBoxesCarryTheIconOfTheirKind() {
        QFETCH(QString, kind);
        QFETCH(int, icon);
        DialogPrompts prompts;
        // NoIcon is itself an expected value, so the start value must be none of the icons;
        // otherwise the "message" row could pass without a box having been shown.
        int shownIcon = -1;
        QString text, detail;
        WhenModalOpens([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shownIcon = box->icon();
                text = box->text();
                detail = box->informativeText();
            }
            // Outside the if, so that a window of another kind is closed too and the call under
            // test can return.
            modal->close();
        });
        if (kind == "message") prompts.ShowMessage(QStringLiteral("Text"), QStringLiteral("Below"));
        if (kind == "warning") prompts.ShowWarning(QStringLiteral("Text"), QStringLiteral("Below"));
        if (kind == "error") prompts.ShowError(QStringLiteral("Text"));
        QCOMPARE(shownIcon, icon);
        QCOMPARE(text, QStringLiteral("Text"));
        // ShowError is given no detail, so its box must have no informative text, while the other
        // two carry "Below".
        QCOMPARE(detail, kind == "error" ? QString() : QStringLiteral("Below"));
    }

    void MessageShowsItsDetailBelowTheText_data() {
        QTest::addColumn<QString>("detail");
        QTest::newRow("none") << QString();
        // The tags would vanish and make the text bold if the label guessed at rich text, and the
        // user would read a path that does not exist.
        QTest::newRow("a file name that looks like markup") << "/tmp/<b>maps</b>/Rope.tple";
    }
    void MessageShowsItsDetailBelowTheText() {
        QFETCH(QString, detail);
        DialogPrompts prompts;
        QString text, informative;
        bool detailBelow = false, detailPlain = false;
        WhenModalOpens([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) {
                modal->close();
                return;
            }
            text = box->text();
            informative = box->informativeText();
            const QLabel* textLabel = nullptr;
            const QLabel* detailLabel = nullptr;
            // QMessageBox gives no access to its labels, so they are found by the text they hold.
            // An empty detail is not searched for, because another label without text could match
            // it.
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == text) textLabel = label;
                if (!detail.isEmpty() && label->text() == detail) detailLabel = label;
            }
            if (textLabel && detailLabel && detailLabel->isVisible()) {
                detailBelow = detailLabel->geometry().top() >= textLabel->geometry().bottom();
                // text() returns the raw string however the label draws it, so comparing texts
                // would not notice a path drawn as markup. The format has to be checked as well.
                detailPlain = detailLabel->textFormat() == Qt::PlainText;
            }
            box->button(QMessageBox::Ok)->click();
        });
        prompts.ShowMessage(QStringLiteral("Not Duzov File!"), detail);
        QCOMPARE(text, QStringLiteral("Not Duzov File!"));
        QCOMPARE(informative, detail);
        if (!detail.isEmpty()) {
            QVERIFY(detailBelow);
            QVERIFY(detailPlain);
        }
    }

    // A box is at least as wide as its title in its own font, beside the title bar's icon and
    // three buttons, each about as wide as the bar is high.
    void MessageBoxesShowTheirWholeTitle_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"message", "warning", "error", "confirmation", "save changes", "discard changes"})
            QTest::newRow(kind) << kind;
    }
    void MessageBoxesShowTheirWholeTitle() {
        QFETCH(QString, kind);
        // Longer than any text or question used below, so that a box sized by its contents alone
        // would be too narrow and the check has something to catch.
        const QString title = QStringLiteral("Brenvik - a window title longer than its text");
        DialogPrompts prompts(title);
        QString shownTitle;
        int width = 0;
        int needed = 0;
        WhenModalOpens([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            width = modal->width();
            // Four bar heights stand for the icon and the three buttons. A title 300 pixels long
            // under a bar 24 high needs 300 + 4 * 24 = 396.
            needed = modal->fontMetrics().horizontalAdvance(shownTitle) +
                     4 * modal->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, modal);
            // Closing works for all six kinds, whatever buttons they have. The answers that come
            // of it do not matter here and are cast to void.
            modal->close();
        });
        if (kind == "message") prompts.ShowMessage(QStringLiteral("OK"));
        if (kind == "error") prompts.ShowError(QStringLiteral("Bad"));
        if (kind == "warning") prompts.ShowWarning(QStringLiteral("Cut"));
        if (kind == "discard changes") (void)prompts.AskDiscardChanges(QStringLiteral("a.tple"));
        if (kind == "confirmation") (void)prompts.Confirm(QStringLiteral("Sure?"), Answer::No);
        if (kind == "save changes") (void)prompts.AskSaveChanges(QStringLiteral("a.tple"));
        QCOMPARE(shownTitle, title);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
    }

    void HexMemoUsesAFixedPitchFontAndKeepsItsText() {
        EditorSession session;
        auto* memo = Child<QPlainTextEdit>(session.HexFrm(), "HexEd");
        QVERIFY(UsesOurFixedFont(memo));
        // Two lines, so that the check after the dialog was opened and cancelled also covers the
        // line break, which must come back as a single \n.
        session.HexFrm()->SetHexText("2A 00\n00 00");
        WhenModalOpens([](QWidget* modal) { Click(modal, "CancelBtn"); });
        session.HexFrm()->exec();
        QCOMPARE(session.HexFrm()->HexText(), QStringLiteral("2A 00\n00 00"));
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp file,
// so the moc output for it has to be included below, after the class.
QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"

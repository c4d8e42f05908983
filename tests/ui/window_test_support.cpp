/*
 * Runs the editor's windows without a user. An EditorSession builds them over a temporary data
 * folder and gives them its ScriptedPrompts, which records what is shown and takes answers from
 * queues filled by the test. While a RealDialogs lives, the same calls go on to dialogs that block
 * in their own event loop, so WhenModalOpens, AnswerNextMessageBox and OpensModal queue a timer
 * beforehand that acts from inside that loop. The session changes the process's current directory
 * and data folder, and puts the directory back when it ends.
 */
#include "window_test_support.h"

#include "ui/UMain.h"
#include "ui/editor_context.h"
#include "ui/qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace brenvik::ui::testing {

// A call handed to PassTo leaves no trace here, not even in ShownWhileBusy. Otherwise text and
// detail are appended together, so one index serves both lists.
void ScriptedPrompts::ShowMessage(const QString& text, const QString& detail) {
    if (PassTo) return PassTo->ShowMessage(text, detail);
    // overrideCursor() is null unless an override cursor is set, so this counts messages that come
    // up before the busy cursor is taken down.
    if (QApplication::overrideCursor()) ++ShownWhileBusy;
    Messages.append(text);
    MessageDetails.append(detail);
}

void ScriptedPrompts::ShowError(const QString& text) {
    if (PassTo) return PassTo->ShowError(text);
    if (QApplication::overrideCursor()) ++ShownWhileBusy;
    Errors.append(text);
}

void ScriptedPrompts::ShowWarning(const QString& text, const QString& detail) {
    if (PassTo) return PassTo->ShowWarning(text, detail);
    if (QApplication::overrideCursor()) ++ShownWhileBusy;
    Warnings.append(text);
    WarningDetails.append(detail);
}

bool ScriptedPrompts::Confirm(const QString& text, Answer defaultAnswer) {
    if (PassTo) return PassTo->Confirm(text, defaultAnswer);
    Confirmations.append(text);
    ConfirmDefaults.append(defaultAnswer);
    // The default answer is recorded but not used: with the queue empty the reply is false even
    // where the default is to agree. The test runs on, so it has to look at Unexpected itself.
    if (ConfirmAnswers.empty()) {
        Unexpected.append(QStringLiteral("confirm: ") + text);
        return false;
    }
    const bool answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

SaveChanges ScriptedPrompts::AskSaveChanges(const QString& fileName) {
    if (PassTo) return PassTo->AskSaveChanges(fileName);
    // Records the full wording built from the file name, while Unexpected gets just the name
    // behind a prefix.
    SaveChangesQuestions.append(SaveChangesQuestion(fileName));
    if (SaveChangesAnswers.empty()) {
        Unexpected.append(QStringLiteral("save changes: ") + fileName);
        return SaveChanges::Cancel;
    }
    const SaveChanges answer = SaveChangesAnswers.front();
    SaveChangesAnswers.pop_front();
    return answer;
}

bool ScriptedPrompts::AskDiscardChanges(const QString& fileName) {
    if (PassTo) return PassTo->AskDiscardChanges(fileName);
    DiscardChangesQuestions.append(DiscardChangesQuestion(fileName));
    if (DiscardChangesAnswers.empty()) {
        Unexpected.append(QStringLiteral("discard changes: ") + fileName);
        return false;
    }
    const bool answer = DiscardChangesAnswers.front();
    DiscardChangesAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::OpenFileName(const QString& startFolder) {
    if (PassTo) return PassTo->OpenFileName(startFolder);
    OpenFolders.append(startFolder);
    // There are two ways to get nullopt. A queued nullopt is a scripted cancel and leaves
    // Unexpected alone; an empty queue adds to it. With {nullopt, "a"} queued, three calls give
    // nullopt, "a", then nullopt with "open file" recorded.
    if (OpenAnswers.empty()) {
        Unexpected.append(QStringLiteral("open file"));
        return std::nullopt;
    }
    // Copied out as a plain QString: GCC 12 warns wrongly about a moved optional<QString>.
    const bool chosen = OpenAnswers.front().has_value();
    // The path has to be copied before pop_front destroys the element it is read from.
    const QString path = chosen ? *OpenAnswers.front() : QString();
    OpenAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
}

std::optional<QString> ScriptedPrompts::SaveFileName(const QString& suggested) {
    if (PassTo) return PassTo->SaveFileName(suggested);
    SaveSuggestions.append(suggested);
    if (SaveAnswers.empty()) {
        Unexpected.append(QStringLiteral("save file"));
        return std::nullopt;
    }
    // Copied out as a plain QString: GCC 12 warns wrongly about a moved optional<QString>.
    const bool chosen = SaveAnswers.front().has_value();
    const QString path = chosen ? *SaveAnswers.front() : QString();
    SaveAnswers.pop_front();
    if (!chosen) return std::nullopt;
    return path;
}

// The old PassTo is saved before it is overwritten, so these objects can nest if they are
// destroyed in reverse order.
RealDialogs::RealDialogs(ScriptedPrompts& prompts) : prompts_(prompts), previous_(prompts.PassTo) {
    prompts_.PassTo = &dialogs_;
}

RealDialogs::~RealDialogs() {
    prompts_.PassTo = previous_;
}

namespace {
// Waits for a modal widget other than the one open when the wait began (a nested dialog
// opens over its caller).
void PollForModal(std::function<void(QWidget*)> action, QPointer<QWidget> outer, int triesLeft) {
    QWidget* modal = QApplication::activeModalWidget();
    // outer is a QPointer and turns null if that dialog is deleted, so a new widget at the same
    // address is not mistaken for it.
    if (modal && modal->isVisible() && modal != outer.data()) {
        const QPointer<QWidget> shown = modal;
        action(modal);
        // A check that failed in action ended it early: the dialog would wait for ever, and
        // the test with it.
        if (QTest::currentTestFailed() && shown && shown->isVisible()) shown->close();
        return;
    }
    // Each try books the next one 10 ms later. When none are left the wait ends silently and
    // action never runs.
    if (triesLeft > 0)
        QTimer::singleShot(10, [action = std::move(action), outer, triesLeft] {
            PollForModal(action, outer, triesLeft - 1);
        });
}
} // namespace

void WhenModalOpens(std::function<void(QWidget*)> action) {
    QPointer<QWidget> outer = QApplication::activeModalWidget();
    // Returns at once; polling starts when an event loop next runs. 200 further tries of 10 ms
    // give the widget about two seconds to appear.
    QTimer::singleShot(0,
                       [action = std::move(action), outer] { PollForModal(action, outer, 200); });
}

// seen is held by reference until the box opens, so it must outlive the wait. Another kind of
// modal widget leaves Shown false, and a box without the wanted button is rejected so that its
// loop still ends.
void AnswerNextMessageBox(MessageBoxSeen& seen, int button) {
    WhenModalOpens([&seen, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        seen.Shown = true;
        seen.Title = box->windowTitle();
        seen.Text = box->text();
        if (QAbstractButton* pressed =
                box->button(static_cast<QMessageBox::StandardButton>(button)))
            pressed->click();
        else
            box->reject();
    });
}

bool OpensModal(const std::function<void()>& action) {
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    action();
    // If action opened nothing, the timer is still pending. It has to fire here, because it refers
    // to the local opened.
    QCoreApplication::processEvents();
    return opened;
}

bool UsesOurFixedFont(const QWidget* widget) {
    const QFont font = widget->font();
    const QString expectedFamily =
        QFontDatabase::families().contains("Courier New", Qt::CaseInsensitive)
            ? QStringLiteral("Courier New")
            : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // QFont reports what was requested, not the face that was matched, so all three checks concern
    // the request.
    return font.family().compare(expectedFamily, Qt::CaseInsensitive) == 0 && font.fixedPitch() &&
           font.styleHint() == QFont::TypeWriter;
}

QStringList ClassListTexts(const QListView& list) {
    QStringList texts;
    const QAbstractItemModel& model = *list.model();
    for (int i = 0; i < model.rowCount(); ++i)
        texts.append(model.index(i, 0).data().toString());
    return texts;
}

void SelectClassRow(QListView& list, int row) {
    list.setCurrentIndex(list.model()->index(row, 0));
}

QWidgetList VisibleTopLevels() {
    QWidgetList visible;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) visible.append(widget);
    return visible;
}

EditorSession::EditorSession(const std::optional<std::vector<std::string>>& skills)
    : previousDirectory_(std::filesystem::current_path()) {
    std::filesystem::create_directories(DataFolder() / "enum");
    std::filesystem::create_directories(DataFolder() / "classes");
    if (skills) {
        std::ofstream file(DataFolder() / "skills.txt", std::ios::binary);
        for (const std::string& skill : *skills)
            file << skill << "\r\n";
    }
    // The directory and data folder are set before the windows are built, so whatever these read
    // while being created comes from this session.
    std::filesystem::current_path(dir_.path());
    SetDataFolder(DataFolder());
    forms_ = std::make_unique<Forms>(Prompts);
}

EditorSession::~EditorSession() {
    // The windows go first, while their folder and prompts still exist. The current directory is
    // restored before dir_ is destroyed, since Windows will not delete a directory that a process
    // is in.
    forms_.reset();
    SetDataFolder({});
    std::filesystem::current_path(previousDirectory_);
}

const EditorDialogs& EditorSession::Dialogs() const {
    return Window().Dialogs();
}

// The prefix is 25 characters and ">" one more: "bTPropertyContainer<enum Colour>" has 32, so 32 -
// 26 = 6 characters from position 25 give "Colour" and the file Colour.txt. A type name shorter
// than the prefix makes substr throw. Binary mode keeps the line ends as CRLF on every platform.
void EditorSession::WriteEnumList(const std::string& typeName,
                                  const std::vector<std::string>& lines) const {
    // the enum's name is the type name without "bTPropertyContainer<enum " and ">"
    const std::string name = typeName.substr(25, typeName.size() - 26);
    std::ofstream file(DataFolder() / "enum" / (name + ".txt"), std::ios::binary);
    for (const std::string& line : lines)
        file << line << "\r\n";
}

std::filesystem::path EditorSession::WriteTemplate(const std::string& name,
                                                   const fixtures::TemplateLayout& layout) const {
    const std::filesystem::path path = dir_.path() / name;
    fixtures::WriteFile(path, fixtures::BuildTemplate(layout));
    return path;
}

} // namespace brenvik::ui::testing

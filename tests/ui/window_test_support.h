#pragma once
// What the window tests share: scripted answers to the editor's questions, answering a
// real modal dialog, and a fresh editor in a temporary folder.

#include "template_builder.h"
#include "ui/forms.h"
#include "ui/prompts.h"

#include <QListView>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brenvik::ui::testing {

// Answers the editor's questions from a script and records every message shown, unless
// another Prompts takes them over (see RealDialogs).
class ScriptedPrompts : public Prompts {
public:
    using Prompts::ShowMessage;
    void ShowMessage(const QString& text, const QString& detail) override;
    void ShowError(const QString& text) override;
    using Prompts::ShowWarning;
    void ShowWarning(const QString& text, const QString& detail) override;
    bool Confirm(const QString& text, Answer defaultAnswer) override;
    SaveChanges AskSaveChanges(const QString& fileName) override;
    bool AskDiscardChanges(const QString& fileName) override;
    std::optional<QString> OpenFileName(const QString& startFolder) override;
    std::optional<QString> SaveFileName(const QString& suggested) override;

    QStringList Messages;
    QStringList MessageDetails; // one per message, empty for none
    QStringList Errors;
    QStringList Warnings;
    QStringList WarningDetails; // one per warning, empty for none
    QStringList Confirmations;
    QList<Answer> ConfirmDefaults; // one per confirmation
    QStringList SaveChangesQuestions;
    QStringList DiscardChangesQuestions;
    QStringList OpenFolders;
    QStringList SaveSuggestions;
    // Answers, taken from the front; an unexpected question is recorded in Unexpected and
    // answered No / Cancel.
    std::deque<bool> ConfirmAnswers;
    std::deque<SaveChanges> SaveChangesAnswers;
    std::deque<bool> DiscardChangesAnswers; // true: Discard
    std::deque<std::optional<QString>> OpenAnswers;
    std::deque<std::optional<QString>> SaveAnswers;
    QStringList Unexpected;
    // Messages and errors shown while the busy cursor was still up.
    int ShownWhileBusy = 0;
    // While set, every question goes there instead.
    Prompts* PassTo = nullptr;
};

// Qt's real dialogs answer the questions asked through prompts while it lives.
class RealDialogs {
public:
    explicit RealDialogs(ScriptedPrompts& prompts);
    ~RealDialogs();
    RealDialogs(const RealDialogs&) = delete;
    RealDialogs& operator=(const RealDialogs&) = delete;

private:
    ScriptedPrompts& prompts_;
    DialogPrompts dialogs_;
    Prompts* previous_;
};

// Acts on the next modal widget that opens (a dialog or a message box), from inside its
// event loop. Call it before the action that opens the widget; a modal widget already open
// at the call (the dialog a nested one opens over) is not taken for it.
void WhenModalOpens(std::function<void(QWidget* modal)> action);

// The text and title of the message box that opens next, then presses its button.
struct MessageBoxSeen {
    QString Title;
    QString Text;
    bool Shown = false;
};
void AnswerNextMessageBox(MessageBoxSeen& seen, int button);

// Runs action and reports whether it opened a modal widget (which is then closed at once).
[[nodiscard]] bool OpensModal(const std::function<void()>& action);

// Our rule for fields that show hex or GUID text: "Courier New" where the machine has it,
// otherwise the system's fixed font; fixed pitch requested either way. Whether a face Qt
// matches is really fixed pitch depends on the machine's fonts, so that is not checked.
[[nodiscard]] bool UsesOurFixedFont(const QWidget* widget);

// The visible top-level windows: a test leaves none behind.
[[nodiscard]] QWidgetList VisibleTopLevels();

// The class list's texts, top to bottom.
[[nodiscard]] QStringList ClassListTexts(const QListView& list);
// Makes row the list's current and only selected row, as the keyboard does.
void SelectClassRow(QListView& list, int row);

// A fresh editor: a temporary folder that is the current directory (with data/skills.txt)
// and the data folder (data/enum, data/classes), and the seven windows asking through the
// session's scripted prompts.
class EditorSession {
public:
    // skills: the lines of data/skills.txt; nullopt leaves the file out.
    explicit EditorSession(const std::optional<std::vector<std::string>>& skills =
                               std::vector<std::string>{"HP", "MP"});
    ~EditorSession();

    [[nodiscard]] const std::filesystem::path& Folder() const { return dir_.path(); }
    [[nodiscard]] std::filesystem::path DataFolder() const { return dir_.path() / "data"; }
    // Writes an enum list file for the enum type typeName.
    void WriteEnumList(const std::string& typeName, const std::vector<std::string>& lines) const;
    // Writes layout as a template file named name in the folder; returns its path.
    std::filesystem::path WriteTemplate(const std::string& name,
                                        const fixtures::TemplateLayout& layout) const;

    // The main window and its dialogs.
    [[nodiscard]] TMainFrm& Window() const { return forms_->MainWindow(); }
    [[nodiscard]] const EditorDialogs& Dialogs() const;
    [[nodiscard]] TRseFrm* RseFrm() const { return &Dialogs().RseFrm; }
    [[nodiscard]] TSteFrm* SteFrm() const { return &Dialogs().SteFrm; }
    [[nodiscard]] TSeFrm* SeFrm() const { return &Dialogs().SeFrm; }
    [[nodiscard]] TOeFrm* OeFrm() const { return &Dialogs().OeFrm; }
    [[nodiscard]] TEtpeFrm* EtpeFrm() const { return &Dialogs().EtpeFrm; }
    [[nodiscard]] THexFrm* HexFrm() const { return &Dialogs().HexFrm; }

    ScriptedPrompts Prompts;

private:
    fixtures::TempDir dir_;
    std::filesystem::path previousDirectory_;
    std::unique_ptr<Forms> forms_;
};

} // namespace brenvik::ui::testing

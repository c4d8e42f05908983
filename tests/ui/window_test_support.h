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

// Answers the editor's questions from a script and records every message shown.
class ScriptedPrompts : public Prompts {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> OpenFileName() override;
    std::optional<QString> SaveFileName(const QString& suggested) override;

    QStringList Messages;
    QStringList Errors;
    QStringList Confirmations;
    QStringList SaveSuggestions;
    // Answers, taken from the front; an unexpected question is recorded in Unexpected and
    // answered No / Cancel.
    std::deque<bool> ConfirmAnswers;
    std::deque<std::optional<QString>> OpenAnswers;
    std::deque<std::optional<QString>> SaveAnswers;
    QStringList Unexpected;
    // Messages and errors shown while the busy cursor was still up.
    int ShownWhileBusy = 0;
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

// The main window's dialogs, while an EditorSession runs.
[[nodiscard]] const EditorDialogs& Dialogs();
[[nodiscard]] TRseFrm* RseFrm();
[[nodiscard]] TSteFrm* SteFrm();
[[nodiscard]] TSeFrm* SeFrm();
[[nodiscard]] TOeFrm* OeFrm();
[[nodiscard]] TEtpeFrm* EtpeFrm();
[[nodiscard]] THexFrm* HexFrm();

// A fresh editor: a temporary folder that is the current directory (with data/skills.txt)
// and the data folder (data/enum, data/classes), scripted prompts, and the seven windows.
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

    ScriptedPrompts Prompts;

private:
    fixtures::TempDir dir_;
    std::filesystem::path previousDirectory_;
    std::unique_ptr<ScopedPrompts> scope_;
    std::unique_ptr<Forms> forms_;
};

} // namespace brenvik::ui::testing

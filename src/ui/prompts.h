#pragma once
// Questions and messages to the user go through one small interface, handed to whatever
// asks: the editor shows Qt's dialogs, tests answer from a script.

#include <QString>

#include <optional>

class QWidget;

namespace brenvik::ui {

// The title of every message box the editor shows.
inline const char* const AppTitle = "Brenvik";

// The buttons of a confirmation box.
enum class Answer { Yes, No };

// The answers to the question whether to save the changes to a file.
enum class SaveChanges { Save, Discard, Cancel };

class Prompts {
public:
    virtual ~Prompts() = default;
    // A plain message box with an OK button; detail, when not empty, is shown below text.
    virtual void ShowMessage(const QString& text, const QString& detail) = 0;
    void ShowMessage(const QString& text) { ShowMessage(text, QString()); }
    // The application's error box: an error icon, titled with the application's name.
    virtual void ShowError(const QString& text) = 0;
    // A message box with the warning icon and an OK button, for what was found damaged (a
    // read that stopped, an object array that does not decode); detail as for ShowMessage.
    virtual void ShowWarning(const QString& text, const QString& detail) = 0;
    void ShowWarning(const QString& text) { ShowWarning(text, QString()); }
    // A confirmation box with Yes and No, defaultAnswer's button the default; true for Yes.
    virtual bool Confirm(const QString& text, Answer defaultAnswer) = 0;
    // SaveChangesQuestion(fileName) with the buttons Save (the default), Discard and Cancel
    // (Escape).
    virtual SaveChanges AskSaveChanges(const QString& fileName) = 0;
    // DiscardChangesQuestion(fileName) with the buttons Discard and Cancel (the default, and
    // Escape), for changes that cannot be saved; true for Discard.
    virtual bool AskDiscardChanges(const QString& fileName) = 0;
    // The open and save file dialogs; nullopt when the user cancels. The open dialog starts
    // in startFolder. The save dialog starts with suggested filled in, in its folder, or in
    // suggested itself when that is a folder.
    virtual std::optional<QString> OpenFileName(const QString& startFolder) = 0;
    virtual std::optional<QString> SaveFileName(const QString& suggested) = 0;
};

// The real one: modal Qt dialogs centred on the active window (the main window when none
// is active). Every message box is at least as wide as its title needs.
class DialogPrompts : public Prompts {
public:
    // title: the message boxes' window title.
    explicit DialogPrompts(QString title = QString::fromLatin1(AppTitle));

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

private:
    QString title_;
};

// "Save changes to NAME?", NAME being fileName without its folder.
[[nodiscard]] QString SaveChangesQuestion(const QString& fileName);
// "Discard the changes to NAME?", for a document that cannot be saved.
[[nodiscard]] QString DiscardChangesQuestion(const QString& fileName);

// The file dialogs' filters, the first one selected.
[[nodiscard]] QString TemplateFileFilters();

} // namespace brenvik::ui

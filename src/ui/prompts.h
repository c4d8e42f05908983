#pragma once
// Questions and messages to the user go through one small interface, handed to whatever
// asks: the editor shows Qt's dialogs, tests answer from a script.

#include <QString>

#include <optional>

class QWidget;

namespace brenvik::ui {

// The title of every message box the editor shows.
inline const char* const AppTitle = "Brenvik";

class Prompts {
public:
    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The application's error box: an error icon, titled with the application's name.
    virtual void ShowError(const QString& text) = 0;
    // A confirmation box with Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // The open and save file dialogs; nullopt when the user cancels.
    virtual std::optional<QString> OpenFileName() = 0;
    virtual std::optional<QString> SaveFileName(const QString& suggested) = 0;
};

// The real one: modal Qt dialogs centred on the active window (the main window when none
// is active).
class DialogPrompts : public Prompts {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> OpenFileName() override;
    std::optional<QString> SaveFileName(const QString& suggested) override;
};

// The file dialogs' filters, the first one selected.
[[nodiscard]] QString TemplateFileFilters();

} // namespace brenvik::ui

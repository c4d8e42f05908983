#pragma once
// The editor's start: its command line (brenvik [FILE], --help, --version), its icon and
// the first window. The command line is read before any window exists, so that help,
// version and wrong usage are answered without a display.

#include <QIcon>
#include <QString>
#include <QStringList>

#include <optional>

namespace brenvik::ui {

struct StartRequest {
    // The template to open at start-up, as given.
    std::optional<QString> File;
    // Set when the command line is answered without starting the editor: the exit status
    // and the text for standard output (help, version) or standard error (wrong usage).
    std::optional<int> ExitStatus;
    QString Output;
    bool ToStandardError = false;
};

inline constexpr int UsageExitStatus = 2;

// arguments: the program's arguments, the program's name first.
[[nodiscard]] StartRequest ReadCommandLine(const QStringList& arguments);

// The name of the installed desktop entry (without ".desktop"): it lets the desktop match
// the running editor with its entry and icon.
inline constexpr const char* DesktopFileName = "org.brenvik.Brenvik";

// Our icon, in the sizes the build rendered.
[[nodiscard]] QIcon ApplicationIcon();

class TMainFrm;

// Shows window and opens the requested file as File -> Open... would, inside the command
// guard.
void StartEditor(TMainFrm& window, const StartRequest& request);

} // namespace brenvik::ui

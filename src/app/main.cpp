// The editor: reads its command line, creates its windows, which ask the user through Qt's
// dialogs, shows the main one (opening the file named on the command line) and runs until it
// is closed.

#include "build_config.h"
#include "document/file_io.h"
#include "platform/process.h"
#include "ui/forms.h"
#include "ui/prompts.h"
#include "ui/start_up.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

int main(int argc, char* argv[]) {
    using namespace brenvik::ui;
    // Past the file-size limit a save then fails with EFBIG and is shown like any other write
    // error, instead of the signal killing the editor with the user's edits.
    brenvik::platform::IgnoreFileSizeSignal();
    // Saving into a FIFO whose reader went away fails with EPIPE and is shown, instead of
    // the signal ending the editor; an interrupted save leaves no temporary behind.
    brenvik::platform::IgnoreBrokenPipeSignal();
    brenvik::RemoveUnfinishedWritesOnSignals();

    QStringList arguments;
    for (const std::string& argument : brenvik::platform::Utf8Arguments(argc, argv))
        arguments.append(
            QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    const StartRequest request = ReadCommandLine(arguments);
    if (request.ExitStatus) {
        const QByteArray text = request.Output.toUtf8();
        brenvik::platform::WriteCommandLineAnswer(
            request.ToStandardError ? stderr : stdout,
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        return *request.ExitStatus;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(brenvik::build::Version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QApplication::setWindowIcon(ApplicationIcon());
    DialogPrompts prompts;
    Forms forms(prompts);
    StartEditor(forms.MainWindow(), request);
    return QApplication::exec();
}

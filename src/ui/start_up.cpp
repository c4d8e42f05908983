/*
 * Turns the program's arguments into a StartRequest, and later shows the window and opens the
 * requested file. ReadCommandLine settles bad syntax first, then help, version and the number of
 * files; each of these answers sets ExitStatus, which stays unset when the editor should start.
 * StartEditor does not look at ExitStatus, so its caller has to check it first.
 */
#include "ui/start_up.h"

#include "build_config.h"
#include "ui/UMain.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace brenvik::ui {

namespace {

QString ProgramName(const QStringList& arguments) {
    // "/usr/bin/brenvik" gives "brenvik". An empty list, or a path ending in a slash, has no file
    // name and falls back to the fixed one.
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("brenvik") : name;
}

} // namespace

StartRequest ReadCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Brenvik: editor for Veldar template files (*.tple)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the version and exits."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A template file to open at start-up."),
                                 QStringLiteral("[FILE]"));

    const QString program = ProgramName(arguments);
    const QString usageLine =
        QStringLiteral("Usage: ") + program + QStringLiteral(" [options] [FILE]\n");
    // Qt's own usage line names the program only when an application object exists, which
    // it does not yet: ours replaces it.
    const auto helpText = [&] {
        const QString text = parser.helpText();
        const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
        // Only the text after the first newline is kept; without a newline nothing of Qt's text
        // remains and the usage line stands alone.
        return usageLine + (firstLineEnd < 0 ? QString() : text.mid(firstLineEnd + 1));
    };

    StartRequest request;
    const auto wrongUsage = [&](const QString& why) {
        request.ExitStatus = UsageExitStatus;
        request.ToStandardError = true;
        request.Output = program + QStringLiteral(": ") + why + QLatin1Char('\n') + usageLine +
                         QStringLiteral("Try '") + program +
                         QStringLiteral(" --help' for more information.\n");
        return request;
    };
    // parse() only reports a failure, whereas QCommandLineParser::process() would print the error
    // and end the program itself.
    if (!parser.parse(arguments)) return wrongUsage(parser.errorText());
    // Help wins over version, and both come before the file count, so "--help a b" still prints
    // the help.
    if (parser.isSet(help)) {
        request.ExitStatus = 0;
        request.Output = helpText();
        return request;
    }
    if (parser.isSet(version)) {
        request.ExitStatus = 0;
        request.Output =
            QStringLiteral("brenvik ") + QString::fromLatin1(build::Version) + QLatin1Char('\n');
        return request;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return wrongUsage(QStringLiteral("Only one file can be opened."));
    if (files.size() == 1) request.File = files.first();
    return request;
}

QIcon ApplicationIcon() {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons"));
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}

void StartEditor(TMainFrm& window, const StartRequest& request) {
    // Showing comes first because DialogPrompts looks for a visible window to open its boxes over.
    window.show();
    if (request.File) window.OpenFileGuarded(*request.File);
}

} // namespace brenvik::ui

// tple: inspect, check and batch-edit template files from the command line.

#include "build_config.h"
#include "tool.h"

#include "document/file_io.h"
#include "platform/files.h"
#include "platform/process.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// What is wrong, on one line, and where to read more: the whole help would bury the one line
// that matters. Without a known command CLI11 only says that one is required; the word taken
// for one is named instead.
std::string UsageErrorText(const CLI::App& app, std::string what) {
    std::string command = "tple";
    if (!app.get_subcommands().empty()) {
        command += " " + app.get_subcommands().front()->get_name();
    } else if (const std::vector<std::string> rest = app.remaining(); !rest.empty()) {
        what = "Unknown command \"" + rest.front() + "\"";
    }
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    return command + ": " + what + "\nRun '" + command + " --help' for help.\n";
}

} // namespace

namespace {

// Shows error; the exit status it calls for.
int ReportError(const std::exception& error) {
    using namespace brenvik::cli;
    Message(ShownMessage(error));
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return file->Usage() ? ExitUsage : ExitRefused;
    // Standard output that cannot be written is trouble, never an answer such as
    // "different".
    if (dynamic_cast<const StandardOutputError*>(&error) || dynamic_cast<const UsageError*>(&error))
        return ExitUsage;
    return ExitRefused;
}

} // namespace

int main(int argc, char** argv) {
    using namespace brenvik::cli;
    namespace platform = brenvik::platform;
    // Past the file-size limit a write then fails with EFBIG and is reported like any other
    // write error, its temporary removed, instead of the signal killing us half-way.
    platform::IgnoreFileSizeSignal();
    platform::PrepareStandardStreams();
    // Arguments, paths among them, are UTF-8 from here on.
    const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments)
        argumentTexts.push_back(argument.c_str());
    // Interrupted, a write leaves no temporary behind. A reader that went away (SIGPIPE)
    // ends tple quietly, as it ends cat or grep: what was asked for is no longer read.
    brenvik::RemoveUnfinishedWritesOnSignals();
    // A FIFO named as an input is waited for, as cat waits for it.
    brenvik::WaitForFifoWriters(true);

    Tool tool;
    tool.settings.DecimalSeparator = DecimalSeparatorFromEnvironment();
    tool.settings.DataFolders = DefaultDataFolders(arguments.empty() ? "" : arguments.front());
    std::string dataDir;

    CLI::App app{"tple: inspect, check and batch-edit Veldar template files (*.tple)", "tple"};
    app.require_subcommand(1);
    app.fallthrough(); // --data-dir may also follow the command
    app.set_version_flag("--version", std::string("tple ") + brenvik::build::Version);
    app.add_option("--data-dir", dataDir,
                   platform::IsWindows
                       ? "Data folder with enum/ and classes/, used instead of the usual ones "
                         "(data beside tple.exe for a portable run; else %APPDATA%\\Brenvik, "
                         "then the folder of tple.exe)"
                       : "Data folder with enum/ and classes/, used instead of the usual ones "
                         "(data beside the executable in a build; installed, "
                         "$XDG_DATA_HOME/brenvik, then <prefix>/share/brenvik)")
        ->type_name("DIR")
        ->check(CLI::Validator(
            [](const std::string& folder) {
                std::error_code error;
                if (std::filesystem::is_directory(platform::PathFromUtf8(folder), error))
                    return std::string();
                return "Directory does not exist: " + folder;
            },
            ""));
    AddInspectCommands(app, tool);
    AddEditCommands(app, tool);
    AddVerifyCommand(app, tool);
    AddCollaborationCommands(app, tool);
    AddMergeModsCommand(app, tool);
    AddFindCommand(app, tool);

    try {
        app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    } catch (const CLI::CallForHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForAllHelp& request) {
        return app.exit(request);
    } catch (const CLI::CallForVersion& request) {
        return app.exit(request);
    } catch (const CLI::ParseError& error) {
        std::cerr << UsageErrorText(app, error.what());
        return ExitUsage;
    }

    if (!dataDir.empty())
        tool.settings.DataFolders = brenvik::DataSearchPath(platform::PathFromUtf8(dataDir));

    int status = ExitRefused;
    try {
        status = tool.commands.at(app.get_subcommands().front())();
    } catch (const std::exception& error) {
        // The one place where errors end a command: the core's messages are shown as they
        // stand ("Not Duzov File!", "'x' is not a valid integer value", ...), after the
        // file they are about.
        status = ReportError(error);
    }
    try {
        tool.out.Flush();
    } catch (const std::exception& error) {
        status = ReportError(error);
    }
    return status;
}

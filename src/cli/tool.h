#pragma once
// What every tple command shares: the settings taken at start, the buffered standard
// output, and the lookups of a class and a row by the arguments a user types. The escaping of
// listings and messages is the shared library's (compare/listing_text.h).

#include "document/errors.h"
#include "document/template_file.h"
#include "values/data_folders.h"
#include "values/listing_text.h"
#include "values/value_context.h"
#include "values/value_settings.h"

#include <concepts>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Validator;
} // namespace CLI

namespace brenvik::cli {

struct Tool;

inline constexpr int ExitOk = 0;
inline constexpr int ExitRefused = 1; // a file or an edit refused, a read stopped, a difference
inline constexpr int ExitUsage = 2;

// Found wrong after the arguments were parsed (an empty output path, an output that is one
// of the inputs): exit status 2, before anything is written.
class UsageError : public Error {
public:
    explicit UsageError(const std::string& utf8) : Error(utf8, MessageEncoding::Utf8) {}
};

// Standard output cannot take what is written (a full disk, a closed pipe): exit status 2.
class StandardOutputError : public IoError {
public:
    using IoError::IoError;
};

// An error about one file named on the command line, shown as "PATH: MESSAGE" with the path
// as the user typed it. The message is escaped for showing already (as listings escape);
// what() is the whole line, Subject() the path, WithoutSubject() the message alone.
class FileError : public Error {
public:
    FileError(const std::string& path, const std::string& shownMessage, bool usage = false)
        : Error(EscapePath(path) + ": " + shownMessage, MessageEncoding::Utf8), usage_(usage) {
        SetSubject(path, shownMessage);
    }
    [[nodiscard]] bool Usage() const noexcept { return usage_; }

private:
    bool usage_;
};

// The message of error, escaped for showing, without the file path when it is about that
// file (the core's own quoting of it dropped); nothing when it names another file.
[[nodiscard]] std::optional<std::string> MessageWithoutPath(const std::string& path,
                                                            const Error& error);

// Runs body; an error it raises about the file becomes a FileError naming path once. One
// that names another file goes on as it is.
template <class Body> auto AboutFile(const std::string& path, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const FileError&) {
        throw;
    } catch (const StandardOutputError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (const Error& error) {
        if (std::optional<std::string> message = MessageWithoutPath(path, error))
            throw FileError(path, *message);
        throw;
    }
}

// The data folders and the decimal separator, as the shared library takes them.
using Settings = ValueSettings;

// The data folders as the editor finds them (see ChooseDataLocations): "data" beside the
// running executable in a build, else $XDG_DATA_HOME/brenvik and then the installed
// <prefix>/share/brenvik. argv0 serves when /proc is not there.
[[nodiscard]] DataSearchPath DefaultDataFolders(const std::string& argv0);
// The decimal separator of the locale the environment names. The global locale is set back
// to "C" afterwards, so nothing else in the process depends on it.
[[nodiscard]] char DecimalSeparatorFromEnvironment();

// Standard output gathered in one large buffer: listings of hundreds of megabytes must not
// pay for a system call per line.
class Output {
public:
    explicit Output(std::FILE* stream) : stream_(stream) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= FlushSize) Flush();
        return *this;
    }
    Output& operator<<(char c) {
        buffer_.push_back(c);
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char>) Output& operator<<(Number number) {
        return *this << std::string_view(std::to_string(number));
    }
    // Bytes at once, after what is buffered; large pieces go out without a copy.
    void Write(std::string_view bytes);
    // Throws StandardOutputError when the stream cannot take the bytes (a full disk, a
    // closed pipe).
    void Flush();

private:
    static constexpr std::size_t FlushSize = 1 << 20;
    // A piece this large goes out as it is: copying a listing of gigabytes once more would
    // cost more than the calls it saves.
    static constexpr std::size_t LargePiece = 1 << 16;
    std::FILE* stream_ = nullptr;
    std::string buffer_;
    bool failed_ = false; // said once; what follows is dropped
};

// One line on standard error, at once.
void Message(std::string_view text);
// What is shown for error: its message escaped as listings are, after the file it is about.
[[nodiscard]] std::string ShownMessage(const std::exception& error);

// The whole content of a file, or of standard input for "-". Errors name the file.
[[nodiscard]] Bytes ReadInput(const std::string& path);

// An output argument: "-" is standard output.
[[nodiscard]] inline bool IsStandardOutput(const std::string& output) {
    return output == "-";
}
// Refuses (UsageError) an empty output path, and an output that is the same file as input
// (through links or other spellings), read as another kind of file than the one written:
// writing would destroy what is being read. inputKind names it in the message.
void CheckOutput(const std::string& output, const std::string& input, const std::string& inputKind);
// The file the writer makes, to output: a file replaced safely, or standard output for "-".
void WriteOutputFile(Tool& tool, const std::string& output,
                     const std::function<void(const std::function<void(ByteView)>&)>& produce);
// A template to output, the same way.
void WriteTemplateTo(Tool& tool, const TemplateDocument& doc, const std::string& output);
// An empty value for -o is refused at parsing (exit status 2).
[[nodiscard]] const CLI::Validator& NonEmptyPath();

// A template read from disk, with how far the read got.
struct LoadedTemplate {
    std::string Path; // as the user gave it
    TemplateDocument Doc;
    ReadResult Result;
    int ClassesRead = 0; // classes whose header was read; the last may be where it stopped
    // A read stopped by damage inside the classes or the strings (a size or a count past the
    // end, a class name index past the table): the reader's message and the class it was in,
    // escaped for showing, without the path. Empty otherwise.
    std::string Damage;

    [[nodiscard]] bool Complete() const { return Result.Outcome == ReadOutcome::Completed; }
    [[nodiscard]] std::string ClassName(int index) const;
    // "stopped: why (and where)", for a stopped read.
    [[nodiscard]] std::string StopText() const;
    // The line for standard error about a stopped read, after the path as given: "the read
    // stopped: ..." at a wrong class end marker, the reader's own "Damaged template: ..." at
    // damage.
    [[nodiscard]] std::string StopMessage(const std::string& shownPath) const;
};

// Reads path. A file refused by the header checks throws a Refusal with the reader's own
// message, and one that cannot be read an IoError. A read stopped after them, at a wrong
// class end marker or at damage, returns what it read (see Damage).
[[nodiscard]] LoadedTemplate LoadTemplate(const std::string& path);
// For the commands that write: like LoadTemplate, but a stopped read is refused too (a
// partly read document is never written; damage with the reader's message), and so is a
// document that cannot be written back (CheckWritable), before anything is changed.
[[nodiscard]] LoadedTemplate LoadCompleteTemplate(const std::string& path);
// LoadCompleteTemplate of each path, read side by side on threads of their own. When any
// fails, the error of the first failing path (in the order given) is thrown.
[[nodiscard]] std::vector<LoadedTemplate>
LoadCompleteTemplates(const std::vector<std::string>& paths);

// The class a CLASS argument names: a decimal index, or else the first class whose name
// equals it, letter case ignored. Throws a Refusal naming the argument.
[[nodiscard]] int FindClass(const LoadedTemplate& file, std::string_view argument);
// Property row of class classIndex; throws a Refusal when there is no such row.
[[nodiscard]] TProperty& PropertyAt(LoadedTemplate& file, int classIndex, long long row);

// A file to work on, from the FILE arguments: folders searched for *.tple recursively (sorted),
// or the argument itself. error tells why a folder could not be searched.
struct Target {
    std::string path;
    std::string error;
};
[[nodiscard]] std::vector<Target> CollectTargets(const std::vector<std::string>& arguments);

// A JSON string for UTF-8 text; what is not UTF-8 is replaced.
void WriteJsonString(Output& out, std::string_view utf8);
[[nodiscard]] std::string JsonString(std::string_view utf8);

// The grid key and the display text of a property, escaped for a listing.
[[nodiscard]] std::string RowLine(const TemplateDocument& doc, const TProperty& property,
                                  const ValueContext& context);

// The commands register what they run; main runs the one the user chose after parsing.
using CommandTable = std::map<const CLI::App*, std::function<int()>>;

struct Tool {
    Settings settings;
    Output out{stdout};
    CommandTable commands;
};

void AddInspectCommands(CLI::App& app, Tool& tool);
void AddEditCommands(CLI::App& app, Tool& tool);
void AddVerifyCommand(CLI::App& app, Tool& tool);
void AddCollaborationCommands(CLI::App& app, Tool& tool);
void AddFindCommand(CLI::App& app, Tool& tool);
void AddMergeModsCommand(CLI::App& app, Tool& tool);

} // namespace brenvik::cli

/*
 * Turns what a user types into data folders, loaded templates, classes, rows and output
 * destinations, and turns failures into messages that name the file. Reading goes through
 * LoadTemplate, which keeps a partial document when damage comes after the header checks;
 * LoadCompleteTemplate builds on it and refuses such a document. Errors about a file pass through
 * AboutFile, which asks MessageWithoutPath for the text so that the path is shown once. Standard
 * output gathers in the buffer of an Output, which has no flushing destructor, so Flush must
 * follow the last write or the tail is lost.
 */
#include "tool.h"

#include "build_config.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "values/grid_key.h"
#include "values/value_display.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

namespace brenvik::cli {

DataSearchPath DefaultDataFolders(const std::string& argv0) {
    std::filesystem::path exe = platform::ExecutablePath();
    if (exe.empty()) {
        // A relative argv0 is resolved against the current directory: "bin/tple" run from /work
        // gives /work/bin/tple, whose parent is the folder searched from. If even that fails,
        // argv0 is used as typed.
        std::error_code error;
        exe = std::filesystem::absolute(platform::PathFromUtf8(argv0), error);
        if (error) exe = platform::PathFromUtf8(argv0);
    }
    return ProgramDataLocations(exe.parent_path(), build::DataDirFromBinDir).Data;
}

char DecimalSeparatorFromEnvironment() {
    char separator = '.';
    // The empty name takes the locale from the environment. When it names one that is not
    // installed, the call returns null and the full stop stays.
    if (std::setlocale(LC_ALL, "") != nullptr) {
        const std::lconv* conventions = std::localeconv();
        const char* point = conventions ? conventions->decimal_point : nullptr;
        // A separator of more than one byte (outside ASCII) cannot stand in a single-byte
        // number text; the full stop is the fallback the display rules name.
        if (point && point[0] != '\0' && point[1] == '\0' &&
            static_cast<unsigned char>(point[0]) < 0x80)
            separator = point[0];
    }
    // The separator is already copied out here; the lconv data belongs to the C library and may
    // change with this call. The locale is process-wide, so this function belongs before any other
    // thread starts.
    std::setlocale(LC_ALL, "C");
    return separator;
}

namespace {

[[noreturn]] void FailStandardOutput(int error) {
    throw StandardOutputError(std::string("Cannot write to standard output: ") +
                              std::strerror(error));
}

} // namespace

// Pieces under 64 KiB are copied and leave with the buffer once it holds 1 MiB; a piece of exactly
// 65536 bytes already takes the direct path.
void Output::Write(std::string_view bytes) {
    if (failed_) return;
    if (bytes.size() < LargePiece) {
        buffer_.append(bytes);
        if (buffer_.size() >= FlushSize) Flush();
        return;
    }
    // What was buffered earlier has to go out first, or the large piece would overtake it.
    Flush();
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
        // Set before the throw, so that a later Write or Flush, perhaps during cleanup, drops its
        // bytes quietly instead of raising the same error again.
        failed_ = true;
        FailStandardOutput(errno);
    }
}

void Output::Flush() {
    if (failed_) {
        buffer_.clear();
        return;
    }
    bool complete = true;
    if (!buffer_.empty()) {
        complete = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) == buffer_.size();
        // Cleared even after a short write: part of it may have gone out, and sending it again
        // would repeat those bytes.
        buffer_.clear();
    }
    // A short fwrite skips fflush, so errno still tells of the first failure. With an empty buffer
    // the stream is still flushed, which pushes out large pieces that Write handed over directly.
    if (complete && std::fflush(stream_) != 0) complete = false;
    if (!complete) {
        failed_ = true;
        FailStandardOutput(errno);
    }
}

std::optional<std::string> MessageWithoutPath(const std::string& path, const Error& error) {
    const std::string& subject = error.Subject();
    if (!subject.empty()) {
        std::error_code status;
        // The plain comparison comes first because equivalent needs files that exist: an error
        // about a missing file still matches by its text. With an error code, equivalent returns
        // false on failure instead of throwing.
        if (subject == path || std::filesystem::equivalent(platform::PathFromUtf8(subject),
                                                           platform::PathFromUtf8(path), status))
            return EscapeUtf8(error.WithoutSubject());
        // Tells AboutFile to pass the error on unchanged, since it is about another file.
        return std::nullopt;
    }
    return MessageText(error);
}

void CheckOutput(const std::string& output, const std::string& input,
                 const std::string& inputKind) {
    if (output.empty()) throw UsageError("An empty output path names no file");
    // Neither standard stream has a path to compare, so there is nothing more to check.
    if (IsStandardOutput(output) || input == "-") return;
    std::error_code status;
    // An output that does not exist yet makes this false, so a new file passes. Hard links and
    // other spellings of the input's path are caught, which comparing the texts would miss.
    if (std::filesystem::equivalent(platform::PathFromUtf8(output), platform::PathFromUtf8(input),
                                    status))
        throw FileError(output,
                        "is the same file as " + inputKind + " \"" + EscapePath(input) +
                            "\"; writing it would destroy what is read. Nothing was written",
                        true);
}

// produce is handed a sink and calls it with each piece in order, so the same producer serves a
// file and standard output.
void WriteOutputFile(Tool& tool, const std::string& output,
                     const std::function<void(const std::function<void(ByteView)>&)>& produce) {
    if (output.empty()) throw UsageError("An empty output path names no file");
    if (IsStandardOutput(output)) {
        produce([&](ByteView bytes) { tool.out.Write(bytes); });
        tool.out.Flush();
        return;
    }
    AboutFile(output, [&] {
        FileWriter writer(output);
        produce([&](ByteView bytes) { writer.Write(bytes); });
        // Reached only when produce returns normally; an exception from it leaves the writer
        // uncommitted.
        writer.Commit();
    });
}

void WriteTemplateTo(Tool& tool, const TemplateDocument& doc, const std::string& output) {
    if (output.empty()) throw UsageError("An empty output path names no file");
    if (IsStandardOutput(output)) {
        WriteTemplateToSink(doc, [&](ByteView bytes) { tool.out.Write(bytes); });
        tool.out.Flush();
        return;
    }
    AboutFile(output, [&] { WriteTemplate(doc, output); });
}

// CLI11 takes an empty result as acceptance and any other text as the error to show. The static is
// built on the first call, so the returned reference stays valid afterwards.
const CLI::Validator& NonEmptyPath() {
    static const CLI::Validator validator(
        [](std::string& text) {
            return text.empty() ? std::string("an empty path names no file") : std::string();
        },
        "");
    return validator;
}

void Message(std::string_view text) {
    // Text and newline are joined so that the line goes out in one call and is less likely to be
    // split by other output.
    std::string line(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string ShownMessage(const std::exception& error) {
    if (dynamic_cast<const FileError*>(&error) != nullptr) return error.what(); // escaped already
    return MessageText(error);
}

Bytes ReadInput(const std::string& path) {
    if (path != "-") return AboutFile(path, [&] { return ReadWholeFile(path); });
    return AboutFile("standard input", [] {
        const FileContents contents = ReadStandardInputContents();
        return Bytes(contents.View());
    });
}

// The class header holds an index into the document's strings rather than the name itself.
std::string LoadedTemplate::ClassName(int index) const {
    return Doc.StringOrEmpty(Doc.ClassHeaders.at(static_cast<std::size_t>(index)).NameIndex);
}

std::string LoadedTemplate::StopText() const {
    // Damage comes first because LoadTemplate has already added the class to it; going on would
    // name a class twice.
    if (!Damage.empty()) return "stopped: " + Damage;
    // The reader's message says where already; the offset alone serves when it has none.
    std::string text = Result.Message.empty()
                           ? "stopped at offset " + std::to_string(Result.StopOffset)
                           : "stopped: " + Result.Message;
    // ClassesRead counts names read, so the class at ClassesRead - 1 is the last one with a known
    // name: after 3 names it is index 2. At 0 there is no class to name.
    if (ClassesRead > 0) text += " (class \"" + EscapeText(ClassName(ClassesRead - 1)) + "\")";
    return text;
}

std::string LoadedTemplate::StopMessage(const std::string& shownPath) const {
    return shownPath + ": " + (Damage.empty() ? "the read " + StopText() : Damage);
}

namespace {

// Counts the classes read, and knows which class the reader is in when a read fails.
class CountingObserver : public ReadObserver {
public:
    explicit CountingObserver(int& classesRead) : classesRead_(classesRead) {}
    void DocumentDiscarded() override { discarded_ = true; }
    // Dropping the old name matters when the read fails between a class entry and its name: Where
    // then gives the new index alone, not the previous class's name beside it.
    void ClassEntryReached(int index) override {
        current_ = index;
        currentName_.reset();
    }
    void ClassNameRead(const std::string& name) override {
        ++classesRead_;
        currentName_ = name;
    }
    // " (in class N \"NAME\")" for a failure inside a class, else nothing; UTF-8.
    [[nodiscard]] std::string Where() const {
        // Still -1 before the first class entry, so a failure there gets no class note.
        if (current_ < 0) return {};
        std::string where = " (in class " + std::to_string(current_);
        if (currentName_) where += " \"" + EscapeText(*currentName_) + "\"";
        return where + ")";
    }
    // The header checks passed: from here on the document holds what the read got.
    [[nodiscard]] bool Discarded() const { return discarded_; }

private:
    int& classesRead_;
    bool discarded_ = false;
    int current_ = -1;
    std::optional<std::string> currentName_;
};

} // namespace

LoadedTemplate LoadTemplate(const std::string& path) {
    return AboutFile(path, [&] {
        LoadedTemplate file;
        file.Path = path;
        // The observer writes straight into file.ClassesRead, so the count is right even when
        // ReadTemplate leaves by an exception.
        CountingObserver observer(file.ClassesRead);
        // Damage met after the header checks stops the read there: the document keeps what
        // was read before it. Before them, nothing was read.
        auto stopAt = [&](const std::string& damage) {
            if (!observer.Discarded()) throw FileError(path, damage);
            file.Damage = damage;
            // The result is filled in by hand because the exception kept ReadTemplate from
            // returning one. The offset of -1 is not shown: StopText returns Damage before it
            // looks at the offset.
            file.Result = {ReadOutcome::Stopped, damage, -1};
        };
        try {
            file.Result = ReadTemplate(file.Doc, path, observer);
        } catch (const DamagedFileError& error) {
            // "Damaged template: ..." says it already.
            stopAt(MessageText(error) + observer.Where());
        } catch (const ListIndexError& error) {
            stopAt("Damaged template: " + MessageText(error) + observer.Where());
        }
        if (file.Result.Outcome == ReadOutcome::Refused) throw Refusal(file.Result.Message);
        // A complete read takes the count from the document itself, which replaces the observer's
        // tally.
        if (file.Complete()) file.ClassesRead = file.Doc.ClassProperties.RowCount();
        return file;
    });
}

LoadedTemplate LoadCompleteTemplate(const std::string& path) {
    LoadedTemplate file = LoadTemplate(path);
    // Damage also makes the read incomplete, so it is tested first; otherwise its own message
    // would be wrapped in the general one below.
    if (!file.Damage.empty()) throw FileError(path, file.Damage);
    if (!file.Complete())
        throw FileError(path, "Damaged template: the read " + file.StopText() +
                                  "; a partly read template is not used");
    AboutFile(path, [&] { CheckWritable(file.Doc); });
    return file;
}

std::vector<LoadedTemplate> LoadCompleteTemplates(const std::vector<std::string>& paths) {
    // Reading is most of the time of diff and merge; the files do not depend on each other.
    std::vector<std::future<LoadedTemplate>> reads;
    // One thread starts per path. The lambda holds a reference to the caller's string, which stays
    // valid because all reads are waited for before this function returns.
    for (const std::string& path : paths)
        reads.push_back(
            std::async(std::launch::async, [&path] { return LoadCompleteTemplate(path); }));
    std::vector<LoadedTemplate> files;
    for (auto& read : reads)
        read.wait();
    // Taking results in the order of paths keeps files[i] matched to paths[i], and makes the first
    // failing path decide the error, however the threads finished.
    for (auto& read : reads)
        files.push_back(read.get());
    return files;
}

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

int FindClass(const LoadedTemplate& file, std::string_view argument) {
    // Nine digits at most keep stoi within a 32-bit int: 999999999 fits, while ten digits might
    // not. Longer numbers are tried as names.
    if (AllDigits(argument) && argument.size() <= 9) {
        const int index = std::stoi(std::string(argument));
        // An index past the end falls through to the name search, so "500" can still find a class
        // of that name in a template with 20 classes.
        if (index < file.ClassesRead) return index;
    }
    // Names in the document are compared in code page 1252, so the UTF-8 argument is converted
    // once before the loop.
    const std::string name = StrictUtf8ToCp1252(argument, "CLASS");
    for (int i = 0; i < file.ClassesRead; ++i)
        if (SameText(file.ClassName(i), name)) return i;
    // Without this case the message below would offer an index from 0 to -1.
    if (file.ClassesRead == 0)
        throw Refusal("No class \"" + std::string(argument) + "\": the template has no classes",
                      MessageEncoding::Utf8);
    throw Refusal("No class \"" + std::string(argument) + "\": give an index from 0 to " +
                      std::to_string(file.ClassesRead - 1) + " or a class name",
                  MessageEncoding::Utf8);
}

// classIndex has to be valid already, as one from FindClass is; only row is checked here. The
// reference points into file.Doc, so an edit through it changes the loaded document.
TProperty& PropertyAt(LoadedTemplate& file, int classIndex, long long row) {
    auto& properties = file.Doc.ClassProperties.Row(classIndex);
    if (row < 0 || row >= static_cast<long long>(properties.size()))
        throw Refusal("No row " + std::to_string(row) + " in class \"" +
                      file.ClassName(classIndex) + "\": it has " +
                      std::to_string(properties.size()) + " properties");
    return properties[static_cast<std::size_t>(row)];
}

namespace {

// Letter case is ignored, so "A.TPLE" counts too. The unsigned char parameter matters: tolower is
// undefined for negative values, which bytes above 127 can be.
bool IsTemplateName(const std::filesystem::path& path) {
    std::string extension = platform::Utf8FromPath(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".tple";
}

} // namespace

std::vector<Target> CollectTargets(const std::vector<std::string>& arguments) {
    std::vector<Target> targets;
    for (const std::string& argument : arguments) {
        std::error_code error;
        const std::filesystem::path folder = platform::PathFromUtf8(argument);
        if (!std::filesystem::is_directory(folder, error)) {
            // Whatever is not a folder goes through unchecked, a missing file included, so that
            // opening it later reports the error under the name typed.
            targets.push_back({argument, {}});
            continue;
        }
        std::vector<std::string> found;
        // Links to folders are not followed by default, which keeps a link back to a parent from
        // looping.
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            // Kept apart from error, which ends the loop: an entry whose type cannot be read is
            // skipped and the search goes on.
            std::error_code typeError;
            if (it->is_regular_file(typeError) && IsTemplateName(it->path()))
                found.push_back(platform::Utf8FromPath(it->path()));
        }
        // Directory order is unspecified, so sorting makes runs repeatable. It works within one
        // folder argument; the arguments keep their own order.
        std::sort(found.begin(), found.end());
        for (std::string& path : found)
            targets.push_back({std::move(path), {}});
        // A search that breaks off keeps the files found before it, and the folder itself follows
        // them as a target carrying the reason.
        if (error) targets.push_back({argument, "Cannot search the folder: " + error.message()});
    }
    return targets;
}

// Most texts need no escaping and are quoted as they stand (hex forms of large values among
// them); the library escapes the rest.
void WriteJsonString(Output& out, std::string_view utf8) {
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain)
        out << '"' << utf8 << '"';
    else
        out << JsonString(utf8);
}

std::string JsonString(std::string_view utf8) {
    // The arguments ask for one line without indentation, non-ASCII characters left as they are,
    // and invalid bytes replaced rather than raised as an exception.
    return nlohmann::json(std::string(utf8))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string RowLine(const TemplateDocument& doc, const TProperty& property,
                    const ValueContext& context) {
    const std::string_view typeName = doc.TypeNameOf(property);
    // Key and value are escaped separately and the tab is added between them afterwards, so the
    // separator itself is not escaped.
    std::string line = EscapeText(GridKey(doc.NameOf(property), typeName, property.Offset()));
    line += '\t';
    line += EscapeText(FormatValue(typeName, property.Data(), context));
    return line;
}

} // namespace brenvik::cli

// tple verify: does every template read and write back to itself?

#include "tool.h"

#include "document/errors.h"
#include "document/file_io.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace brenvik::cli {

namespace {

struct Span {
    std::int64_t begin, end; // [begin, end)
};

// The bytes a write may change in an unedited document: the header word, the property word
// of every record and the section byte. Bytes after the string section are dropped by the
// writer and are handled by the caller.
std::vector<Span> FixedFields(const TemplateDocument& doc) {
    std::vector<Span> spans;
    spans.push_back({8, 10});
    for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
        for (const TProperty& property : doc.ClassProperties.Row(i)) {
            const std::int64_t record = static_cast<std::int64_t>(property.Offset) - 10;
            spans.push_back({record + 4, record + 6});
        }
    const std::int64_t section = doc.StringTableOffset;
    spans.push_back({section + 4, section + 5});
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    return spans;
}

// The first offset where the rewrite differs from the file, outside the fixed fields.
std::optional<std::int64_t> FirstDifference(ByteView original, ByteView written,
                                            const std::vector<Span>& fixedFields) {
    const auto common = static_cast<std::int64_t>(std::min(original.size(), written.size()));
    std::int64_t position = 0;
    auto compareUpTo = [&](std::int64_t end) -> std::optional<std::int64_t> {
        end = std::min(end, common);
        if (position < end) {
            const auto length = static_cast<std::size_t>(end - position);
            const auto at = static_cast<std::size_t>(position);
            if (std::memcmp(original.data() + at, written.data() + at, length) != 0) {
                const auto mismatch = std::mismatch(
                    original.begin() + at, original.begin() + at + length, written.begin() + at);
                return static_cast<std::int64_t>(mismatch.first - original.begin());
            }
        }
        return std::nullopt;
    };
    for (const Span& span : fixedFields) {
        if (auto difference = compareUpTo(span.begin)) return difference;
        position = std::max(position, span.end);
    }
    if (auto difference = compareUpTo(common)) return difference;
    // A longer file only has bytes after the string section, which the writer drops.
    if (original.size() < written.size()) return common;
    return std::nullopt;
}

enum class Verdict { Same, Differs, NotWritable, Unreadable };

struct FileVerdict {
    Verdict verdict = Verdict::Same;
    std::string text; // UTF-8, escaped for the listing
};

FileVerdict VerifyFile(const std::string& path) {
    // One damaged file must not end the check of the thousands after it: whatever stops
    // this file is its verdict.
    try {
        LoadedTemplate file = LoadTemplate(path);
        if (!file.Complete()) return {Verdict::Unreadable, "read " + file.StopText()};
        if (const std::string reason = UnwritableReason(file.Doc); !reason.empty())
            return {Verdict::NotWritable, "cannot be written back: " + EscapeText(reason)};
        const Bytes written = WriteTemplateToBytes(file.Doc);
        FileReader reader(path);
        const Bytes original = reader.ReadBytes(reader.Size());
        if (const auto offset = FirstDifference(original, written, FixedFields(file.Doc)))
            return {Verdict::Differs, "DIFFERS at offset " + std::to_string(*offset)};
        return {Verdict::Same, "OK"};
    } catch (const std::exception& error) {
        return {Verdict::Unreadable, MessageText(error)};
    }
}

bool IsTemplateName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".tple";
}

struct Target {
    std::string path;
    std::string error; // set when a folder could not be searched
};

std::vector<Target> CollectTargets(const std::vector<std::string>& arguments) {
    std::vector<Target> targets;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error)) {
            targets.push_back({argument, {}});
            continue;
        }
        std::vector<std::string> found;
        std::filesystem::recursive_directory_iterator it(
            argument, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && IsTemplateName(it->path()))
                found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        for (std::string& path : found)
            targets.push_back({std::move(path), {}});
        if (error) targets.push_back({argument, "Cannot search the folder: " + error.message()});
    }
    return targets;
}

// A progress line on a terminal only; redirected standard error stays clean for scripts.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    ~Progress() {
        if (drawn_) std::fputs("\r\033[K", stderr);
    }
    void Update(std::size_t done) {
        if (!shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        drawn_ = true;
        std::fprintf(stderr, "\rverify: %zu of %zu files", done, total_);
        std::fflush(stderr);
    }

private:
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

int RunVerify(Tool& tool, const std::vector<std::string>& arguments) {
    const std::vector<Target> targets = CollectTargets(arguments);
    if (targets.empty()) {
        Message("No template files (*.tple) found");
        return ExitRefused;
    }
    std::size_t same = 0, differ = 0, notWritable = 0, unreadable = 0;
    {
        Progress progress(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            progress.Update(i);
            const Target& target = targets[i];
            const FileVerdict result =
                target.error.empty() ? VerifyFile(target.path)
                                     : FileVerdict{Verdict::Unreadable, EscapeUtf8(target.error)};
            switch (result.verdict) {
            case Verdict::Same:
                ++same;
                break;
            case Verdict::Differs:
                ++differ;
                break;
            case Verdict::NotWritable:
                ++notWritable;
                break;
            case Verdict::Unreadable:
                ++unreadable;
                break;
            }
            tool.out << target.path << ": " << result.text << '\n';
        }
        progress.Update(targets.size());
    }
    tool.out << targets.size() << (targets.size() == 1 ? " file: " : " files: ") << same << " OK, "
             << differ << " differ, " << notWritable << " cannot be written back, " << unreadable
             << " unreadable\n";
    return differ == 0 && notWritable == 0 && unreadable == 0 ? ExitOk : ExitRefused;
}

} // namespace

void AddVerifyCommand(CLI::App& app, Tool& tool) {
    auto arguments = std::make_shared<std::vector<std::string>>();
    CLI::App* verify =
        app.add_subcommand("verify", "Check that files read and write back unchanged");
    verify->footer(
        "Reads each FILE (folders are searched for *.tple) and checks that writing it back "
        "reproduces it, allowing only the header word, the property words, the section byte "
        "and bytes after the string section to differ. Prints one line per file: \"OK\", "
        "\"DIFFERS at offset N\", \"cannot be written back: \" and why (a file that reads "
        "but that a save refuses, such as one whose string section lies inside its classes), "
        "or why it could not be read; then a summary. Exit status 1 when any file differs, "
        "cannot be written back or could not be read. Shows a progress line on standard "
        "error when that is a terminal.");
    verify->add_option("FILE", *arguments, "Template files or folders")->required()->type_name("");
    tool.commands[verify] = [&tool, arguments] { return RunVerify(tool, *arguments); };
}

} // namespace brenvik::cli

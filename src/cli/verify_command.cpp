// tple verify: does every template read and write back to itself?

#include "tool.h"

#include "document/errors.h"
#include "document/template_file.h"
#include "platform/process.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace brenvik::cli {

namespace {

// Compares a rewrite, handed over in pieces as the writer makes it, with the file it was
// read from, outside the fields a write may change: nothing of the rewrite is kept.
class RewriteComparer {
public:
    // Only a view of the bytes is kept, so whatever owns them must outlive the comparer. The
    // cursor is only ever moved forward, so it has to give its fields in ascending order.
    RewriteComparer(ByteView original, FixedFieldCursor fixedFields)
        : original_(original), fixed_(std::move(fixedFields)) {}

    // Pieces must come in file order without gaps, as each is taken to start at offset written_.
    // With a fixed field from 4 to 8 and a first piece of 10 bytes, bytes 0 to 3 are compared, at
    // jumps to 8, and bytes 8 and 9 are compared.
    void operator()(ByteView piece) {
        // Once a difference is known, later pieces are counted but not compared, so the first
        // offset stands.
        if (difference_) {
            written_ += static_cast<std::int64_t>(piece.size());
            return;
        }
        const auto size = static_cast<std::int64_t>(original_.size());
        std::int64_t at = written_;
        const std::int64_t end = written_ + static_cast<std::int64_t>(piece.size());
        while (at < end && !difference_) {
            // A field that ends at or before this offset is done with; one that reaches into the
            // next piece stays current and goes on being skipped there.
            while (fixed_.Current() && fixed_.Current()->End <= at)
                fixed_.Advance();
            std::int64_t stop = end;
            if (const auto& field = fixed_.Current()) {
                if (field->Begin <= at) {
                    at = std::min(end, field->End); // inside a fixed field
                    continue;
                }
                stop = std::min(stop, field->Begin);
            }
            // This test comes after the skip above, so bytes past the file's end that lie in a
            // fixed field are not caught here but by the length test in Difference().
            if (at >= size) {
                // Longer than the file: the first byte the file does not have.
                difference_ = size;
                break;
            }
            const std::int64_t common = std::min(stop, size);
            const char* mine = piece.data() + (at - written_);
            const char* theirs = original_.data() + at;
            const auto length = static_cast<std::size_t>(common - at);
            // memcmp settles an equal stretch, and mismatch runs only to find the place. When the
            // stretch starts at offset 100 and its fourth byte is unlike, the difference is 103.
            if (std::memcmp(mine, theirs, length) != 0)
                difference_ = at + (std::mismatch(mine, mine + length, theirs).first - mine);
            at = common;
        }
        written_ = end;
    }

    // The first offset where the rewrite differs from the file; a rewrite that ends early
    // differs where it ends.
    [[nodiscard]] std::optional<std::int64_t> Difference() const {
        const auto size = static_cast<std::int64_t>(original_.size());
        if (!difference_ && written_ != size) return std::min(written_, size);
        return difference_;
    }

private:
    ByteView original_;
    FixedFieldCursor fixed_;
    std::int64_t written_ = 0;
    std::optional<std::int64_t> difference_;
};

// NotWritable is for a file that reads but that UnwritableReason turns down; Unreadable also takes
// in whatever ends the check by an exception.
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
        if (!file.Damage.empty()) return {Verdict::Unreadable, file.Damage};
        if (!file.Complete()) return {Verdict::Unreadable, "read " + file.StopText()};
        if (const std::string reason = UnwritableReason(file.Doc); !reason.empty())
            return {Verdict::NotWritable, "cannot be written back: " + EscapeText(reason)};
        // The document holds the file's bytes as read: the rewrite is compared with them.
        RewriteComparer comparer(file.Doc.FileBytes(), FixedFieldCursor(file.Doc));
        WriteTemplateToSink(file.Doc, std::ref(comparer));
        if (const auto offset = comparer.Difference())
            return {Verdict::Differs, "DIFFERS at offset " + std::to_string(*offset)};
        return {Verdict::Same, "OK"};
    } catch (const Error& error) {
        // The listing names the file already.
        if (error.Subject() == path && dynamic_cast<const FileError*>(&error) != nullptr)
            return {Verdict::Unreadable, error.WithoutSubject()};
        return {Verdict::Unreadable, ShownMessage(error)};
    } catch (const std::exception& error) {
        return {Verdict::Unreadable, ShownMessage(error)};
    }
}

// A progress line on a terminal only; redirected standard error stays clean for scripts.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(platform::IsTerminal(stderr)) {}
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
        // The inner block ends the progress line's life before the summary is written, so the line
        // is erased first.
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
        "reproduces it byte for byte, bytes after the string section included, allowing only "
        "the header word, the property words and the section byte to differ. Prints one line per file: \"OK\", "
        "\"DIFFERS at offset N\", \"cannot be written back: \" and why (a file that reads "
        "but that a save refuses, such as one whose string section lies inside its classes), "
        "or why it could not be read; then a summary. Exit status 1 when any file differs, "
        "cannot be written back or could not be read. Shows a progress line on standard "
        "error when that is a terminal.");
    verify->add_option("FILE", *arguments, "Template files or folders")->required()->type_name("");
    tool.commands[verify] = [&tool, arguments] { return RunVerify(tool, *arguments); };
}

} // namespace brenvik::cli

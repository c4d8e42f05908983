// tple find: where a text appears in templates, with the class and property around it.

#include "tool.h"

#include "compare/element_path.h"
#include "document/errors.h"
#include "document/text.h"
#include "platform/files.h"
#include "search/search_conditions.h"
#include "search/template_search.h"
#include "search/value_setting.h"
#include "values/lookup_files.h"
#include "values/value_display.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brenvik::cli {

namespace {

constexpr int ExitNoMatch = 1;
constexpr int ExitTrouble = 2; // as grep: some file could not be searched

struct FindOptions {
    std::string pattern;
    std::vector<std::string> paths;
    bool classes = false, properties = false, types = false, values = false;
    bool ignoreCase = false, matchCase = false, wholeWord = false;
    bool json = false, count = false, recursive = false;
    std::optional<std::string> inClass;
    std::vector<std::string> where;
    std::optional<std::string> set;
};

// What --in-class and --where ask, in single-byte text, with the pattern's letter case and
// whole-word rules.
SearchConditions ConditionsOf(const FindOptions& options) {
    SearchConditions conditions;
    if (options.inClass) conditions.InClass = StrictUtf8ToCp1252(*options.inClass, "--in-class");
    for (const std::string& where : options.where)
        conditions.Where.push_back(ParseWhereCondition(StrictUtf8ToCp1252(where, "--where")));
    conditions.MatchCase = options.matchCase;
    conditions.WholeWord = options.wholeWord;
    return conditions;
}

// The properties of one piece of work. What the makers ahead of the one being written have
// found waits for it, so pieces are small: their lines stay well below SlotLimit (at which a
// maker would stop) and all of them below HeldLimit, while handing them out still costs
// nothing beside the search.
constexpr std::int64_t PropertiesPerPiece = 2000;
// What a maker hands to output at a time, what one slot may hold not yet written, and what
// all of them may hold beside the one being written.
constexpr std::size_t SpillBytes = 64 << 10;
constexpr std::size_t SlotLimit = 512 << 10;
constexpr std::size_t HeldLimit = 8 << 20;
// Once the makers keep the writer waiting this long, what was written so far goes out: a
// reader sees sparse matches as they are found.
constexpr std::chrono::milliseconds FlushAfter{10};

// The output stopped (standard output closed or full): a maker gives its work up. No
// std::exception, so that no file takes it for an error of its own.
struct WritingStopped {};

// Text made on worker threads, written in the order of its slots: a slot's text goes out
// while it is being made, once every slot before it is finished. Slots are claimed in order
// at most a window ahead of the one being written, and a maker waits while its slot holds
// SlotLimit bytes not yet written or, unless its slot is the one being written, while all
// hold HeldLimit: what is held stays bounded however much is found. The text comes in
// chunks whose buffers go back to the makers once written, so that a long run allocates
// no more after its start.
class OrderedOutput {
public:
    OrderedOutput(std::size_t slots, std::size_t window)
        : slots_(slots),
          ring_(std::clamp<std::size_t>(window, 1, std::max<std::size_t>(slots, 1))) {}

    // For makers: the next slot to fill, or nothing when all are taken or the writing stopped.
    std::optional<std::size_t> Claim() {
        std::unique_lock lock(mutex_);
        makers_.wait(lock,
                     [&] { return stopped_ || next_ >= slots_ || next_ < head_ + ring_.size(); });
        if (stopped_ || next_ >= slots_) return std::nullopt;
        return next_++;
    }
    // Takes text into slot, leaving text an empty buffer to go on with; throws WritingStopped
    // once the writing stopped.
    void Append(std::size_t index, std::string& text) {
        std::unique_lock lock(mutex_);
        Slot& slot = SlotOf(index);
        makers_.wait(lock, [&] {
            return stopped_ || (slot.Bytes < SlotLimit && (index == head_ || held_ < HeldLimit));
        });
        if (stopped_) throw WritingStopped{};
        held_ += text.size();
        slot.Bytes += text.size();
        slot.Chunks.push_back(std::move(text));
        text = TakeSpare();
        if (index == head_) writer_.notify_one();
    }
    void Finish(std::size_t index) {
        std::lock_guard lock(mutex_);
        SlotOf(index).Finished = true;
        if (index == head_) writer_.notify_one();
    }
    // A maker met an error of its own: the makers stop and the writer hands it on.
    void Fail(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(failure);
        stopped_ = true;
        makers_.notify_all();
        writer_.notify_all();
    }

    // For the writing thread: hands each slot's text to write in order and calls
    // finished(slot) after its last, flush() whenever the makers keep it waiting. Returns the
    // makers' failure, if one stopped them; what write, finished or flush throw stops the
    // makers and comes through.
    template <class Write, class Finished, class Flush>
    [[nodiscard]] std::exception_ptr WriteAll(Write&& write, Finished&& finished, Flush&& flush) {
        try {
            std::vector<std::string> chunks;
            std::unique_lock lock(mutex_);
            while (head_ < slots_ && !stopped_) {
                Slot& slot = SlotOf(head_);
                if (!slot.Chunks.empty()) {
                    chunks.swap(slot.Chunks);
                    held_ -= slot.Bytes;
                    slot.Bytes = 0;
                    makers_.notify_all();
                    lock.unlock();
                    for (const std::string& chunk : chunks)
                        write(std::string_view(chunk));
                    lock.lock();
                    GiveBack(chunks);
                } else if (slot.Finished) {
                    slot.Finished = false;
                    const std::size_t done = head_++;
                    makers_.notify_all();
                    lock.unlock();
                    finished(done);
                    lock.lock();
                } else {
                    auto ready = [&] { return stopped_ || !slot.Chunks.empty() || slot.Finished; };
                    if (!writer_.wait_for(lock, FlushAfter, ready)) {
                        lock.unlock();
                        flush();
                        lock.lock();
                        writer_.wait(lock, ready);
                    }
                }
            }
            return failure_;
        } catch (...) {
            Fail(nullptr);
            throw;
        }
    }

private:
    struct Slot {
        std::vector<std::string> Chunks;
        std::size_t Bytes = 0;
        bool Finished = false;
    };
    Slot& SlotOf(std::size_t index) { return ring_[index % ring_.size()]; }

    std::string TakeSpare() {
        if (spare_.empty()) return {};
        std::string buffer = std::move(spare_.back());
        spare_.pop_back();
        return buffer;
    }
    // Written chunks become spare buffers, as many as the makers can have in use.
    void GiveBack(std::vector<std::string>& chunks) {
        for (std::string& chunk : chunks) {
            if (spare_.size() >= 2 * ring_.size()) break;
            chunk.clear();
            spare_.push_back(std::move(chunk));
        }
        chunks.clear();
    }

    std::mutex mutex_;
    std::condition_variable makers_;
    std::condition_variable writer_;
    std::size_t slots_;
    std::vector<Slot> ring_;
    std::vector<std::string> spare_;
    std::size_t next_ = 0; // the next slot to claim
    std::size_t head_ = 0; // the slot being written
    std::size_t held_ = 0; // bytes in the slots, not yet written
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// "property,type": the line form's last field.
std::string MatchedFieldList(unsigned fields) {
    std::string list;
    for (const std::string_view name : SearchFieldNames(fields)) {
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

// A text of the template as a JSON string. Most need no escaping and are quoted as they
// stand; the library escapes the rest.
std::string JsonText(std::string_view cp1252) {
    std::string utf8 = Cp1252ToUtf8(cp1252);
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    return plain ? '"' + utf8 + '"' : JsonString(utf8);
}

// Lines of text, handed on in stretches of about SpillBytes as they are made.
class Lines {
public:
    explicit Lines(std::function<void(std::string&)> spill) : spill_(std::move(spill)) {
        text_.reserve(SpillBytes + SpillBytes / 4);
    }
    Lines& operator<<(std::string_view piece) {
        text_.append(piece);
        return *this;
    }
    Lines& operator<<(char c) {
        text_.push_back(c);
        return *this;
    }
    template <std::integral Number>
    requires(!std::same_as<Number, char>) Lines& operator<<(Number number) {
        text_ += std::to_string(number);
        return *this;
    }
    void EndLine() {
        text_.push_back('\n');
        if (text_.size() >= SpillBytes) spill_(text_);
    }
    void Finish() {
        if (!text_.empty()) spill_(text_);
    }

private:
    std::function<void(std::string&)> spill_;
    std::string text_;
};

// Searches one file's classes and writes a line per hit, on one thread: each thread that
// searches a file has one of its own (its enum lists, its memo of what matched).
class FileSearcher {
public:
    FileSearcher(const LoadedTemplate& file, const SearchQuery& query, const ValueContext& context,
                 const FindOptions& options)
        : file_(file), search_(file.Doc, query, context),
          conditions_(file.Doc, ConditionsOf(options), context), elements_(file.Doc.StringTable),
          enumLists_(context.DataFolders), json_(options.json), shownPath_(EscapePath(file.Path)),
          jsonPath_(options.json ? JsonString(file.Path) : std::string()) {
        context_ = context;
        context_.EnumLists = &enumLists_;
    }

    // The hits of classes [begin, end), printed to lines unless only counted; how many.
    std::size_t Search(int begin, int end, Lines* lines) {
        hits_.clear();
        search_.Search(begin, end, hits_, 1);
        std::erase_if(hits_, [&](const SearchHit& hit) { return !conditions_.Accepts(hit); });
        if (lines != nullptr) Print(*lines);
        return hits_.size();
    }

private:
    // A list file that cannot be read leaves the value shown without it, as the search
    // matched it.
    std::string ValueText(std::string_view typeName, ByteView data) {
        try {
            return FormatValue(typeName, data, context_);
        } catch (const Error&) {
            ValueContext plain = context_;
            plain.EnumLists = nullptr;
            plain.DataFolders = DataSearchPath();
            return FormatValue(typeName, data, plain);
        }
    }

    // What a line shows of a property: its name (for one inside an array, the path to it),
    // its type and its value text.
    struct Shown {
        std::string Name;
        std::string_view TypeName;
        std::string Value;
    };

    [[nodiscard]] std::optional<Shown> ShownProperty(const SearchHit& hit,
                                                     const TProperty& property) {
        const TemplateDocument& doc = file_.Doc;
        if (hit.Inside < 0) {
            const std::string_view typeName = doc.TypeNameOf(property);
            return Shown{EscapeText(doc.NameOf(property)), typeName,
                         ValueText(typeName, property.Data())};
        }
        std::optional<ElementPropertyPlace> place = elements_.Find(property.Data(), hit.Inside);
        if (!place) return std::nullopt;
        place->Path.Base = PathName(doc.NameOf(property));
        const std::string_view typeName = doc.StringOrEmpty(place->TypeIndex);
        return Shown{ElementPathText(place->Path), typeName, ValueText(typeName, place->Value)};
    }

    void PrintLine(Lines& out, const SearchHit& hit, const TProperty* property) {
        const TemplateDocument& doc = file_.Doc;
        const std::string_view className =
            doc.ReadName(doc.ClassHeaders[static_cast<std::size_t>(hit.ClassIndex)].NameIndex);
        std::optional<Shown> shown;
        if (property != nullptr) {
            shown = ShownProperty(hit, *property);
            if (!shown) return; // never: the finder walks the value as the search did
        }
        if (json_) {
            out << "{\"file\": " << jsonPath_ << ", \"class\": " << JsonText(className)
                << ", \"classIndex\": " << hit.ClassIndex;
            if (!shown) {
                out << ", \"row\": null, \"property\": null, \"type\": null, \"value\": null";
            } else {
                // The name unescaped, as JSON carries texts; a path keeps its own escapes.
                out << ", \"row\": " << hit.Row << ", \"property\": "
                    << JsonText(hit.Inside < 0 ? doc.NameOf(*property) : shown->Name)
                    << ", \"type\": " << JsonText(shown->TypeName)
                    << ", \"value\": " << JsonText(shown->Value);
            }
            out << ", \"matched\": [";
            bool first = true;
            for (const std::string_view name : SearchFieldNames(hit.Fields)) {
                out << (first ? "\"" : ", \"") << name << '"';
                first = false;
            }
            out << "]}";
        } else {
            out << shownPath_ << '\t' << EscapeText(className) << '\t' << hit.ClassIndex << '\t';
            if (shown) {
                out << shown->Name << '\t' << EscapeText(shown->TypeName) << '\t'
                    << EscapeText(shown->Value);
            } else {
                out << "\t\t";
            }
            out << '\t' << MatchedFieldList(hit.Fields);
        }
        out.EndLine();
    }

    // One line per hit, the properties of a class visited once for all its hits.
    void Print(Lines& out) {
        const auto& hits = hits_;
        std::size_t next = 0;
        while (next < hits.size()) {
            const int classIndex = hits[next].ClassIndex;
            if (hits[next].Row < 0) PrintLine(out, hits[next++], nullptr);
            if (next >= hits.size() || hits[next].ClassIndex != classIndex) continue;
            int row = 0;
            file_.Doc.ClassProperties.ForEachInRow(classIndex, [&](const TProperty& property) {
                // The row's own property, then those inside its array value.
                while (next < hits.size() && hits[next].ClassIndex == classIndex &&
                       hits[next].Row == row)
                    PrintLine(out, hits[next++], &property);
                ++row;
            });
        }
    }

    const LoadedTemplate& file_;
    TemplateSearch search_;
    ConditionFilter conditions_;
    ElementPropertyFinder elements_;
    EnumListCache enumLists_;
    ValueContext context_;
    bool json_;
    std::string shownPath_;
    std::string jsonPath_;
    std::vector<SearchHit> hits_;
};

// Where the pieces of work of the classes read begin, and where the last ends.
std::vector<int> PieceBounds(const LoadedTemplate& file) {
    std::vector<int> bounds{0};
    std::int64_t properties = 0;
    for (int i = 0; i < file.ClassesRead; ++i) {
        properties += file.Doc.ClassProperties.ColCount(i) + 1;
        if (properties >= PropertiesPerPiece || i + 1 == file.ClassesRead) {
            bounds.push_back(i + 1);
            properties = 0;
        }
    }
    if (bounds.size() == 1) bounds.push_back(0); // no classes: one empty piece
    return bounds;
}

// What a file's search ends with beside its lines.
struct FileOutcome {
    std::vector<std::string> messages; // for standard error, in order
    bool matched = false;
    bool searched = true;
};

// The line of --count.
std::string CountLine(const std::string& path, std::size_t count, bool json) {
    if (json)
        return "{\"file\": " + JsonString(path) + ", \"count\": " + std::to_string(count) + "}\n";
    return EscapePath(path) + '\t' + std::to_string(count) + '\n';
}

// What a search ends with for a file refused before it could be searched.
FileOutcome NotSearched(std::string message) {
    FileOutcome outcome;
    outcome.messages.push_back(std::move(message));
    outcome.searched = false;
    return outcome;
}

// A read that stopped: what was read has been searched; the rest could not be.
void NoteStop(const LoadedTemplate& file, FileOutcome& outcome) {
    if (file.Complete()) return;
    outcome.messages.push_back(file.StopMessage(EscapePath(file.Path)));
    outcome.searched = false;
}

// Searches one file on the calling thread, handing its lines to emit as they are made.
// Whatever stops the file is its outcome; only WritingStopped comes through.
FileOutcome SearchFileAlone(const Settings& settings, const FindOptions& options,
                            const SearchQuery& query, const Target& target,
                            const std::function<void(std::string&)>& emit) {
    if (!target.error.empty())
        return NotSearched(EscapePath(target.path) + ": " + EscapeUtf8(target.error));
    FileOutcome outcome;
    try {
        const LoadedTemplate file = LoadTemplate(target.path);
        FileSearcher searcher(file, query, ContextFor(settings, file.Doc), options);
        Lines lines(emit);
        const std::vector<int> bounds = PieceBounds(file);
        std::size_t count = 0;
        for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
            count += searcher.Search(bounds[k], bounds[k + 1], options.count ? nullptr : &lines);
        if (options.count) lines << CountLine(file.Path, count, options.json);
        lines.Finish();
        outcome.matched = count != 0;
        NoteStop(file, outcome);
    } catch (const std::exception& error) {
        outcome.messages.push_back(ShownMessage(error));
        outcome.searched = false;
    }
    return outcome;
}

unsigned Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs make on threads threads, each taking slots of output until none is left; writes what
// they make in order. A maker's own error comes through once the writing ended.
template <class Make>
void MakeInOrder(Tool& tool, OrderedOutput& output, unsigned threads, Make&& make,
                 const std::function<void(std::size_t)>& finished) {
    std::exception_ptr failure;
    {
        std::vector<std::jthread> makers;
        for (unsigned t = 0; t < threads; ++t)
            makers.emplace_back([&] {
                try {
                    make();
                } catch (const WritingStopped&) {
                } catch (...) {
                    output.Fail(std::current_exception());
                }
            });
        failure = output.WriteAll([&](std::string_view text) { tool.out.Write(text); }, finished,
                                  [&] { tool.out.Flush(); });
    }
    if (failure) std::rethrow_exception(failure);
}

// One file: its classes are shared out among the cores in pieces, written in order.
FileOutcome SearchOneFile(Tool& tool, const FindOptions& options, const SearchQuery& query,
                          const Target& target) {
    if (!target.error.empty())
        return NotSearched(EscapePath(target.path) + ": " + EscapeUtf8(target.error));
    FileOutcome outcome;
    std::optional<LoadedTemplate> file;
    try {
        file.emplace(LoadTemplate(target.path));
    } catch (const std::exception& error) {
        return NotSearched(ShownMessage(error));
    }
    const ValueContext context = ContextFor(tool.settings, file->Doc);
    const std::vector<int> bounds = PieceBounds(*file);
    const std::size_t pieces = bounds.size() - 1;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(Cores(), pieces));
    OrderedOutput output(pieces, 2 * std::size_t{threads} + 2);
    std::atomic<std::size_t> count{0};
    try {
        MakeInOrder(
            tool, output, threads,
            [&] {
                FileSearcher searcher(*file, query, context, options);
                std::size_t piece = 0;
                Lines lines([&](std::string& text) { output.Append(piece, text); });
                while (const std::optional<std::size_t> claimed = output.Claim()) {
                    piece = *claimed;
                    count += searcher.Search(bounds[piece], bounds[piece + 1],
                                             options.count ? nullptr : &lines);
                    lines.Finish();
                    output.Finish(piece);
                }
            },
            [](std::size_t) {});
    } catch (const StandardOutputError&) {
        throw;
    } catch (const std::exception& error) {
        return NotSearched(ShownMessage(error));
    }
    if (options.count) tool.out << CountLine(file->Path, count, options.json);
    outcome.matched = count != 0;
    NoteStop(*file, outcome);
    return outcome;
}

// "12 values set, 1 already so; skipped: 2 class names, 5 values of other types".
std::string SettingSummary(const ValueSettingPlan& plan) {
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + ' ' + (n == 1 ? one : many);
    };
    std::string text = count(plan.Changes.size(), "value set", "values set");
    if (plan.Unchanged > 0) text += ", " + count(plan.Unchanged, "already so", "already so");
    std::vector<std::string> skipped;
    if (plan.ClassNames > 0) skipped.push_back(count(plan.ClassNames, "class name", "class names"));
    if (plan.OtherTypes > 0)
        skipped.push_back(count(plan.OtherTypes, "value of another type", "values of other types"));
    for (std::size_t k = 0; k < skipped.size(); ++k)
        text += (k == 0 ? "; skipped: " : ", ") + skipped[k];
    return text;
}

// --set: the edits file that sets every value found in the one FILE, or nothing when any
// value refuses the expression.
int RunSet(Tool& tool, const FindOptions& options, const SearchQuery& query) {
    const SetExpression expression = ParseSetExpression(StrictUtf8ToCp1252(*options.set, "--set"));
    const std::string& path = options.paths.front();
    const LoadedTemplate file = LoadCompleteTemplate(path);
    const ValueContext context = ContextFor(tool.settings, file.Doc);
    TemplateSearch search(file.Doc, query, context);
    std::vector<SearchHit> hits = search.SearchAll();
    ConditionFilter conditions(file.Doc, ConditionsOf(options), context);
    std::erase_if(hits, [&](const SearchHit& hit) { return !conditions.Accepts(hit); });
    if (hits.empty()) return ExitNoMatch;
    const ValueSettingPlan plan = PlanValueSetting(file.Doc, hits, expression, context);
    const std::string shown = EscapePath(path);
    if (plan.Refused()) {
        for (const std::string& refusal : plan.Refusals)
            Message(shown + ": " + Cp1252ToUtf8(refusal));
        Message(shown + ": nothing set: " + std::to_string(plan.Refusals.size()) +
                (plan.Refusals.size() == 1 ? " value refuses " : " values refuse ") +
                "the expression");
        return ExitRefused;
    }
    tool.out << PlannedEdits(file.Doc, plan, context);
    Message(shown + ": " + SettingSummary(plan));
    return ExitOk;
}

int RunFind(Tool& tool, const FindOptions& options) {
    SearchQuery query;
    query.Text = StrictUtf8ToCp1252(options.pattern, "PATTERN");
    query.MatchCase = options.matchCase;
    query.WholeWord = options.wholeWord;
    unsigned fields = 0;
    if (options.classes) fields |= ClassNameField;
    if (options.properties) fields |= PropertyNameField;
    if (options.types) fields |= TypeNameField;
    if (options.values) fields |= ValueTextField;
    query.Fields = fields == 0 ? AllSearchFields : fields;
    if (options.set) return RunSet(tool, options, query);

    // The files to search, and the arguments that name none, in the order given.
    std::vector<Target> targets;
    for (const std::string& argument : options.paths) {
        std::error_code error;
        if (!options.recursive &&
            std::filesystem::is_directory(platform::PathFromUtf8(argument), error)) {
            targets.push_back({argument, "is a folder; -r searches the templates in it"});
            continue;
        }
        for (Target& target : CollectTargets({argument}))
            targets.push_back(std::move(target));
    }
    bool matched = false;
    bool trouble = false;
    auto report = [&](const FileOutcome& outcome) {
        if (!outcome.messages.empty()) tool.out.Flush(); // the lines before them first
        for (const std::string& message : outcome.messages)
            Message(message);
        matched = matched || outcome.matched;
        trouble = trouble || !outcome.searched;
    };
    if (targets.size() == 1) {
        report(SearchOneFile(tool, options, query, targets.front()));
    } else {
        // Many files: one per core at a time, written in the order given.
        std::vector<FileOutcome> outcomes(targets.size());
        OrderedOutput output(targets.size(), 4 * std::size_t{Cores()});
        MakeInOrder(
            tool, output, Cores(),
            [&] {
                while (const std::optional<std::size_t> k = output.Claim()) {
                    outcomes[*k] =
                        SearchFileAlone(tool.settings, options, query, targets[*k],
                                        [&](std::string& text) { output.Append(*k, text); });
                    output.Finish(*k);
                }
            },
            [&](std::size_t k) { report(outcomes[k]); });
    }
    if (trouble) return ExitTrouble;
    return matched ? ExitOk : ExitNoMatch;
}

// The message of the Refusal check raises (UTF-8), empty when it raises none: an argument's
// mistake is wrong usage, found while the arguments are parsed.
std::string RefusalOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const Error& error) {
        return error.Encoding() == MessageEncoding::Utf8 ? error.what()
                                                         : Cp1252ToUtf8(error.what());
    }
    return {};
}

} // namespace

void AddFindCommand(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<FindOptions>();
    CLI::App* find =
        app.add_subcommand("find", "Find a text in class names, property names, types and values, "
                                   "also inside object arrays");
    find->footer(
        "Prints one line per match: the file, the class name, the class index, the property "
        "name, its type, its value text as the editor's grid shows it, and what matched, "
        "separated by tabs. What matched is a comma-separated list of class, property, type "
        "and value, in that order (\"property,type\"). A class whose name matches has a line "
        "of its own whose property, type and value are empty and whose last field is "
        "\"class\". PATTERN matches as a part of a text, letter case ignored (Windows-1252 "
        "letters); without --classes, --properties, --types or --values it is looked for in "
        "all four. Control characters are escaped as in tple dump.\n"
        "Inside object arrays the names, types and value texts of the element properties are "
        "searched too, and inside the arrays they hold (32 levels deep); such a match's line "
        "follows that of the property holding the array and has the path to the element "
        "property for its property name (Stock[1].ItemName, Loot[0].Items[2].Count: elements "
        "counted from 0, a name used twice in an element written Price#2, [ ] . # in a name "
        "written \\xNN), with the element property's own type and value text. An array value "
        "that does not decode is matched only by its own text (Array[N]).\n"
        "JSON form, one object per line: {\"file\", \"class\", \"classIndex\", \"row\", "
        "\"property\", \"type\", \"value\", \"matched\"}, where \"matched\" lists which of "
        "\"class\", \"property\", \"type\", \"value\" matched, in that order (row, property, "
        "type and value are null for a class name; inside an array, row is the array's row and "
        "property the path); with --count {\"file\", \"count\"}.\n"
        "Matches are written as they are found, in the order of the files given and of their "
        "classes; a reader that stops early (tple find ... | head) ends the search.\n"
        "--in-class keeps the matches in classes whose name contains its PATTERN; --where "
        "NAME=TEXT keeps those where a property NAME (letter case ignored) shows TEXT in its "
        "value text, looked for from the match outwards: in the object array element that "
        "holds it, then in the elements holding that one's array, then in the class, the "
        "nearest that has a property NAME deciding. Both match as PATTERN does (-w, -i, "
        "--case); --where may be given more than once, and all must hold.\n"
        "--set EXPR prints an edits file for tple apply that sets every value found in the one "
        "FILE: @text lines, and @element-text lines inside object arrays, with their types. "
        "EXPR is =TEXT (typed into each value as tple set takes it, floats with the locale's "
        "separator), or +N, -N, *N or /N for int, long and float values, N written with a full "
        "stop. Results are computed in double precision; an int or long is rounded to the "
        "nearest whole number, halves away from zero, and refused outside its range (int: "
        "-2147483648 to 2147483647; long: 0 to 4294967295); a float is stored as its shortest "
        "exact text would be. Only int, long, float, bool and enum values are set: class "
        "names and values of other types are skipped and counted on standard error. Division "
        "by zero, a text the value refuses, an operator on a bool or enum value, or a result "
        "out of range is named with its place on standard error, and then nothing is printed "
        "(exit 1). Example: tple find -w --properties Damage --in-class gCSword --set '*1.5' "
        "mod.tple > swords.edits && tple apply mod.tple swords.edits\n"
        "Exit status as grep's: 0 when something matched, 1 when nothing did, 2 when a file "
        "could not be searched (even if others matched): each such file is named on standard "
        "error and the search goes on with the others. A file whose read stopped at damage is "
        "searched as far as it was read, named on standard error with the damage, and counts "
        "as not searched.");
    find->add_option("PATTERN", options->pattern, "The text to find")
        ->required()
        ->type_name("")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return text.empty() ? std::string("PATTERN is empty: give a text to find")
                                    : std::string();
            },
            ""));
    find->add_option("FILE", options->paths, "Template files (folders with -r)")
        ->required()
        ->type_name("");
    find->add_flag("--classes", options->classes, "Match class names");
    find->add_flag("--properties", options->properties, "Match property names");
    find->add_flag("--types", options->types, "Match type names");
    find->add_flag("--values", options->values, "Match value texts");
    auto* ignoreCase =
        find->add_flag("-i,--ignore-case", options->ignoreCase, "Ignore letter case (the default)");
    find->add_flag("--case", options->matchCase, "Letter case must match")->excludes(ignoreCase);
    find->add_flag("-w,--whole-word", options->wholeWord,
                   "Match only where no letter, digit or underscore continues the text on "
                   "either side (and, for a number, no sign or decimal part)");
    find->add_option("--in-class", options->inClass,
                     "Only in classes whose name contains PATTERN (-w and -i as for PATTERN)")
        ->type_name("PATTERN");
    find->add_option("--where", options->where,
                     "Only in classes, or object array elements, with a property NAME whose "
                     "value text contains TEXT (matched as PATTERN is); repeatable, all must "
                     "hold")
        ->type_name("NAME=TEXT")
        ->allow_extra_args(false)
        ->check(CLI::Validator(
            [](const std::string& text) {
                return RefusalOf(
                    [&] { (void)ParseWhereCondition(StrictUtf8ToCp1252(text, "--where")); });
            },
            ""));
    auto* count =
        find->add_flag("--count", options->count, "Print the number of matches per file instead");
    auto* json = find->add_flag("--json", options->json, "Write one JSON object per line");
    auto* recursive = find->add_flag("-r,--recursive", options->recursive,
                                     "Search folders for *.tple files, recursively");
    find->add_option("--set", options->set,
                     "Print an edits file that sets every value found: =TEXT (the text every "
                     "value takes), or +N, -N, *N, /N for int, long and float values, N written "
                     "with a full stop")
        ->type_name("EXPR")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return RefusalOf(
                    [&] { (void)ParseSetExpression(StrictUtf8ToCp1252(text, "--set")); });
            },
            ""))
        ->excludes(count)
        ->excludes(json)
        ->excludes(recursive);
    find->parse_complete_callback([options] {
        if (options->set && options->paths.size() != 1)
            throw CLI::ValidationError("--set", "an edits file is made for one template: give "
                                                "one FILE");
    });
    tool.commands[find] = [&tool, options] { return RunFind(tool, *options); };
}

} // namespace brenvik::cli

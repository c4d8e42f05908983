// tple info, dump and strings: looking into a template without changing it.

#include "tool.h"

#include "dump_listing.h"

#include "listing/stable_listing.h"
#include "compare/string_usage.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/text.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace brenvik::cli {

namespace {

using Json = nlohmann::json;

// A stopped read keeps the classes up to the one where it stopped; a later class has no
// header and no properties.
long long PropertyCount(const LoadedTemplate& file) {
    // Each row of ClassProperties is one class and its column count is that class's number of
    // properties, so three classes read with 4, 0 and 7 properties give 11.
    long long count = 0;
    // The bound is ClassesRead and not RowCount, which can be larger after a stop; RunInfo prints
    // both numbers side by side for that reason.
    for (int i = 0; i < file.ClassesRead; ++i)
        count += file.Doc.ClassProperties.ColCount(i);
    return count;
}

// Callers run this after they have written what was read, and then return ExitRefused, so a
// stopped read still yields its partial result before the message.
void ReportStop(const LoadedTemplate& file) {
    Message(file.StopMessage(file.Path));
}

// A header reference the read stopped before is not shown as an empty text.
std::string GuidText(const std::string& guid) {
    return guid.empty() ? std::string("not read") : EscapeText(guid);
}

// LoadTemplate hands back a stopped read instead of throwing, so each line below must hold for a
// half-filled document. What the read never reached is shown as "not read" or "unknown", not as a
// zero or an empty text that would look like file content.
int RunInfo(Tool& tool, const std::string& path) {
    const LoadedTemplate file = LoadTemplate(path);
    const TemplateDocument& doc = file.Doc;
    Output& out = tool.out;
    out << "File: " << path << '\n';
    out << "GUID1: " << GuidText(doc.HeaderGuid1) << '\n';
    out << "GUID2: " << GuidText(doc.HeaderGuid2) << '\n';
    if (file.Complete()) {
        out << "String section offset: " << doc.StringTableOffset << " (0x"
            << IntToHexText(static_cast<std::uint32_t>(doc.StringTableOffset)) << ")\n";
        out << "Classes: " << doc.ClassProperties.RowCount() << '\n';
    } else {
        // The offset is taken into the document only when the read completes.
        out << "String section offset: unknown\n";
        // Damage in the strings or the header stops the read before the class count.
        const bool countRead = !doc.ClassHeaders.empty() || file.ClassesRead > 0;
        // With a row count of 40 and a stop after 12 classes this prints "40 (12 read)". Without
        // class headers or classes read, the row count says nothing about the file and the line
        // becomes "unknown (0 read)".
        out << "Classes: "
            << (countRead ? std::to_string(doc.ClassProperties.RowCount()) : std::string("unknown"))
            << " (" << file.ClassesRead << " read)\n";
    }
    // After a stop this is the sum over the classes read so far, not the total of the file.
    out << "Properties: " << PropertyCount(file) << '\n';
    out << "Strings: " << doc.StringTable.size() << '\n';
    // The reason for a stop goes to standard output here as part of the listing; ReportStop below
    // sends the message with the path as well.
    out << "Read: " << (file.Complete() ? std::string("complete") : file.StopText()) << '\n';
    // Shown as it is; only a save is refused.
    if (file.Complete())
        if (const std::string reason = UnwritableReason(doc); !reason.empty())
            out << "Write back: refused: " << EscapeText(reason) << '\n';
    // Only an incomplete read changes the exit status. A template that reads completely but has a
    // "Write back: refused" line still ends with ExitOk.
    if (!file.Complete()) {
        ReportStop(file);
        return ExitRefused;
    }
    return ExitOk;
}

// The range is half open: first is listed, last is not. Equal values list no class at all, which
// is what a read that stopped before its first class gives.
void DumpText(Tool& tool, const LoadedTemplate& file, const ValueContext& context, int first,
              int last) {
    WriteDumpClasses(file.Doc, context, DumpForm::Text, first, last,
                     [&](std::string_view text) { tool.out.Write(text); });
}

// Streamed: a stretch of classes at a time, so that a template of hundreds of megabytes never
// stands in memory a second time as a JSON tree.
void DumpJson(Tool& tool, const LoadedTemplate& file, const ValueContext& context, int first,
              int last) {
    // The document is put together by hand, so the order of the writes is the order of the keys.
    // Each separator is written in front of the key it introduces, and both branches of every
    // condition must leave valid JSON behind.
    const TemplateDocument& doc = file.Doc;
    Output& out = tool.out;
    // The path is the user's own bytes, not necessarily UTF-8: the library replaces what
    // is not.
    out << "{\n  \"file\": "
        << Json(file.Path).dump(-1, ' ', false, Json::error_handler_t::replace);
    out << ",\n  \"complete\": " << (file.Complete() ? "true" : "false") << ",\n  \"guid1\": ";
    // Document texts are held as Windows-1252 while JSON needs UTF-8, so each is converted before
    // it is quoted and escaped. The path above takes another way because it is not in that code
    // page.
    WriteJsonString(out, Cp1252ToUtf8(doc.HeaderGuid1));
    out << ",\n  \"guid2\": ";
    WriteJsonString(out, Cp1252ToUtf8(doc.HeaderGuid2));
    out << ",\n  \"stringTableOffset\": ";
    // The key stays in place with null after a stop, so a reader of the JSON finds the same keys
    // for complete and incomplete files.
    if (file.Complete())
        out << doc.StringTableOffset;
    else
        out << "null";
    // The whole string table is written even when --class narrows the classes, so the name and
    // type indices of the one class shown can still be looked up.
    out << ",\n  \"strings\": [";
    for (std::size_t i = 0; i < doc.StringTable.size(); ++i) {
        // The comma goes before every entry but the first, so nothing needs removing after the
        // last one.
        out << (i ? ",\n    " : "\n    ");
        WriteJsonString(out, Cp1252ToUtf8(doc.StringTable[i]));
    }
    // An empty table closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own.
    out << (doc.StringTable.empty() ? "],\n" : "\n  ],\n");
    out << "  \"classes\": [";
    // The pieces go straight to the output as they are produced; only the brackets around the
    // class list are written in this function.
    WriteDumpClasses(doc, context, DumpForm::Json, first, last,
                     [&](std::string_view text) { out.Write(text); });
    // The test matches the range given to WriteDumpClasses: for first 0 and last 0 nothing was
    // listed, and the array closes as "[]".
    out << (last > first ? "\n  ]\n}\n" : "]\n}\n");
}

// CLI11 fills these fields while it parses, and RunDump reads them only afterwards.
struct DumpOptions {
    std::string path;
    // Without a value every class read is dumped, so "not given" stays distinct from any text the
    // user could pass.
    std::optional<std::string> classArgument;
    bool json = false;
};

int RunDump(Tool& tool, const DumpOptions& options) {
    const LoadedTemplate file = LoadTemplate(options.path);
    int first = 0;
    // Stops at the classes read, so an incomplete file never asks for a row whose content was not
    // loaded.
    int last = file.ClassesRead;
    if (options.classArgument) {
        // FindClass turns the index or name into a row, and the range shrinks to that row: row 3
        // gives first 3 and last 4.
        first = FindClass(file, *options.classArgument);
        last = first + 1;
    }
    const ValueContext context = ContextFor(tool.settings, file.Doc);
    if (options.json)
        DumpJson(tool, file, context, first, last);
    else
        DumpText(tool, file, context, first, last);
    // This depends on the file and not on the class asked for: with --class, a class read in full
    // is printed and the status is still ExitRefused when the read stopped later on.
    if (!file.Complete()) {
        ReportStop(file);
        return ExitRefused;
    }
    return ExitOk;
}

// The two flags are independent. Together they list the unreferenced entries with their count
// columns.
struct StringsOptions {
    std::string path;
    bool usage = false, unused = false;
};

int RunStrings(Tool& tool, const StringsOptions& options) {
    // Counting needs every class: after a stop, strings used only by later classes would be
    // counted as unused. A plain listing has no such need and takes what was read.
    const LoadedTemplate file = options.usage || options.unused ? LoadCompleteTemplate(options.path)
                                                                : LoadTemplate(options.path);
    const StringList& strings = file.Doc.StringTable;
    if (options.usage || options.unused) {
        const UsageCount usage = CountStringUsage(file.Doc);
        // PerString runs parallel to the string table, so one index serves both.
        for (std::size_t i = 0; i < strings.size(); ++i) {
            const StringUsage& count = usage.PerString[i];
            // Skipped entries keep their numbers: if only entries 1 and 3 are unused, the lines
            // start with 1 and 3, which are still valid string table indices.
            if (options.unused && count.Total() != 0) continue;
            tool.out << i << '\t';
            if (options.usage)
                tool.out << count.ClassNames << '\t' << count.PropertyNames << '\t'
                         << count.TypeNames << '\t' << count.Values << '\t';
            tool.out << EscapeText(strings[i]) << '\n';
        }
        // References inside such arrays are missing from the counts, so an entry listed as unused
        // may still be named there. This goes out as a message and leaves the exit status at
        // ExitOk.
        if (usage.DamagedArrays != 0)
            Message(std::to_string(usage.DamagedArrays) +
                    " damaged object array values could not be looked into");
        return ExitOk;
    }
    for (std::size_t i = 0; i < strings.size(); ++i)
        tool.out << i << '\t' << EscapeText(strings[i]) << '\n';
    // Only the plain listing gets here, since both counting modes have returned above.
    if (!file.Complete()) {
        ReportStop(file);
        return ExitRefused;
    }
    return ExitOk;
}

int RunTextconv(Tool& tool, const std::string& path) {
    // The listing comes in pieces of a megabyte: written as they come, not copied once more
    // into the shared output buffer.
    tool.out.Flush();
    // A file that does not read is listed as far as it goes: git must never stop on it.
    // Standard output that cannot take it is exit status 2, as for every command.
    WriteStableListingOfFile(path, tool.settings, [](std::string_view text) {
        // A short count is taken as failure, and errno is read at once, before another call can
        // change it.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            throw StandardOutputError(std::string("Cannot write to standard output: ") +
                                      std::strerror(errno));
    });
    // fwrite may only have filled the stdio buffer, so a full disk can first show up here; without
    // this check the command would report success for lost output.
    if (std::fflush(stdout) != 0)
        throw StandardOutputError(std::string("Cannot write to standard output: ") +
                                  std::strerror(errno));
    return ExitOk;
}

} // namespace

// Each block pairs a subcommand with a handler in tool.commands, keyed by the App pointer that
// main looks up once parsing is done. The handlers hold tool by reference, so it must outlive
// them.
void AddInspectCommands(CLI::App& app, Tool& tool) {
    {
        // CLI11 keeps a reference to this string and writes it during parsing, after this function
        // has returned. It therefore lives on the heap, and the copy of the pointer in the handler
        // keeps it alive.
        auto path = std::make_shared<std::string>();
        CLI::App* info = app.add_subcommand("info", "Show the header, the counts and whether the "
                                                    "file reads completely");
        info->footer(
            "Prints the two header references, the string-section offset, the counts "
            "of classes, properties and strings, and whether the file was read "
            "completely. A read that stopped, at a wrong class end marker or at damage (a size "
            "or count past the end, a class name index past the string table), shows what it "
            "read before the stop and where and why it stopped; the message goes to standard "
            "error too and the exit status is 1. A file that reads but "
            "that a save would refuse (its string section lies inside its classes) "
            "gets a line \"Write back: refused:\" saying why.");
        info->add_option("FILE", *path, "Template file")->required()->type_name("");
        tool.commands[info] = [&tool, path] { return RunInfo(tool, *path); };
    }
    {
        auto options = std::make_shared<DumpOptions>();
        CLI::App* dump =
            app.add_subcommand("dump", "List classes and properties as the editor shows them");
        // The keys and escapes named here are written by DumpJson and WriteDumpClasses; a change
        // to either output has to be made in this text too.
        dump->footer(
            "Text form: a line \"[index] name\" per class, then one line per property: its "
            "grid key, a tab, its display text. Control characters are escaped as \\t, \\n, "
            "\\r, \\0 or \\xNN, a backslash as \\\\.\n"
            "JSON form: {\"file\", \"complete\", \"guid1\", \"guid2\", \"stringTableOffset\", "
            "\"strings\", \"classes\": [{\"index\", \"name\", \"leadWord\", \"blockSize\", "
            "\"properties\": [{\"key\", \"name\", \"type\", \"nameIndex\", \"typeIndex\", "
            "\"offset\", \"size\", \"hex\", \"text\"}]}]}.\n"
            "A read that stopped, at a wrong class end marker or at damage, lists the classes "
            "and properties read before the stop, says why on standard error and exits with "
            "status 1 (the JSON form has \"complete\": false).");
        dump->add_flag("--json", options->json, "Write one JSON document instead of text");
        // Bound to an optional, which stays empty unless the option is given; RunDump relies on
        // that to choose between one class and all.
        dump->add_option("--class", options->classArgument,
                         "Only this class: an index, or a name (the first match, letter case "
                         "ignored)")
            ->type_name("N|NAME");
        dump->add_option("FILE", options->path, "Template file")->required()->type_name("");
        // The options are captured as a shared pointer, not as a copy of their values, because
        // they are still unset at this point.
        tool.commands[dump] = [&tool, options] { return RunDump(tool, *options); };
    }
    {
        auto path = std::make_shared<std::string>();
        CLI::App* textconv = app.add_subcommand(
            "textconv", "List a template as stable text, for git diff and git log -p");
        textconv->footer(
            "No file offsets, so one changed value is one changed line. In order:\n"
            "  GUID1: REF, GUID2: REF\n"
            "  header run 1..3: N bytes, digest D   (the opaque header runs)\n"
            "  classes: C\n"
            "  NAME#n: lead word W, lead-in: N bytes, digest D, properties: P, tail: N bytes, "
            "digest D[, block size B where the file states one its content does not fill]\n"
            "  NAME#n / PROPERTY: TYPE = TEXT       (one line per property)\n"
            "  NAME#n / PROPERTY: TYPE = Array[N]   (an object array that decodes), then per "
            "element\n"
            "  NAME#n / PROPERTY[e]: element <HEADER>, P properties[, trailer T][, words ...]\n"
            "  NAME#n / PROPERTY[e].NAME: TYPE = TEXT   (each element property; arrays in it "
            "alike)\n"
            "  after the classes: N bytes, digest D\n"
            "  strings: S, then \"string I: TEXT\" per entry\n"
            "  after the strings: N bytes, digest D\n"
            "NAME#n is the n-th class of that name, counted from 1 in file order; a property "
            "name repeated within its class gets #k from its second use on. A name whose text "
            "another string entry shares (or whose index is past the table) gets @INDEX. Where "
            "the display text does not tell the bytes (a bool stored as 02, a NaN, a negative "
            "zero, a string reference to a text that two entries hold, an entity reference, a "
            "value of unusual length, ...) the bytes follow as <HEX>; an enum value shows its "
            "number too; a value over 128 bytes shows its length and digest. An object array's "
            "line "
            "shows its active flag where it is not 1 and the bytes after its elements where there "
            "are any; element property names are written as in element paths (Stock[1].Price, "
            "#INDEX for an "
            "index past the table), with @INDEX where another entry shares the text; "
            "an array that does not decode is one line, its bytes after its text. Digests are "
            "64-bit FNV-1a in hex. Numbers use the full stop whatever the locale. The three "
            "fixed fields a save rewrites (header word, property words, section byte) are not "
            "shown.\n"
            "A file that is not a template, is damaged or cannot be read is listed as far as "
            "it reads, with a line \"note: ...\" and the length and digest of the whole file; "
            "the exit status is 0 all the same, so that git log -p never stops on it.\n"
            "As git's text conversion:\n"
            "  git config diff.tple.textconv \"tple textconv\"\n"
            "  echo '*.tple diff=tple' >> .gitattributes");
        textconv->add_option("FILE", *path, "Template file")->required()->type_name("");
        // Apart from errors thrown on the way, this handler returns ExitOk, which git needs to go
        // on with its log.
        tool.commands[textconv] = [&tool, path] { return RunTextconv(tool, *path); };
    }
    {
        auto options = std::make_shared<StringsOptions>();
        CLI::App* strings = app.add_subcommand("strings", "List the string table");
        strings->footer(
            "One line per entry: the index, a tab, the text (escaped as in dump).\n"
            "--usage adds, between index and text, how many class names, property names, type "
            "names and values refer to the entry (tab-separated, in that order). Properties "
            "inside object array elements count; values are string references and script "
            "references, read by the layouts the grid shows them by.\n"
            "--unused lists only the entries nothing refers to. Both need a file that reads "
            "completely; without them a read that stopped lists the strings it read and exits "
            "with status 1.");
        strings->add_flag("--usage", options->usage, "Count what refers to each string");
        strings->add_flag("--unused", options->unused, "Only the strings nothing refers to");
        strings->add_option("FILE", options->path, "Template file")->required()->type_name("");
        tool.commands[strings] = [&tool, options] { return RunStrings(tool, *options); };
    }
}

} // namespace brenvik::cli

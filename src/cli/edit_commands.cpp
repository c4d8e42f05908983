// tple set, sethex, apply and roundtrip: changing a template and writing it back.

#include "tool.h"

#include "document/codecs.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "values/type_names.h"
#include "values/value_entry.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <vector>

namespace brenvik::cli {

namespace {

struct WriteTarget {
    std::string output; // empty: back to the file that was read
};

// To OUT, or back to the file itself with the editor's safe replacement.
void WriteBack(LoadedTemplate& file, const WriteTarget& target) {
    if (target.output.empty())
        WriteTemplate(file.Doc);
    else
        WriteTemplateTo(file.Doc, target.output);
}

// Typed text goes only into the kinds the grid lets one type into; everything else is
// edited in a dialog in the editor, and here with sethex.
void EnterText(LoadedTemplate& file, int classIndex, TProperty& property, std::string_view utf8Text,
               char decimalSeparator) {
    const std::string_view typeName = file.Doc.TypeNameOf(property);
    if (!IsGridEditable(typeName))
        throw Refusal("Type \"" + std::string(typeName) +
                      "\" takes no typed text (only int, float, long, bool and enum types "
                      "do); use sethex for its bytes");
    ParseValue(file.Doc, ArgumentText(utf8Text), property, classIndex, decimalSeparator);
}

struct SetOptions {
    std::string path, classArgument, rowArgument, text;
    WriteTarget target;
};

int RunSet(Tool& tool, const SetOptions& options, bool hex) {
    LoadedTemplate file = LoadCompleteTemplate(options.path);
    const int classIndex = FindClass(file, options.classArgument);
    TProperty& property = PropertyAt(file, classIndex, ParseRow(options.rowArgument));
    if (hex)
        file.Doc.ReplaceValue(classIndex, property, HexDecode(options.text));
    else
        EnterText(file, classIndex, property, options.text, tool.settings.DecimalSeparator);
    WriteBack(file, options.target);
    tool.out << RowLine(file.Doc, property, ContextFor(tool.settings, file.Doc)) << '\n';
    return ExitOk;
}

Bytes ReadAllOf(const std::string& editsPath) {
    if (editsPath != "-") {
        return ReadWholeFile(editsPath);
    }
    Bytes content;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0)
        content.append(block, got);
    if (std::ferror(stdin)) throw IoError("Cannot read the edits from standard input");
    return content;
}

struct EditLine {
    int number = 0; // counted from 1
    std::string text;
};

std::vector<EditLine> SplitEditLines(std::string_view content) {
    if (content.starts_with("\xEF\xBB\xBF")) // a byte-order mark some editors put first
        content.remove_prefix(3);
    std::vector<EditLine> lines;
    int number = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        lines.push_back({number, std::string(line)});
    }
    return lines;
}

void ApplyEditLine(Tool& tool, LoadedTemplate& file, const EditLine& line) {
    const std::string_view text = line.text;
    const std::size_t firstTab = text.find('\t');
    const std::size_t secondTab =
        firstTab == std::string_view::npos ? firstTab : text.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) throw Refusal("expected CLASS<TAB>ROW<TAB>TEXT");
    const int classIndex = FindClass(file, text.substr(0, firstTab));
    const long long row = ParseRow(text.substr(firstTab + 1, secondTab - firstTab - 1));
    EnterText(file, classIndex, PropertyAt(file, classIndex, row), text.substr(secondTab + 1),
              tool.settings.DecimalSeparator);
}

struct ApplyOptions {
    std::string path, editsPath;
    WriteTarget target;
};

int RunApply(Tool& tool, const ApplyOptions& options) {
    LoadedTemplate file = LoadCompleteTemplate(options.path);
    const std::vector<EditLine> lines = SplitEditLines(ReadAllOf(options.editsPath));
    // Every line is tried, so that one run reports every mistake; the document is written
    // only when none failed.
    std::vector<std::string> failures;
    for (const EditLine& line : lines) {
        try {
            ApplyEditLine(tool, file, line);
        } catch (const Error& error) {
            failures.push_back("line " + std::to_string(line.number) + ": " + MessageText(error));
        }
    }
    if (!failures.empty()) {
        for (const std::string& failure : failures)
            Message(failure);
        Message(std::to_string(failures.size()) + " of " + std::to_string(lines.size()) +
                " edits failed; nothing was written");
        return ExitRefused;
    }
    WriteBack(file, options.target);
    return ExitOk;
}

int RunRoundtrip(const std::string& path, const std::string& output) {
    LoadedTemplate file = LoadCompleteTemplate(path);
    WriteBack(file, WriteTarget{output});
    return ExitOk;
}

void AddOutputOption(CLI::App* command, WriteTarget& target) {
    command
        ->add_option("-o,--output", target.output,
                     "Write to OUT instead of replacing FILE (FILE is replaced safely: the "
                     "new content is complete on disk before it takes the old one's place)")
        ->type_name("OUT");
}

} // namespace

void AddEditCommands(CLI::App& app, Tool& tool) {
    for (const bool hex : {false, true}) {
        auto options = std::make_shared<SetOptions>();
        CLI::App* set =
            hex ? app.add_subcommand("sethex", "Give one property new bytes, written in hex")
                : app.add_subcommand("set", "Enter a text into one property, as in the grid");
        set->footer(
            hex ? "HEX becomes the value of property ROW (counted from 0) of class CLASS by the "
                  "rule of the editor's Hex Data command: two characters per byte, a last odd "
                  "character alone gives one more byte, a character that is no hex digit counts "
                  "as nothing. Any type. Sizes are kept consistent; the file is then written to "
                  "OUT, or back to FILE by a safe replacement. Prints the property's new row."
                : "TEXT goes through value entry into property ROW (counted from 0) of class "
                  "CLASS. Only int, float, long, bool and enum types take text; any other type "
                  "is refused (use sethex). Sizes are kept consistent; the file is then written "
                  "to OUT, or back to FILE by a safe replacement. Prints the property's new "
                  "row. CLASS is an index or a class name (the first match, letter case "
                  "ignored).");
        set->add_option("FILE", options->path, "Template file")->required()->type_name("");
        set->add_option("CLASS", options->classArgument,
                        "Class index, or class name (first match, letter case ignored)")
            ->required()
            ->type_name("");
        set->add_option("ROW", options->rowArgument, "Property row, counted from 0")
            ->required()
            ->type_name("");
        set->add_option(hex ? "HEX" : "TEXT", options->text,
                        hex ? "The new value bytes in hex" : "The new value as typed text")
            ->required()
            ->type_name("");
        AddOutputOption(set, options->target);
        tool.commands[set] = [&tool, options, hex] { return RunSet(tool, *options, hex); };
    }
    {
        auto options = std::make_shared<ApplyOptions>();
        CLI::App* apply =
            app.add_subcommand("apply", "Apply a batch of text edits, all or nothing");
        apply->footer("EDITS holds one edit per line: CLASS<TAB>ROW<TAB>TEXT, as for set. A line "
                      "starting with \"#\" is a comment; empty lines are skipped. When any line "
                      "fails, nothing is written and every failing line is reported with its "
                      "line number and message (exit status 1).");
        apply->add_option("FILE", options->path, "Template file")->required()->type_name("");
        apply->add_option("EDITS", options->editsPath, "Edits file, or - for standard input")
            ->required()
            ->type_name("");
        AddOutputOption(apply, options->target);
        tool.commands[apply] = [&tool, options] { return RunApply(tool, *options); };
    }
    {
        auto paths = std::make_shared<std::pair<std::string, std::string>>();
        CLI::App* roundtrip =
            app.add_subcommand("roundtrip", "Read a file and write it back unedited");
        roundtrip->footer("Reads FILE and writes it to OUT without edits. A file that does not "
                          "read completely is refused and nothing is written.");
        roundtrip->add_option("FILE", paths->first, "Template file")->required()->type_name("");
        roundtrip->add_option("OUT", paths->second, "Where to write it")->required()->type_name("");
        tool.commands[roundtrip] = [paths] { return RunRoundtrip(paths->first, paths->second); };
    }
}

} // namespace brenvik::cli

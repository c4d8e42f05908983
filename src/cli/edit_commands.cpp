// tple set, sethex, apply and roundtrip: changing a template and writing it back.

#include "tool.h"

#include "compare/edits_file.h"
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

// To OUT (or standard output for "-"), or back to the file itself with the editor's safe
// replacement.
void WriteBack(Tool& tool, LoadedTemplate& file, const WriteTarget& target) {
    WriteTemplateTo(tool, file.Doc, target.output.empty() ? file.Path : target.output);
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
        file.Doc.ReplaceValue(classIndex, property, ParseHexText(ArgumentText(options.text)));
    else
        EnterText(file, classIndex, property, options.text, tool.settings.DecimalSeparator);
    WriteBack(tool, file, options.target);
    const std::string row = RowLine(file.Doc, property, ContextFor(tool.settings, file.Doc));
    // Standard output holds the template then: the row goes beside it.
    if (IsStandardOutput(options.target.output))
        Message(row);
    else
        tool.out << row << '\n';
    return ExitOk;
}

struct ApplyOptions {
    std::string path, editsPath;
    WriteTarget target;
};

int RunApply(Tool& tool, const ApplyOptions& options) {
    CheckOutput(options.target.output.empty() ? options.path : options.target.output,
                options.editsPath, "the edits file");
    LoadedTemplate file = LoadCompleteTemplate(options.path);
    const EditsResult result = ApplyEdits(file.Doc, ReadInput(options.editsPath), tool.settings);
    if (!result.Failures.empty()) {
        const std::string edits =
            EscapeUtf8(options.editsPath == "-" ? "standard input" : options.editsPath);
        for (const std::string& failure : result.Failures)
            Message(edits + ": " + failure);
        Message(std::to_string(result.Failures.size()) + " of " + std::to_string(result.Lines) +
                " edits failed; nothing was written");
        return ExitRefused;
    }
    WriteBack(tool, file, options.target);
    return ExitOk;
}

int RunRoundtrip(Tool& tool, const std::string& path, const std::string& output) {
    LoadedTemplate file = LoadCompleteTemplate(path);
    WriteBack(tool, file, WriteTarget{output});
    return ExitOk;
}

void AddOutputOption(CLI::App* command, WriteTarget& target) {
    command
        ->add_option("-o,--output", target.output,
                     "Write to OUT instead of replacing FILE (FILE is replaced safely: the "
                     "new content is complete on disk before it takes the old one's place); "
                     "- for standard output")
        ->type_name("OUT")
        ->check(NonEmptyPath());
}

} // namespace

void AddEditCommands(CLI::App& app, Tool& tool) {
    for (const bool hex : {false, true}) {
        auto options = std::make_shared<SetOptions>();
        CLI::App* set =
            hex ? app.add_subcommand("sethex", "Give one property new bytes, written in hex")
                : app.add_subcommand("set", "Enter a text into one property, as in the grid");
        set->footer(
            hex ? "HEX becomes the value of property ROW (counted from 0) of class CLASS: hex "
                  "digits in either case, two per byte, with spaces, tabs or line ends between "
                  "them if you like; any other character, or an odd number of digits, is "
                  "refused and nothing is written. An empty HEX empties the value. Any type. "
                  "Sizes are kept consistent; the file is then written to OUT, or back to FILE "
                  "by a safe replacement. Prints the property's new row."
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
        CLI::App* apply = app.add_subcommand(
            "apply", "Apply an edits file (values, strings, header references), all or nothing");
        apply->footer(
            "EDITS holds one edit per line; a line starting with \"#\" is a comment, empty "
            "lines are skipped. The forms:\n"
            "  CLASS<TAB>PROPERTY<TAB>TEXT\n"
            "      TEXT typed into the property as in the grid (as for set)\n"
            "  @text<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>TEXT\n"
            "      the same, once the property's type is checked to be TYPE\n"
            "  @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX\n"
            "      the property's new bytes, any type: pairs of hex digits, nothing else\n"
            "  @string<TAB>INDEX<TAB>TEXT\n"
            "      string entry INDEX becomes TEXT; INDEX equal to the count appends one\n"
            "  @string-count<TAB>COUNT\n"
            "      drops the string entries from COUNT on\n"
            "  @guid1<TAB>REF, @guid2<TAB>REF\n"
            "      a header reference, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N\n"
            "CLASS is an index, a class name (the first match, letter case ignored) or NAME#N, "
            "the N-th class of that name counted from 1 (gCLampSpec#2). PROPERTY is a row "
            "counted from 0, a property name or NAME#N in the same way. In the lines that "
            "begin with \"@\", names, types and texts are escaped as in the listings (\\t, "
            "\\n, \\r, \\0, \\xNN, \\\\), floats are written with a full stop whatever "
            "the locale, and an empty TYPE is not checked; the first form keeps its fields as "
            "typed and its floats follow the locale. Every address is resolved against FILE as "
            "it was read, before any line is applied. tple diff --edits OLD NEW writes such a "
            "file. When any line fails, nothing is written and every failing line is reported "
            "with its line number and message (exit status 1). A first-form line whose CLASS "
            "begins with \"@\" but is none of the words above stays a first-form line.");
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
        roundtrip->add_option("OUT", paths->second, "Where to write it, or - for standard output")
            ->required()
            ->type_name("")
            ->check(NonEmptyPath());
        tool.commands[roundtrip] = [&tool, paths] {
            return RunRoundtrip(tool, paths->first, paths->second);
        };
    }
}

} // namespace brenvik::cli

// tple set, sethex, apply and roundtrip: changing a template and writing it back.

#include "tool.h"

#include "compare/edits_file.h"
#include "document/codecs.h"
#include "document/errors.h"
#include "document/file_io.h"
#include "document/text.h"
#include "values/type_names.h"
#include "values/value_entry.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <vector>

namespace brenvik::cli {

namespace {

// Each subcommand is registered with CLI11 by AddEditCommands, which binds its arguments to an
// options object and stores a runner in tool.commands under the subcommand's pointer. A runner
// loads the whole template, changes the document in memory and calls WriteBack last, so a refusal
// on the way leaves nothing written. For set and sethex, EditBySet finds the property and RunSet
// writes the file and shows the new row; apply hands its lines to ApplyEdits and writes only when
// the list of failures is empty; roundtrip goes straight from loading to writing.
struct WriteTarget {
    std::string output; // empty: back to the file that was read
};

// To OUT (or standard output for "-"), or back to the file itself with the editor's safe
// replacement.
void WriteBack(Tool& tool, LoadedTemplate& file, const WriteTarget& target) {
    // Only an empty output falls back to the path the template was loaded from. "-" is not empty,
    // so it reaches WriteTemplateTo as it stands.
    WriteTemplateTo(tool, file.Doc, target.output.empty() ? file.Path : target.output);
}

// Typed text goes only into the kinds the grid lets one type into; everything else is
// edited in a dialog in the editor, and here with sethex.
void EnterText(LoadedTemplate& file, int classIndex, TProperty& property, const std::string& text,
               char decimalSeparator) {
    // The type is read from the property itself, so it is the type in the file, not anything the
    // user typed, that decides how the text becomes bytes.
    const std::string_view typeName = file.Doc.TypeNameOf(property);
    // This check has to come before the encoding: the result of EncodeTypedText is dereferenced
    // below without a test, so a type let through here must be one it gives bytes for. A type
    // added to the grid's editable ones needs an encoding too.
    if (!IsGridEditable(typeName))
        throw Refusal("Type \"" + std::string(typeName) +
                      "\" takes no typed text (only int, float, long, bool and enum types "
                      "do); use sethex for its bytes");
    // The separator matters for floats: set passes the one from the settings, so the same text can
    // be read differently under another locale.
    file.Doc.ReplaceValue(classIndex, property, *EncodeTypedText(typeName, text, decimalSeparator));
}

// The arguments of set and of sethex, as UTF-8 just as they were given. The text field holds TEXT
// for the one and HEX for the other; the converted copies are made in EditBySet, and these
// originals stay at hand for messages.
struct SetOptions {
    std::string path, classArgument, rowArgument, text;
    WriteTarget target;
};

// A template with the one property set or sethex changed.
struct SetEdit {
    LoadedTemplate File;
    // The place is kept as two indexes, not as a reference to the property: the struct is handed
    // out of EditBySet and AboutFile by value, and RunSet looks the property up again in the File
    // it ends up with.
    int ClassIndex = 0;
    int Row = 0;
};

// Finds the one property and changes it in memory only. The hex flag picks the name of the last
// argument in messages and the way its text is read: "dead beef" becomes the bytes DE AD BE EF for
// sethex, while set passes the same ten-odd characters to EnterText, which refuses them or encodes
// them by the property's type.
SetEdit EditBySet(const Tool& tool, const SetOptions& options, bool hex) {
    // Every argument is taken exactly or refused before the file is read: bytes that are not
    // UTF-8 too, which would otherwise be stored as the characters they happen to spell.
    const std::string classText = StrictUtf8ToCp1252(options.classArgument, "CLASS");
    const std::string rowText = StrictUtf8ToCp1252(options.rowArgument, "ROW");
    const std::string text = StrictUtf8ToCp1252(options.text, hex ? "HEX" : "TEXT");
    // A file whose read stopped early will not do here, though find searches one: what is loaded
    // is later written out as the whole template. The two indexes start at 0 and are filled in
    // below.
    SetEdit edit{LoadCompleteTemplate(options.path)};
    LoadedTemplate& file = edit.File;
    // The class comes first because a row is looked up inside it. With gCSword and Damage#2, this
    // line gives the index of the first class gCSword, and the next one the row of the second
    // property Damage in that class. Names in the document are Windows-1252, so the converted text
    // is searched for, and the argument as typed goes along with it.
    edit.ClassIndex = FindClassAddress(file.Doc, classText, options.classArgument);
    edit.Row = FindPropertyAddress(file.Doc, edit.ClassIndex, rowText, options.rowArgument);
    // A reference into the document, not a copy: the replacement below must change the stored
    // property, which is what WriteBack later writes.
    TProperty& property = PropertyAt(file, edit.ClassIndex, edit.Row);
    // The hex branch does not look at the type, so a value may get bytes of another length or
    // none; the other branch leaves the bytes to the type.
    if (hex)
        file.Doc.ReplaceValue(edit.ClassIndex, property, ParseHexText(text));
    else
        EnterText(file, edit.ClassIndex, property, text, tool.settings.DecimalSeparator);
    return edit;
}

// Returns ExitOk or throws; a refusal never comes back as a status from here. AboutFile surrounds
// the edit alone, so trouble in writing to OUT is not reported through it as being about FILE.
int RunSet(Tool& tool, const SetOptions& options, bool hex) {
    // What is refused, an argument or the edit, is said after FILE's name.
    SetEdit edit = AboutFile(options.path, [&] { return EditBySet(tool, options, hex); });
    LoadedTemplate& file = edit.File;
    // Taken from the edited document after the struct has reached its final place, so the row
    // printed shows the new value.
    const TProperty& property = PropertyAt(file, edit.ClassIndex, edit.Row);
    // The file is written before the row is printed: when writing throws, no row appears that
    // would suggest the change was saved.
    WriteBack(tool, file, options.target);
    // The line is built from the stored value and not from the typed text, so the user sees what
    // the template now holds.
    const std::string line = RowLine(file.Doc, property, ContextFor(tool.settings, file.Doc));
    // Standard output holds the template then: the row goes beside it.
    if (IsStandardOutput(options.target.output))
        Message(line);
    else
        tool.out << line << '\n';
    return ExitOk;
}

struct ApplyOptions {
    std::string path, editsPath;
    WriteTarget target;
};

// Failures of single edits are collected and reported together, unlike in RunSet, where the first
// refusal ends the command by an exception.
int RunApply(Tool& tool, const ApplyOptions& options) {
    // Handed the path that WriteBack will choose, which is FILE when no OUT was given, together
    // with that of the edits file, before either input is read. The choice made here must stay the
    // same as the one in WriteBack.
    CheckOutput(options.target.output.empty() ? options.path : options.target.output,
                options.editsPath, "the edits file");
    LoadedTemplate file = LoadCompleteTemplate(options.path);
    const EditsResult result = ApplyEdits(file.Doc, ReadInput(options.editsPath), tool.settings);
    // ApplyEdits works on the document in memory, so all or nothing rests on this branch: it
    // returns before WriteBack, and the document, whatever edits it took, is dropped.
    if (!result.Failures.empty()) {
        // The name stands before every failure, so "-" is spelled out as standard input and a real
        // path is escaped for display.
        const std::string edits =
            EscapePath(options.editsPath == "-" ? "standard input" : options.editsPath);
        for (const std::string& failure : result.Failures)
            Message(edits + ": " + failure);
        // With 2 failures and a line count of 10 this reads "2 of 10 edits failed; nothing was
        // written".
        Message(std::to_string(result.Failures.size()) + " of " + std::to_string(result.Lines) +
                " edits failed; nothing was written");
        return ExitRefused;
    }
    // Nothing else goes to standard output here, so an OUT of "-" needs no special case as it does
    // in RunSet.
    WriteBack(tool, file, options.target);
    return ExitOk;
}

// Uses the same loading and writing as the edits do, with no change between. The output is never
// empty, since the parser requires OUT and checks it, so the fallback to FILE in WriteBack is not
// reached.
int RunRoundtrip(Tool& tool, const std::string& path, const std::string& output) {
    LoadedTemplate file = LoadCompleteTemplate(path);
    WriteBack(tool, file, WriteTarget{output});
    return ExitOk;
}

// CLI11 keeps a reference to target.output and fills it during parsing, so the target must outlive
// this call. The check for an empty path matters because an empty OUT would look the same as no
// option and FILE would be replaced.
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

// The runners hold tool by reference, so it must live as long as they may be called.
void AddEditCommands(CLI::App& app, Tool& tool) {
    // The first pass registers set, the second sethex. Each makes its own options object, so the
    // two never share arguments.
    for (const bool hex : {false, true}) {
        // Shared ownership, because the parser writes into these fields after this function has
        // returned; the copy in the runner keeps them alive.
        auto options = std::make_shared<SetOptions>();
        CLI::App* set =
            hex ? app.add_subcommand("sethex", "Give one property new bytes, written in hex")
                : app.add_subcommand("set", "Enter a text into one property, as in the grid");
        // The std::string around the choice is needed for the +, as two string literals cannot be
        // added.
        set->footer(
            std::string(
                hex ? "HEX becomes the value of property ROW of class CLASS: hex digits in either "
                      "case, two per byte, with spaces, tabs or line ends between them if you "
                      "like (\"dead beef\" is DE AD BE EF); any other character, \"0x\" "
                      "included, or an odd number of digits, is refused and nothing is written. "
                      "An empty HEX empties the value. Any type."
                    : "TEXT goes through value entry into property ROW of class CLASS, as "
                      "typed into the grid, except that a bool takes only true or false (the "
                      "two texts the grid offers for it). Only int, float, long, bool and enum "
                      "types take text; any other type is refused (use sethex).") +
            " CLASS is an index, a class name (the first match, letter case ignored) or NAME#N, "
            "the N-th class of that name counted from 1; ROW is a row counted from 0, a "
            "property name or NAME#N in the same way. A character that Windows-1252 cannot "
            "hold, or bytes that are not UTF-8, in any argument but FILE and OUT, are refused "
            "with their code point or value and position, and nothing is written; every "
            "refusal begins with FILE. Sizes are kept consistent; the file is then written to "
            "OUT, or back to FILE by a safe replacement. Prints the property's new row.");
        // The order of these calls is the order of the positional arguments: FILE, CLASS, ROW,
        // then TEXT or HEX. The empty type name keeps CLI11's type label out of the help.
        set->add_option("FILE", options->path, "Template file")->required()->type_name("");
        set->add_option("CLASS", options->classArgument,
                        "Class index, class name (first match, letter case ignored) or NAME#N")
            ->required()
            ->type_name("");
        set->add_option("ROW", options->rowArgument,
                        "Property row counted from 0, property name or NAME#N")
            ->required()
            ->type_name("");
        set->add_option(hex ? "HEX" : "TEXT", options->text,
                        hex ? "The new value bytes in hex" : "The new value as typed text")
            ->required()
            ->type_name("");
        AddOutputOption(set, options->target);
        // The flag is captured by value because the loop variable is gone when the runner is
        // called.
        tool.commands[set] = [&tool, options, hex] { return RunSet(tool, *options, hex); };
    }
    {
        auto options = std::make_shared<ApplyOptions>();
        CLI::App* apply = app.add_subcommand(
            "apply", "Apply an edits file (values, strings, header references), all or nothing");
        // This text describes the format that ApplyEdits reads and that diff --edits and find
        // --set print, so a change to a line form has to be made in all of them and here.
        apply->footer(
            "EDITS holds one edit per line; a line starting with \"#\" is a comment, empty "
            "lines are skipped. The forms:\n"
            "  CLASS<TAB>PROPERTY<TAB>TEXT\n"
            "      TEXT typed into the property as for set (a bool is true or false)\n"
            "  @text<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>TEXT\n"
            "      the same, once the property's type is checked to be TYPE\n"
            "  @hex<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX\n"
            "      the property's new bytes, any type (hex as for sethex)\n"
            "  @ref<TAB>CLASS<TAB>PROPERTY<TAB>TYPE<TAB>HEX<TAB>STRING\n"
            "      new bytes for a string reference or a script proxy, whose string index "
            "becomes that of STRING in FILE\n"
            "  @string<TAB>INDEX<TAB>OLD<TAB>NEW\n"
            "      string INDEX becomes NEW; refused unless it holds OLD\n"
            "  @string-add<TAB>INDEX<TAB>TEXT\n"
            "      a string the edits' source held at INDEX: reused when FILE holds it, "
            "appended otherwise\n"
            "  @string-remove<TAB>TEXT\n"
            "      removes the last string, which must be TEXT and used by nothing\n"
            "  @classes<TAB>NAME<TAB>LAYOUT<TAB>...\n"
            "      the layout of each class NAME in the edits' source, in order\n"
            "  @guid1<TAB>REF, @guid2<TAB>REF\n"
            "      a header reference, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}:N\n"
            "  @element-text<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>NEW\n"
            "  @element-hex<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>NEW\n"
            "  @element-ref<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>OLD<TAB>OLDSTRING<TAB>NEW"
            "<TAB>NEWSTRING\n"
            "      the object array element property at PATH (Stock[1].Price, "
            "Loot[0].Items[2].Count) takes NEW, refused unless it holds OLD (typed text, hex, "
            "or hex whose string index is that of OLDSTRING; NEW's that of NEWSTRING)\n"
            "  @element-add<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>HEX<TAB>STRING...\n"
            "  @element-remove<TAB>CLASS<TAB>PATH<TAB>TYPE<TAB>COUNTS<TAB>HEX<TAB>STRING...\n"
            "      the element at PATH (Stock[2]) is appended after the array's elements, or "
            "removed, refused unless it means the same; HEX is its bytes, the STRINGs the texts "
            "of its property names, types and string references in order\n"
            "Strings are matched by their text, exactly, so that edits made on one copy of a "
            "template apply to another that has strings of its own: an added string is reused "
            "where FILE holds it and appended otherwise (at INDEX when FILE's table ends there, "
            "as in the edits' source), a reference points at its string wherever FILE holds "
            "it, and FILE's own strings are never overwritten. Strings are referred to by "
            "their index, so only the last ones can be removed; a removal is refused while "
            "anything in FILE (with the edits' values in) uses the string, and the message "
            "names the uses. Lines of earlier versions: \"@string<TAB>INDEX<TAB>TEXT\" "
            "appends when INDEX is the number of strings and is refused where it would "
            "overwrite another text; \"@string-count<TAB>COUNT\" is taken only when it "
            "changes nothing.\n"
            "In the element lines, TYPE is that of the element property, or for an element that "
            "of its array, and COUNTS the element counts in the edits' source of the arrays "
            "PATH enters, outermost first (2, or 3,1). Elements are paired by position: a line "
            "is refused where such an array has another count in FILE, and where the property "
            "holds another value or the element is another (FILE's own edit is never "
            "overwritten). Names, types and strings inside elements go by their text, as "
            "strings do. Each element property and element is changed by one line, and a "
            "property changed inside is not set whole as well.\n"
            "CLASS is an index, a class name or NAME#N, the N-th class of that name counted "
            "from 1 (gCLampSpec#2), letter case ignored; a class name alone is the first match "
            "in the first form, and in the \"@\" lines must be FILE's only class of that name "
            "unless a @classes line gives its layout. PROPERTY is a row counted from 0, a "
            "property name or NAME#N in the same way. After a @classes line "
            "for NAME (a checksum of the property names and types of each class NAME of the "
            "edits' source), NAME and NAME#N mean that class of the source: if it was the "
            "R-th of its layout among the source's classes NAME, the R-th class NAME of that "
            "layout in FILE, provided FILE has as many classes NAME of that layout as the "
            "source had; when the source and FILE have one class NAME each, that one, "
            "whatever its layout (but in it a row number, or a property name it has more "
            "than once, is refused); otherwise the line is refused. tple diff --edits writes "
            "a @classes line for every class name it uses that OLD has more than once.\n"
            "In the lines that begin with \"@\", names, types and texts are escaped as in the "
            "listings (\\t, \\n, \\r, \\0, \\xNN, \\\\), floats are written with a full stop "
            "whatever the locale, and an empty TYPE is not checked; the first form keeps its "
            "fields as typed and its floats follow the locale. A character that Windows-1252 "
            "cannot hold, anywhere in a line, is refused with its code point, and bytes that "
            "are not UTF-8 with their value (write a byte of its own as \\xNN in an \"@\" "
            "line). Every address is resolved against FILE as it was read, before any line is "
            "applied; two lines that set the same property, however they address it, are "
            "refused, naming both. tple diff "
            "--edits OLD NEW writes such a file. When any line fails, nothing is written and "
            "every failing line is reported with its line number and message (exit status "
            "1). A first-form line whose CLASS begins with \"@\" but is none of the words "
            "above stays a first-form line.");
        apply->add_option("FILE", options->path, "Template file")->required()->type_name("");
        apply->add_option("EDITS", options->editsPath, "Edits file, or - for standard input")
            ->required()
            ->type_name("");
        AddOutputOption(apply, options->target);
        tool.commands[apply] = [&tool, options] { return RunApply(tool, *options); };
    }
    {
        // First is FILE and second is OUT, shared with the runner for the same reason as the
        // options objects above.
        auto paths = std::make_shared<std::pair<std::string, std::string>>();
        CLI::App* roundtrip =
            app.add_subcommand("roundtrip", "Read a file and write it back unedited");
        roundtrip->footer("Reads FILE and writes it to OUT without edits. A file that does not "
                          "read completely is refused and nothing is written.");
        roundtrip->add_option("FILE", paths->first, "Template file")->required()->type_name("");
        // OUT is a required argument here and not the -o option, so FILE is never replaced just
        // because no output was named.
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

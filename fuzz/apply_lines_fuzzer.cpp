// `tple apply` on any edits file, against a fixed template made by the generator: the batch
// is all or nothing (a refused batch writes nothing), a written file reads back completely,
// so every change of length reached the size fields, and its classes and properties stay.

#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_support.h"

#include "cli/tool.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace brenvik;
namespace fs = std::filesystem;

void Store(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), "cannot write the scratch file " + path.string());
}

std::string Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The template every batch is applied to: a wide class of the realistic mix and a small
// second class, made by gen_templates.
const std::string& Template() {
    static const std::string bytes = Load(BRENVIK_APPLY_TEMPLATE);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = fuzzing::ScratchFolder();
    const auto templatePath = folder / "template.tple";
    const auto editsPath = folder / "edits.txt";
    const auto outPath = folder / "out.tple";
    FUZZ_CHECK(!Template().empty(), std::string("no template at ") + BRENVIK_APPLY_TEMPLATE);
    Store(templatePath, Template());
    Store(editsPath, std::string_view(reinterpret_cast<const char*>(data), size));
    fs::remove(outPath);

    cli::Tool tool;
    tool.settings.DataFolders = folder / "data";
    // An edits file of odd length is applied under a comma decimal separator.
    tool.settings.DecimalSeparator = (size % 2) ? ',' : '.';
    CLI::App app{"tple", "tple"};
    app.require_subcommand(1);
    cli::AddEditCommands(app, tool);
    std::vector<std::string> args = {
        "tple", "apply", templatePath.string(), editsPath.string(), "-o", outPath.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    app.parse(static_cast<int>(argv.size()), argv.data());

    int status = cli::ExitRefused;
    try {
        status = tool.commands.at(app.get_subcommands().front())();
    } catch (const Error& error) {
        FUZZ_CHECK(false, std::string("apply raised instead of reporting: ") + error.what());
    }
    if (status != cli::ExitOk) {
        FUZZ_CHECK(!fs::exists(outPath), "a refused batch wrote the file");
        return 0;
    }
    TemplateDocument written;
    const auto result = ReadTemplate(written, outPath.string());
    FUZZ_CHECK(result.Outcome == ReadOutcome::Completed,
               "the edited file does not read back completely: " + result.Message);
    TemplateDocument original;
    FUZZ_CHECK(ReadTemplate(original, templatePath.string()).Outcome == ReadOutcome::Completed,
               "the template itself must read");
    FUZZ_CHECK(written.ClassProperties.RowCount() == original.ClassProperties.RowCount(),
               "apply changed the classes");
    for (int i = 0; i < original.ClassProperties.RowCount(); ++i)
        FUZZ_CHECK(written.ClassProperties.Row(i).size() == original.ClassProperties.Row(i).size(),
                   "apply changed the properties of class " + std::to_string(i));
    // Only "@string" and "@string-count" lines change the string table.
    const std::string_view edits(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(edits.find("@string") != std::string_view::npos ||
                   written.StringTable == original.StringTable,
               "apply changed the strings without a string line");
    return 0;
}

// ApplyEdits, what `tple apply` runs, on any edits file against a fixed template made by the
// generator, with three classes of one name (two alike) for NAME#N and the layout lines: the
// batch is all or nothing (a refused batch leaves the document writing the
// very bytes it wrote before), an applied batch writes a file that reads back completely,
// so every change of length reached the size fields, and its classes and properties stay.

#include "compare/edits_file.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace brenvik;
namespace fs = std::filesystem;

// The template every batch is applied to: a wide class of the realistic mix and a small
// second class, made by gen_templates.
const TemplateDocument& Template() {
    static const TemplateDocument doc = [] {
        TemplateDocument read;
        const ReadResult result = ReadTemplate(read, BRENVIK_APPLY_TEMPLATE);
        FUZZ_CHECK(result.Outcome == ReadOutcome::Completed,
                   std::string("the template at " BRENVIK_APPLY_TEMPLATE " must read: ") +
                       result.Message);
        return read;
    }();
    return doc;
}

const Bytes& TemplateBytes() {
    static const Bytes bytes = WriteTemplateToBytes(Template());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view edits(reinterpret_cast<const char*>(data), size);
    const auto folder = fuzzing::ScratchFolder();
    ValueSettings settings;
    settings.DataFolders = folder / "data";
    // An edits file of odd length is applied under a comma decimal separator.
    settings.DecimalSeparator = (size % 2) ? ',' : '.';

    TemplateDocument doc = Template();
    Bytes written;
    try {
        const EditsResult result = ApplyEdits(doc, edits, settings);
        written = WriteTemplateToBytes(doc);
        if (!result.Failures.empty()) {
            FUZZ_CHECK(written == TemplateBytes(), "a refused batch changed the document");
            return 0;
        }
    } catch (const Error& error) {
        FUZZ_CHECK(false, std::string("apply raised instead of reporting: ") + error.what());
    }

    TemplateDocument reread;
    const auto result = ReadTemplate(reread, TemplateImage::OfBytes(written));
    FUZZ_CHECK(result.Outcome == ReadOutcome::Completed,
               "the edited file does not read back completely: " + result.Message);
    const TemplateDocument& original = Template();
    FUZZ_CHECK(reread.ClassProperties.RowCount() == original.ClassProperties.RowCount(),
               "apply changed the classes");
    for (int i = 0; i < original.ClassProperties.RowCount(); ++i)
        FUZZ_CHECK(reread.ClassProperties.ColCount(i) == original.ClassProperties.ColCount(i),
                   "apply changed the properties of class " + std::to_string(i));
    // Only "@string..." lines change the string table, and only "@string<TAB>" changes an
    // entry in place: adding and removing leave every other entry where it was.
    FUZZ_CHECK(edits.find("@string") != std::string_view::npos ||
                   reread.StringTable == original.StringTable,
               "apply changed the strings without a string line");
    if (edits.find("@string\t") == std::string_view::npos) {
        const std::size_t kept = std::min(reread.StringTable.size(), original.StringTable.size());
        for (std::size_t k = 0; k < kept; ++k)
            FUZZ_CHECK(reread.StringTable[k] == original.StringTable[k],
                       "string " + std::to_string(k) + " was overwritten by an add or a removal");
    }
    return 0;
}

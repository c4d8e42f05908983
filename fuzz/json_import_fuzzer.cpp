// ImportTemplate, what `tple import` runs, on any text: it refuses with a message or makes a
// template. A template it makes reads back completely, and its export imports to the very
// same bytes. Memory stays within a multiple of the text.

#include "json/json_export.h"
#include "document/errors.h"
#include "document/template_file.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenvik;
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto folder = fuzzing::ScratchFolder();
    ValueSettings settings;
    settings.DataFolders = folder / "data";
    // Half the inputs under a comma separator: the JSON must not follow it.
    settings.DecimalSeparator = (size % 2) ? ',' : '.';

    Bytes bytes;
    {
        fuzzing::AllocationWatch watch;
        try {
            bytes = ImportTemplate(json, settings);
        } catch (const Error& error) {
            // Refused with a message of our own that names where.
            const std::string_view message = error.what();
            // A message quotes what the input holds, so a tag can only come from the input.
            FUZZ_CHECK(message.find("[json.") == std::string_view::npos ||
                           json.find("[json.") != std::string_view::npos,
                       error.what());
            FUZZ_CHECK(message.rfind("$", 0) == 0 || message.rfind("line ", 0) == 0, error.what());
            return 0;
        }
        FUZZ_CHECK(watch.Peak() <= fuzzing::AllowedFor(size) + bytes.size(),
                   "importing " + std::to_string(size) + " bytes held " +
                       std::to_string(watch.Peak()) + " bytes");
    }

    TemplateDocument doc;
    ReadResult result;
    try {
        result = ReadTemplate(doc, TemplateImage::OfBytes(bytes));
    } catch (const Error& error) {
        result = {ReadOutcome::Refused, error.what(), -1};
    }
    FUZZ_CHECK(result.Outcome == ReadOutcome::Completed,
               "an import does not read back: " + result.Message);
    FUZZ_CHECK(UnwritableReason(doc).empty(),
               "an import cannot be exported: " + UnwritableReason(doc));

    std::string exported;
    ExportTemplate(doc, settings, [&](std::string_view piece) { exported += piece; });
    Bytes again;
    try {
        again = ImportTemplate(exported, settings);
    } catch (const Error& error) {
        FUZZ_CHECK(false, std::string("the export of an import is refused: ") + error.what());
    }
    FUZZ_CHECK(again == bytes, "the export of an import imports to other bytes");
    return 0;
}

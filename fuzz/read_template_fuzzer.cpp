// Reads any bytes as a template file. A file read completely and written back must give the
// file's own bytes outside the fields a write may change, read again, completely, to the same
// document, and writing that one gives the same bytes; the one file that reads completely
// but is refused a write is one whose string section lies inside its classes.

#include "document/errors.h"
#include "document/template_file.h"
#include "document_compare.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(reinterpret_cast<const char*>(data), size);

    TemplateDocument doc;
    ReadResult result;
    {
        fuzzing::AllocationWatch watch;
        try {
            result = ReadTemplate(doc, TemplateImage::OfBytes(input));
        } catch (const Error&) {
            result.Outcome = ReadOutcome::Refused; // a damaged file, reported with a message
            result.Message = "thrown";
        }
        FUZZ_CHECK(watch.Peak() <= fuzzing::AllowedFor(size),
                   "reading " + std::to_string(size) + " bytes held " +
                       std::to_string(watch.Peak()) + " bytes");
    }
    if (result.Outcome != ReadOutcome::Completed) {
        FUZZ_CHECK(!result.Message.empty(), "a refused or stopped read must say why");
        return 0;
    }

    // A string section inside the classes reads completely but is never written back; that
    // must be the only reason a completely read file is refused.
    if (const std::string reason = UnwritableReason(doc); !reason.empty()) {
        FUZZ_CHECK(doc.StringTableOffset < WrittenClassesEnd(doc),
                   "a completely read file cannot be written back: " + reason);
        bool refused = false;
        try {
            (void)WriteTemplateToBytes(doc);
        } catch (const Refusal&) {
            refused = true;
        }
        FUZZ_CHECK(refused, "a file whose string section lies inside the classes was written");
        return 0;
    }

    const Bytes written = WriteTemplateToBytes(doc);
    FUZZ_CHECK(written.size() == size, "writing back made " + std::to_string(size) + " bytes " +
                                           std::to_string(written.size()));
    {
        const std::vector<FileSpan> fixed = FixedFields(doc);
        std::size_t next = 0;
        for (std::size_t k = 0; k < written.size(); ++k) {
            while (next < fixed.size() && static_cast<std::size_t>(fixed[next].End) <= k)
                ++next;
            if (next < fixed.size() && static_cast<std::size_t>(fixed[next].Begin) <= k) continue;
            FUZZ_CHECK(written[k] == static_cast<char>(data[k]),
                       "the written file differs from the input at offset " + std::to_string(k));
        }
    }
    TemplateDocument again;
    const auto reread = ReadTemplate(again, TemplateImage::OfBytes(written));
    FUZZ_CHECK(reread.Outcome == ReadOutcome::Completed,
               "the written file did not read completely: " + reread.Message);
    const auto difference = fuzzing::DocumentDifference(doc, again);
    FUZZ_CHECK(difference.empty(), "read, write, read changed the document: " + difference);
    FUZZ_CHECK(WriteTemplateToBytes(again) == written, "writing is not repeatable");
    return 0;
}

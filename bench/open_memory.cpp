// Opens a template the way the editor does and reports the process's peak memory (VmHWM)
// against the file's size, and what the document costs per property beyond the file's bytes;
// then the same once every row is decoded.
//
//   open_memory FILE
//
// The last line reads:
//   file_bytes=<n> peak_kb=<k> held_kb=<k> ratio=<r> properties=<n> value_bytes=<n>
//   overhead_per_property=<b> decoded_peak_kb=<k> decoded_ratio=<r>
//   decoded_overhead_per_property=<b>

#include "document/template_file.h"
#include "process_memory.h"

#include <cstdio>
#include <exception>
#include <filesystem>

using brenvik::bench::StatusKb;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: open_memory FILE\n", stderr);
        return 2;
    }
    try {
        const long before = StatusKb("VmRSS");
        const auto fileBytes = static_cast<long long>(std::filesystem::file_size(argv[1]));
        brenvik::TemplateDocument doc;
        const auto result = brenvik::ReadTemplate(doc, argv[1]);
        if (result.Outcome != brenvik::ReadOutcome::Completed) {
            std::fprintf(stderr, "open_memory: the read did not complete: %s\n",
                         result.Message.c_str());
            return 1;
        }
        const long peak = StatusKb("VmHWM");
        const long held = StatusKb("VmRSS");
        long long properties = 0;
        for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
            properties += doc.ClassProperties.ColCount(i);
        // What the document holds beyond the file's own bytes, per property.
        auto overhead = [&](long heldKb) {
            return properties ? (static_cast<double>(heldKb - before) * 1024.0 -
                                 static_cast<double>(fileBytes)) /
                                    static_cast<double>(properties)
                              : 0.0;
        };
        // Then with every row decoded, as after a walk over all properties (export, diff).
        long long valueBytes = 0;
        for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
            for (const auto& p : doc.ClassProperties.Row(i))
                valueBytes += static_cast<long long>(p.Data().size());
        const long decodedPeak = StatusKb("VmHWM");
        const long decodedHeld = StatusKb("VmRSS");
        auto ratio = [&](long kb) {
            return static_cast<double>(kb) * 1024.0 / static_cast<double>(fileBytes);
        };
        std::printf("file_bytes=%lld peak_kb=%ld held_kb=%ld ratio=%.3f properties=%lld "
                    "value_bytes=%lld overhead_per_property=%.1f decoded_peak_kb=%ld "
                    "decoded_ratio=%.3f decoded_overhead_per_property=%.1f\n",
                    fileBytes, peak, held, ratio(peak), properties, valueBytes, overhead(held),
                    decodedPeak, ratio(decodedPeak), overhead(decodedHeld));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}

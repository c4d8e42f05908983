// Opens a template the way the editor does and reports the process's peak memory (VmHWM)
// against the file's size, and what the document costs per property beyond the file's bytes.
//
//   open_memory FILE
//
// The last line reads:
//   file_bytes=<n> peak_kb=<k> ratio=<r> properties=<n> value_bytes=<n> overhead_per_property=<b>

#include "document/template_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS").
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace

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
        long long valueBytes = 0;
        for (int i = 0; i < doc.ClassProperties.RowCount(); ++i)
            for (const auto& p : doc.ClassProperties.Row(i)) {
                ++properties;
                valueBytes += static_cast<long long>(p.Data().size());
            }
        // What the document holds beyond the file's own bytes, per property.
        const double overhead =
            properties
                ? (static_cast<double>(held - before) * 1024.0 - static_cast<double>(fileBytes)) /
                      static_cast<double>(properties)
                : 0.0;
        std::printf("file_bytes=%lld peak_kb=%ld held_kb=%ld ratio=%.3f properties=%lld "
                    "value_bytes=%lld overhead_per_property=%.1f\n",
                    fileBytes, peak, held,
                    static_cast<double>(peak) * 1024.0 / static_cast<double>(fileBytes), properties,
                    valueBytes, overhead);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "open_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}

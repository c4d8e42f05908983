#pragma once
// What the benchmarks read of their own process's memory.

#include <fstream>
#include <string>

namespace brenvik::bench {

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when it is not there.
inline long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

} // namespace brenvik::bench

#pragma once
// Small helpers the fuzz targets share: a checked condition that stops the run with a
// message, and a private scratch folder per fuzzing process.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <sanitizer/allocator_interface.h>
#include <unistd.h>

namespace brenvik::fuzzing {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, condition, detail.c_str());
    std::abort();
}

// A folder of its own under the temporary folder (TMPDIR; scripts/fuzz gives each run one)
// for the data folders a target hands the core.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        auto made =
            std::filesystem::temp_directory_path() / ("brenvik-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

// The most memory held by the process's allocations while a watch runs, above what was
// held when it started: a count read from the input must never be trusted for a large
// allocation before it is checked against the bytes that are really there.
class AllocationWatch {
public:
    AllocationWatch() {
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree);
            return true;
        }();
        (void)installed;
        start_ = __sanitizer_get_current_allocated_bytes();
        peak_ = start_;
        active_ = this;
    }
    ~AllocationWatch() { active_ = nullptr; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    [[nodiscard]] std::size_t Peak() const { return peak_ > start_ ? peak_ - start_ : 0; }

private:
    static void OnMalloc(const volatile void*, std::size_t) {
        if (AllocationWatch* watch = active_) {
            const std::size_t now = __sanitizer_get_current_allocated_bytes();
            if (now > watch->peak_) watch->peak_ = now;
        }
    }
    static void OnFree(const volatile void*) {} // the sanitizer takes hooks only in pairs
    static inline AllocationWatch* active_ = nullptr;
    std::size_t start_ = 0;
    std::size_t peak_ = 0;
};

// What reading an input may hold at most: a small multiple of its size (a document costs a
// few dozen bytes per property of at least ten file bytes) plus fixed buffers.
[[nodiscard]] inline std::size_t AllowedFor(std::size_t inputSize) {
    return 64 * inputSize + (4u << 20);
}

} // namespace brenvik::fuzzing

// Stops the run (a finding) when cond is false; detail is any expression yielding a string.
#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond)) ::brenvik::fuzzing::Fail(__FILE__, __LINE__, #cond, (detail));                \
    } while (false)


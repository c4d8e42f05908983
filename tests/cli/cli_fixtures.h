#pragma once
// Sample templates and helpers shared by the tple tests.

#include "document/document.h"
#include "platform/process.h"
#include "run_tple.h"
#include "template_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace brenvik::testing {

// The string that Hero's Title refers to: a tab, a backslash and an e with acute accent in
// Windows-1252.
inline const std::string TitleText = "Sir \t\\ caf\xE9";
inline const std::string MoodType = "bTPropertyContainer<enum Mood>";

// Classes Hero (Count int 42, Speed float 1.5, Title bCString, Alive bool, Mood enum 2,
// Gold long 7), Villain (lead word 7; Health int 100) and Empty (no properties).
[[nodiscard]] fixtures::TemplateLayout HeroLayout();
// The first 16 bytes 00..0F, then the number 0x2A.
[[nodiscard]] Bytes SampleGuid();

// Classes Alpha, Bravo, Charlie, Delta and Echo, each with the int properties Part0, Part1
// and Part2 holding 10 × the class index + the row.
[[nodiscard]] fixtures::TemplateLayout FiveClassLayout();

// FiveClassLayout damaged in its third class, Charlie, in each way that stops a read there.
struct DamagedInCharlie {
    const char* name;
    fixtures::TemplateLayout layout;
    int classesRead; // Charlie among them when its name was read
    int rowsOfLast;  // the properties of the last class read
    // Why the read stopped, naming where, as info's "Read: stopped: " line ends.
    std::string why;
    bool damage; // reported as the reader's own "Damaged template: ..." (else "the read stopped:
                 // ...")
    // The line on standard error about the file at path.
    [[nodiscard]] std::string StopLine(const std::string& path) const {
        return path + ": " + (damage ? "" : "the read stopped: ") + why + "\n";
    }
    friend void PrintTo(const DamagedInCharlie& c, std::ostream* os) { *os << c.name; }
};
[[nodiscard]] std::vector<DamagedInCharlie> DamagedInCharlieCases();

// HeroLayout whose header points at a copy of its string section placed in the tail of
// class Empty, inside the classes: the file reads completely but cannot be written back.
// sectionOffset receives where the header points, classesEnd where the classes end.
[[nodiscard]] fixtures::TemplateLayout InnerSectionLayout(std::int64_t& sectionOffset,
                                                          std::int64_t& classesEnd);

// Writes layout's bytes to folder/name and returns the path as text.
std::string WriteTemplate(const fixtures::TempDir& folder, const std::string& name,
                          const fixtures::TemplateLayout& layout);

// Reads path with the core; fails the test when the read does not complete.
[[nodiscard]] TemplateDocument ReadBack(const std::string& path);

// The string-section offset stored in a template's header.
[[nodiscard]] std::int32_t HeaderStringTableOffset(const Bytes& file);

// A grid key formatted here, independently of the tool: "Name: type[0xHEX]".
[[nodiscard]] std::string ExpectedKey(const TemplateDocument& doc, const TProperty& property);

[[nodiscard]] std::vector<std::string> Lines(const std::string& text);

// <folder>/enum/<name>.txt
void WriteEnumList(const std::filesystem::path& dataFolder, const std::string& name,
                   const std::string& content);

// A comma locale, compiled into a folder of the test's own (the machine need not have it).
class CommaLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new fixtures::TempDir;
        if (platform::IsWindows) return;
        const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                    (folder_->path() / "de_DE.UTF-8").string() +
                                    "' >/dev/null 2>&1";
        available_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the C library's locales are POSIX's; the Linux run checks them";
#endif
        if (!available_) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    }
    static RunOptions Options() {
        RunOptions options;
        options.environment = {"LOCPATH=" + folder_->path().string(), "LC_ALL=de_DE.UTF-8"};
        return options;
    }
    static inline fixtures::TempDir* folder_ = nullptr;
    static inline bool available_ = false;
};

} // namespace brenvik::testing

// Saving and reading on Windows: names beyond the code page and the 260-character limit,
// targets another program holds open, read-only targets and devices.

#include "document/errors.h"
#include "document/file_io.h"
#include "platform/files.h"
#include "template_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;
using ::testing::HasSubstr;

void Save(const fs::path& target, const std::string& content) {
    FileWriter out(target);
    out.Write(ByteView(content.data(), content.size()));
    out.Commit();
}

std::string Read(const fs::path& path) {
    const FileContents contents = ReadFileContents(path);
    return std::string(contents.View());
}

// Which file a path names: the same after an in-place write, another after a replacement.
std::uint64_t FileIndex(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

// Points the user's temporary folder (TMP and TEMP) at folder while it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) {
        for (const wchar_t* name : {L"TMP", L"TEMP"}) {
            wchar_t value[32768];
            const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
            saved_.emplace_back(name,
                                length > 0 ? std::optional<std::wstring>(value) : std::nullopt);
            ::SetEnvironmentVariableW(name, folder.c_str());
        }
    }
    ~TemporaryFolder() {
        for (const auto& [name, value] : saved_)
            ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

std::vector<std::wstring> Names(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    return names;
}

// A path given as UTF-8 text reaches the file system as the characters it names.
TEST(WindowsPaths, NamesOutsideTheCodePageAreSavedAndRead) {
    TempDir dir;
    const std::string name = "\xC5\xBB\xC3\xB3\xC5\x82w \xE2\x82\xAC.tple"; // "Żółw €.tple"
    const std::string target = platform::Utf8FromPath(dir.path()) + "\\" + name;
    FileWriter out(target);
    out.Write(ByteView("new", 3));
    out.Commit();
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"\u017B\u00F3\u0142w \u20AC.tple"});
    EXPECT_EQ(Read(platform::PathFromUtf8(target)), "new");
    Save(platform::PathFromUtf8(target), "newer"); // replaced, not written beside
    EXPECT_EQ(Read(platform::PathFromUtf8(target)), "newer");
    EXPECT_EQ(Names(dir.path()).size(), 1u);
}

TEST(WindowsPaths, PathsLongerThan260CharactersAreSavedReplacedAndRead) {
    TempDir dir;
    std::wstring folder = dir.path().native();
    for (int i = 0; i < 6; ++i) {
        folder += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr) ||
                    ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const fs::path target = fs::path(folder) / "long.tple";
    ASSERT_GT(target.native().size(), 260u);
    Save(target, "first");
    Save(target, "second");
    EXPECT_EQ(Read(target), "second");
}

// Another program has the file open and shares neither writing nor deleting: the save is
// refused with a message saying so, and the file and its folder are as they were.
TEST(WindowsTargets, FileHeldOpenByAnotherProgramIsNotChanged) {
    TempDir dir;
    const fs::path target = dir / "held.tple";
    Save(target, "old content");
    const HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string message;
    try {
        Save(target, "new content");
    } catch (const Error& error) {
        message = error.what();
    }
    ::CloseHandle(held);
    EXPECT_THAT(message, HasSubstr("\"" + platform::Utf8FromPath(target) + "\""));
    EXPECT_THAT(message, HasSubstr("open in another program"));
    EXPECT_EQ(Read(target), "old content");
    EXPECT_EQ(Names(dir.path()), std::vector<std::wstring>{L"held.tple"});
}

// As a rename replaces a read-only file on POSIX: the new content, still read-only.
TEST(WindowsTargets, ReadOnlyTargetIsReplacedAndStaysReadOnly) {
    TempDir dir;
    const fs::path target = dir / "locked.tple";
    Save(target, "old");
    const std::uint64_t index = FileIndex(target);
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    Save(target, "new");
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Read(target), "new");
    EXPECT_NE(FileIndex(target), index); // replaced whole, as every save beside a temporary
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Names(dir.path()).size(), 1u);
}

TEST(WindowsTargets, NulIsWrittenIntoAndNoFileIsMade) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Save("NUL", std::string(100000, 'n'));
    Save(dir / "NUL", "x");
    fs::current_path(before);
    EXPECT_TRUE(Names(dir.path()).empty());
}

// A name that leaves no room for the temporary's beside it (a name may have 255 characters):
// the target is written in place, after its old content was copied aside, and nothing of
// the copy stays behind.
TEST(WindowsTargets, NameWithoutRoomForATemporaryIsWrittenInPlace) {
    TempDir dir;
    const fs::path target = dir / (std::string(250, 'n') + ".tple");
    Save(target, "old content");
    const std::uint64_t index = FileIndex(target);
    // The recovery copy goes to the user's temporary folder: one of the test's own, which
    // no other test writes into meanwhile.
    fs::create_directory(dir / "temporary");
    const TemporaryFolder temporary(dir / "temporary");
    Save(target, "the new content, longer than the old");
    EXPECT_EQ(Read(target), "the new content, longer than the old");
    EXPECT_EQ(FileIndex(target), index); // the file itself, not a replacement
    Save(target, "short");
    EXPECT_EQ(Read(target), "short");
    EXPECT_EQ(Names(dir.path()).size(), 2u); // the target and the temporary folder
    EXPECT_TRUE(Names(dir / "temporary").empty());
}

// A temporary that cannot be made beside the target (a missing folder) is reported; the
// message reads as on POSIX.
TEST(WindowsTargets, MissingFolderIsReportedInTheUsualWords) {
    TempDir dir;
    const fs::path target = dir / "missing" / "x.tple";
    try {
        Save(target, "x");
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file \"" +
                                                 platform::Utf8FromPath(target) +
                                                 "\": No such file or directory");
    }
}

} // namespace
} // namespace brenvik

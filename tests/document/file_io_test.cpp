// The safe writer when no temporary can be made beside the target: it writes the file in
// place only in a way that cannot lose the old content, and refuses otherwise.

#include "document/errors.h"
#include "document/file_io.h"
#include "process_settings.h"
#include "template_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using ::testing::HasSubstr;

Bytes Content(std::size_t length, char seed) {
    Bytes out(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(seed + static_cast<char>(i % 61));
    return out;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void Save(const fs::path& target, const Bytes& content) {
    FileWriter out(target);
    out.Write(content);
    out.Commit();
}

// The text of the Error that saving content to target raises; empty when it raises none.
template <class Error> std::string FailedSaveText(const fs::path& target, const Bytes& content) {
    try {
        Save(target, content);
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

// A target whose name fits the folder's file system, while the temporary beside it
// (".name.XXXXXX") is too long for it: no temporary can be made there, whoever runs the
// test. The user's temporary folder, where the old content is kept, is a folder of its own.
class InPlaceSave : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(folder);
        fs::create_directory(recovery);
        const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        ASSERT_GT(nameMax, 16);
        target = folder / (std::string(static_cast<std::size_t>(nameMax) - 7, 'n') + ".tple");
    }

    // The message of a refusal for target, for the reason given.
    std::string Refused(const std::string& reason) const {
        return "Cannot save \"" + target.string() +
               "\": no temporary file can be made in its folder \"" + folder.string() +
               "\" (File name too long), and writing the file in place is not safe: " + reason +
               ". The file was not changed; use Save as to save it in another folder.";
    }

    TempDir dir;
    fs::path folder = dir / "templates";
    fs::path recovery = dir / "temporary";
    TemporaryFolderSetting temporaryFolder{recovery};
    fs::path target;
};

struct InPlaceCase {
    const char* name;
    std::optional<std::size_t> oldLength; // none: the file does not exist yet
    std::size_t newLength;
    friend void PrintTo(const InPlaceCase& c, std::ostream* os) { *os << c.name; }
};

class InPlaceWrites : public InPlaceSave, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceWrites, ReplaceTheContentOfTheFileItselfAndLeaveNothingBehind) {
    const InPlaceCase& c = GetParam();
    ino_t before = 0;
    if (c.oldLength) {
        WriteFile(target, Content(*c.oldLength, 'a'));
        before = InodeOf(target);
    }
    const Bytes content = Content(c.newLength, 'K');

    Save(target, content);

    EXPECT_EQ(ReadFile(target), content);
    if (c.oldLength) {
        EXPECT_EQ(InodeOf(target), before) << "not written in place";
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>{target.filename().string()});
    EXPECT_TRUE(Names(recovery).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, InPlaceWrites,
    ::testing::Values(InPlaceCase{"Grows", 1405, 5000}, InPlaceCase{"Shrinks", 5000, 1405},
                      InPlaceCase{"SameLength", 1405, 1405}, InPlaceCase{"Empties", 300, 0},
                      InPlaceCase{"FromEmpty", 0, 300}, InPlaceCase{"NewFile", std::nullopt, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// Seen: the file was truncated when the writer was made, so a save that failed before its
// commit (a value that cannot be converted, a full disk) had already emptied it.
TEST_F(InPlaceSave, WriterGivenUpBeforeItsCommitLeavesTheFileAlone) {
    const Bytes original = Content(1405, 'a');
    WriteFile(target, original);
    {
        FileWriter out(target);
        out.Write(Content(3000, 'K'));
    }
    EXPECT_EQ(ReadFile(target), original);

    const fs::path fresh = folder / (target.filename().string().substr(1) + "x");
    {
        FileWriter out(fresh);
        out.Write("never committed");
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(Names(recovery).empty());
}

// Seen: a 1,405-byte template became a 4,096-byte file that no longer opened, when the disk
// filled during a save that wrote the file in place.
TEST_F(InPlaceSave, NewContentThatDoesNotFitIsRefusedBeforeTheFileIsTouched) {
    const Bytes original = Content(1405, 'a');
    WriteFile(target, original);

    std::string message;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        try {
            Save(target, Content(6000, 'K'));
        } catch (const Refusal& refusal) {
            message = refusal.what();
            EXPECT_EQ(refusal.Encoding(), MessageEncoding::Utf8);
        }
    }

    EXPECT_EQ(message, Refused("the disk cannot reserve room for the 6000 bytes of the new "
                               "content (File too large)"));
    EXPECT_EQ(ReadFile(target), original);
    EXPECT_EQ(Names(folder), std::vector<std::string>{target.filename().string()});
    EXPECT_TRUE(Names(recovery).empty());
}

struct NoRecoveryCase {
    const char* name;
    std::size_t oldLength;
    rlim_t limit; // 0: none
    // Makes the user's temporary folder unusable, or not; returns the folder the message
    // names.
    std::function<fs::path(const fs::path& recovery)> spoil;
    const char* reason; // after the folder's name
    friend void PrintTo(const NoRecoveryCase& c, std::ostream* os) { *os << c.name; }
};

class NoRecoveryCopy : public InPlaceSave, public ::testing::WithParamInterface<NoRecoveryCase> {};

TEST_P(NoRecoveryCopy, RefusesBeforeTheFileIsTouched) {
    const NoRecoveryCase& c = GetParam();
    const Bytes original = Content(c.oldLength, 'a');
    WriteFile(target, original);
    const fs::path named = c.spoil(recovery);
    TemporaryFolderSetting setting(named);

    std::string message;
    {
        std::optional<FileSizeLimit> limit;
        if (c.limit != 0) limit.emplace(c.limit);
        message = FailedSaveText<Refusal>(target, Content(100, 'K'));
    }

    EXPECT_EQ(message, Refused("no copy of its old content can be kept in the temporary folder \"" +
                               named.string() + "\" (" + c.reason + ")"));
    EXPECT_EQ(ReadFile(target), original);
    EXPECT_EQ(Names(folder), std::vector<std::string>{target.filename().string()});
    EXPECT_TRUE(Names(recovery).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NoRecoveryCopy,
    ::testing::Values(NoRecoveryCase{"OldContentLargerThanTheDiskTakes", 8000, 4096,
                                     [](const fs::path& recovery) { return recovery; },
                                     "File too large"},
                      NoRecoveryCase{"MissingFolder", 1405, 0,
                                     [](const fs::path& recovery) { return recovery / "missing"; },
                                     "No such file or directory"},
                      NoRecoveryCase{"FileInPlaceOfTheFolder", 1405, 0,
                                     [](const fs::path& recovery) {
                                         const fs::path file =
                                             recovery.parent_path() / "not-a-folder";
                                         WriteFile(file, "a file");
                                         return file;
                                     },
                                     "Not a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// A sealed memory file, reached through its /proc link (a folder where nothing can be
// created), lets the new bytes be written but refuses what comes after: the only way to
// make a write fail after the file was touched, without root and without a seam.
class SealedFile {
public:
    SealedFile(const Bytes& content, int seals) {
        fd_ = ::memfd_create("sealed.tple", MFD_ALLOW_SEALING | MFD_CLOEXEC);
        if (fd_ < 0) return;
        ok_ =
            ::write(fd_, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
            ::fcntl(fd_, F_ADD_SEALS, seals) == 0;
    }
    ~SealedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    SealedFile(const SealedFile&) = delete;
    SealedFile& operator=(const SealedFile&) = delete;
    [[nodiscard]] bool Ok() const { return ok_; }
    [[nodiscard]] fs::path Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    [[nodiscard]] Bytes Content() const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return {};
        Bytes out(static_cast<std::size_t>(info.st_size), '\0');
        if (::pread(fd_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) return {};
        return out;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// The new, shorter content is written; cutting the file to its length is refused.
TEST_F(InPlaceSave, WriteFailingAfterTheFileWasTouchedPutsTheOldContentBack) {
    const Bytes original = Content(1405, 'a');
    SealedFile file(original, F_SEAL_SHRINK);
    ASSERT_TRUE(file.Ok());

    const std::string message = FailedSaveText<IoError>(file.Path(), Content(700, 'K'));

    EXPECT_EQ(message, "Cannot write file \"" + file.Path().string() +
                           "\": Operation not permitted; its old content was put back");
    EXPECT_EQ(file.Content(), original);
    EXPECT_TRUE(Names(recovery).empty());
}

// Neither the write nor the putting back can change the file: the copy of the old content
// stays in the temporary folder, and the message says where.
TEST_F(InPlaceSave, OldContentThatCannotBePutBackStaysInTheTemporaryFolder) {
    const Bytes original = Content(1405, 'a');
    SealedFile file(original, F_SEAL_WRITE);
    ASSERT_TRUE(file.Ok());

    const std::string message = FailedSaveText<IoError>(file.Path(), Content(700, 'K'));

    const std::vector<std::string> kept = Names(recovery);
    ASSERT_EQ(kept.size(), 1u) << message;
    EXPECT_EQ(message, "Cannot write file \"" + file.Path().string() +
                           "\": Operation not permitted; putting its old content back failed "
                           "too (Operation not permitted): it is kept in \"" +
                           (recovery / kept[0]).string() + "\"");
    EXPECT_EQ(ReadFile(recovery / kept[0]), original);
    EXPECT_EQ(file.Content(), original);
}

// The case users meet: a folder they may not write into, holding a file they may write.
TEST(InPlaceSaveInAFolderWithoutWriteBit, WritesTheFileOrRefusesWhenItCannotBeSafe) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root, whom a folder without its write bit does not stop from "
                        "making a temporary; the in-place writes are tested by InPlaceSave";
    TempDir dir;
    const fs::path folder = dir / "locked";
    const fs::path recovery = dir / "temporary";
    fs::create_directory(folder);
    fs::create_directory(recovery);
    TemporaryFolderSetting setting(recovery);
    const fs::path target = folder / "forest.tple";
    const Bytes original = Content(1405, 'a');
    WriteFile(target, original);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

    const Bytes changed = Content(2000, 'K');
    Save(target, changed);
    EXPECT_EQ(ReadFile(target), changed);

    std::string message;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        message = FailedSaveText<Refusal>(target, Content(6000, 'Q'));
    }
    EXPECT_THAT(message, HasSubstr("no temporary file can be made in its folder \"" +
                                   folder.string() + "\" (Permission denied)"));
    EXPECT_THAT(message, HasSubstr("use Save as"));
    EXPECT_EQ(ReadFile(target), changed);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"forest.tple"});
    EXPECT_TRUE(Names(recovery).empty());
}

} // namespace
} // namespace brenvik

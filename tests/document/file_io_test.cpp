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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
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

// ---- targets and sources that are not regular files ------------------------------------

mode_t KindOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Everything a descriptor delivers until its end.
Bytes Drain(int fd) {
    Bytes content;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;)
        if (n > 0) content.append(block, static_cast<std::size_t>(n));
    return content;
}

TEST(SpecialTargets, FifoIsWrittenIntoAndStaysAFifo) {
    TempDir dir;
    const fs::path fifo = dir / "out.fifo";
    const fs::path link = dir / "link";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, link);
    const Bytes content = Content(3 << 20, 'f'); // more than a pipe holds at once
    for (const fs::path& target : {fifo, link}) {
        std::future<Bytes> reader = std::async(std::launch::async, [&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            Bytes got = Drain(fd);
            ::close(fd);
            return got;
        });
        Save(target, content);
        EXPECT_EQ(reader.get(), content);
        EXPECT_EQ(KindOf(fifo), S_IFIFO);
        std::vector<std::string> names = Names(dir.path());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"link", "out.fifo"}))
            << "no temporary is left beside it";
    }
}

TEST(SpecialTargets, DeviceIsWrittenIntoAndNotReplaced) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    Save("/dev/null", Content(10000, 'n'));
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(SpecialTargets, DescriptorLinkWritesIntoTheDescriptorKeepingItsAppending) {
    TempDir dir;
    const fs::path log = dir / "log";
    WriteFile(log, "old lines\n");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const ino_t inode = InodeOf(log);
    Save("/proc/self/fd/" + std::to_string(fd), "new lines\n");
    Save("/dev/fd/" + std::to_string(fd), "more\n");
    ::close(fd);
    EXPECT_EQ(ReadFile(log), "old lines\nnew lines\nmore\n");
    EXPECT_EQ(InodeOf(log), inode);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"log"});
}

TEST(SpecialTargets, DescriptorLinkOfAPipeDeliversTheBytes) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Save("/proc/self/fd/" + std::to_string(ends[1]), "through the pipe");
    ::close(ends[1]);
    EXPECT_EQ(Drain(ends[0]), "through the pipe");
    ::close(ends[0]);
}

TEST(SpecialTargets, FolderIsRefusedNamingIt) {
    TempDir dir;
    EXPECT_EQ(FailedSaveText<IoError>(dir.path(), "x"),
              "Cannot write file \"" + dir.path().string() + "\": Is a directory");
}

// Writes content to a FIFO after 300 ms, in three pieces with pauses between them.
std::future<void> WriteLate(const fs::path& fifo, const Bytes& content) {
    return std::async(std::launch::async, [fifo, content] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::size_t piece = content.size() / 3 + 1;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            (void)!::write(fd, content.data() + at, std::min(piece, content.size() - at));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(fd);
    });
}

// Restores the process-wide choice after a test.
struct FifoWaiting {
    explicit FifoWaiting(bool wait) { WaitForFifoWriters(wait); }
    ~FifoWaiting() { WaitForFifoWriters(false); }
};

TEST(SpecialSources, FifoWhoseWriterComesLateIsWaitedForAndReadToItsEnd) {
    TempDir dir;
    const fs::path fifo = dir / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes content = Content(200000, 'w');
    FifoWaiting waiting(true);
    std::future<void> writer = WriteLate(fifo, content);
    EXPECT_EQ(ReadWholeFile(fifo), content);
    writer.get();
}

TEST(SpecialSources, FifoWithoutWriterReadsAsEmptyAtOnceUnlessWaitedFor) {
    TempDir dir;
    const fs::path fifo = dir / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadWholeFile(fifo), "");
    EXPECT_EQ(ReadWholeFileIfPresent(fifo), Bytes());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SpecialSources, PipeWhoseWriterPausesIsReadToItsEndWithoutWaitingForWriters) {
    // The writer is there when the file is opened, but writes slowly: every piece is read.
    TempDir dir;
    const fs::path fifo = dir / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes content = Content(300000, 'p');
    const int holder = ::open(fifo.c_str(), O_RDWR); // a writer, so that the read sees one
    ASSERT_GE(holder, 0);
    std::future<void> writer = std::async(std::launch::async, [&] {
        const std::size_t half = content.size() / 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!::write(holder, content.data(), 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ::close(holder);
        (void)!::write(fd, content.data() + 1000, half - 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!::write(fd, content.data() + half, content.size() - half);
        ::close(fd);
    });
    EXPECT_EQ(ReadWholeFile(fifo), content);
    writer.get();
}

TEST(SpecialSources, NonBlockingDescriptorIsReadToItsEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    std::future<void> writer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!::write(ends[1], "first ", 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!::write(ends[1], "second", 6);
        ::close(ends[1]);
    });
    const FileContents contents = ReadDescriptorContents(ends[0], "standard input");
    writer.get();
    EXPECT_EQ(Bytes(contents.View()), "first second");
    ::close(ends[0]);
}

// ---- a signal during a write ------------------------------------------------------------

// Runs body in a child process, after setup and the installation of the signal handlers;
// how the child ended.
int InChild(
    const std::function<void()>& body, const std::function<void()>& setup = [] {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A test run started in the background inherits SIGINT ignored; the child starts as
        // from a terminal, with every stopping signal at its default.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            std::signal(signal, SIG_DFL);
        setup();
        RemoveUnfinishedWritesOnSignals();
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(SignalDuringWrite, RemovesTheTemporaryAndEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        TempDir dir;
        const fs::path target = dir / "k.json";
        const int status = InChild([&] {
            FileWriter out(target);
            out.Write(Content(3 << 20, 'k'));
            ::raise(signal);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
        EXPECT_TRUE(Names(dir.path()).empty()) << strsignal(signal);
    }
}

TEST_F(InPlaceSave, SignalRemovesATargetTheInPlaceWriterCreated) {
    const int status = InChild([&] {
        FileWriter out(target);
        out.Write(Content(100, 'c'));
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(Names(folder).empty());
}

TEST(SignalDuringWrite, SignalIgnoredAtStartStaysIgnored) {
    TempDir dir;
    const fs::path target = dir / "kept.tple";
    const int status = InChild(
        [&] {
            FileWriter out(target);
            out.Write("done");
            ::raise(SIGHUP);
            out.Commit();
        },
        [] { std::signal(SIGHUP, SIG_IGN); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(target), "done");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"kept.tple"});
}

} // namespace
} // namespace brenvik

// What tple does with its outputs and inputs when they are not plain files: devices, FIFOs,
// pipes, standard output, a full disk, signals, and outputs that are one of the inputs.

#include "cli_fixtures.h"
#include "template_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace brenvik::testing {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// lstat does not follow a symbolic link, so a link shows as S_IFLNK and not as the kind of its
// target. A path that cannot be examined gives 0, which is none of the S_IF kinds.
mode_t KindOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A leading dot is taken as the mark of a temporary, since the tests give their own files names
// without one. directory_iterator leaves out "." and "..", so an empty result means nothing was
// left behind.
std::vector<std::string> HiddenTemporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            names.push_back(entry.path().filename().string());
    return names;
}

// Reads a FIFO to its end on a thread of its own, as another program would.
std::future<Bytes> ReadFifo(const fs::path& fifo) {
    // std::launch::async starts the thread at once; a deferred one would not open the FIFO until
    // get() and would leave the writer waiting for a reader. The path is captured by value because
    // the thread may outlive the caller's argument.
    return std::async(std::launch::async, [fifo] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        Bytes content;
        char block[65536];
        // read returns 0 once the last writer has closed, and that ends the loop. A failed open
        // ends it before the first read and gives empty content.
        for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) != 0;)
            if (n > 0) content.append(block, static_cast<std::size_t>(n));
        if (fd >= 0) ::close(fd);
        return content;
    });
}

// Writes content to a FIFO after a pause, in pieces with pauses between them.
std::future<void> WriteFifoLate(const fs::path& fifo, Bytes content) {
    return std::async(std::launch::async, [fifo, content = std::move(content)] {
        std::this_thread::sleep_for(300ms);
        // Blocks until the FIFO has a reader, so no piece is written before one is there.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        // The added 1 rounds up, so at most three pieces are written: 100 bytes go as 34, 34 and
        // 32. It also keeps the step above zero for one or two bytes, where the division gives 0.
        const std::size_t piece = content.size() / 3 + 1;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            (void)!::write(fd, content.data() + at, std::min(piece, content.size() - at));
            std::this_thread::sleep_for(100ms);
        }
        ::close(fd);
    });
}

// Gives each test a folder of its own with one intact template in it. Members are initialised in
// the order they are declared: hero is written into dir and heroBytes is read from hero, so that
// order must stay.
class IoTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string hero = WriteTemplate(dir, "hero.tple", HeroLayout());
    Bytes heroBytes = ReadFile(hero);
};

// ---- outputs that are not regular files --------------------------------------------------

TEST_F(IoTest, ExportToDevNullLeavesTheDeviceInPlace) {
    const RunResult run = RunTple({"export", hero, "-o", "/dev/null"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A finished temporary renamed over the path would leave a regular file, S_IFREG, in place of
    // the device. The output has to go into the device that is already there.
    EXPECT_EQ(KindOf("/dev/null"), S_IFCHR);
}

TEST_F(IoTest, OutputsIntoAFifoReachItsReaderAndTheFifoStays) {
    const RunResult json = RunTple({"export", hero});
    ASSERT_EQ(json.status, 0) << json.err;
    struct Case {
        std::vector<std::string> arguments;
        Bytes expected;
    };
    const fs::path fifo = dir / "out.fifo";
    const fs::path link = dir / "link-to-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Writing to the link has to reach the FIFO behind it. Replacing the link with a new file
    // would leave the reader without its bytes and fail the S_IFLNK check.
    fs::create_symlink(fifo, link);
    for (const Case& c : std::vector<Case>{
             {{"export", hero, "-o", fifo.string()}, json.out},
             {{"roundtrip", hero, fifo.string()}, heroBytes},
             {{"roundtrip", hero, link.string()}, heroBytes},
         }) {
        // The reader must start before tple does. Opening a FIFO for writing waits for a reader,
        // and RunTple returns only when the program has ended, so in the other order the test
        // would hang.
        std::future<Bytes> reader = ReadFifo(fifo);
        const RunResult run = RunTple(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(reader.get(), c.expected) << c.arguments[0];
        EXPECT_EQ(KindOf(fifo), S_IFIFO);
        EXPECT_EQ(KindOf(link), S_IFLNK);
    }
    EXPECT_THAT(HiddenTemporaries(dir.path()), ::testing::IsEmpty());
}

TEST_F(IoTest, OutputNamedByADescriptorLinkWritesIntoThatDescriptor) {
    // Standard output appends to a log: writing through /dev/stdout must add to it, not
    // replace the log with a new file.
    const fs::path log = dir / "log";
    WriteFile(log, "before\n");
    // O_APPEND sends each write to the end of the file. Without it this descriptor would start at
    // offset 0 and the template would overwrite "before\n".
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    RunOptions options;
    options.stdoutDescriptor = fd;
    const RunResult run = RunTple({"roundtrip", hero, "/dev/stdout"}, options);
    ::close(fd);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(log), "before\n" + heroBytes);
}

TEST_F(IoTest, DashIsStandardOutputForEveryCommandThatWritesAFile) {
    const std::string json = dir / "hero.json";
    ASSERT_EQ(RunTple({"export", hero, "-o", json}).status, 0);
    const std::string edits = dir / "edits.txt";
    WriteFile(edits, "Hero\tCount\t43\n");
    const RunResult exported = RunTple({"export", hero});

    struct Case {
        std::vector<std::string> arguments;
        std::function<void(const RunResult&)> check;
    };
    // For the commands that change a value. Count stays a four-byte int when 42 becomes 43, so the
    // size and the first four bytes must match the original although the whole content does not.
    // In sethex the same 43 is written lowest byte first, as 2B000000.
    const auto isTemplate = [&](const RunResult& run) {
        EXPECT_EQ(run.out.substr(0, 4), heroBytes.substr(0, 4));
        EXPECT_EQ(run.out.size(), heroBytes.size());
    };
    const std::vector<Case> cases{
        {{"export", hero, "-o", "-"},
         [&](const RunResult& run) { EXPECT_EQ(run.out, exported.out); }},
        {{"import", json, "-o", "-"}, [&](const RunResult& run) { EXPECT_EQ(run.out, heroBytes); }},
        {{"roundtrip", hero, "-"}, [&](const RunResult& run) { EXPECT_EQ(run.out, heroBytes); }},
        {{"merge", hero, hero, hero, "-o", "-"},
         [&](const RunResult& run) { EXPECT_EQ(run.out, heroBytes); }},
        {{"set", hero, "Hero", "0", "43", "-o", "-"},
         [&](const RunResult& run) {
             isTemplate(run);
             EXPECT_THAT(run.err, HasSubstr("43")); // the row goes beside the template
         }},
        {{"sethex", hero, "Hero", "0", "2B000000", "-o", "-"}, isTemplate},
        {{"apply", hero, edits, "-o", "-"}, isTemplate},
    };
    for (const Case& c : cases) {
        const RunResult run = RunTple(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << ": " << run.err;
        c.check(run);
    }
    // A program that took "-" for a file name would leave such a file in the working directory or
    // beside the input.
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_FALSE(fs::exists(dir / "-"));
    EXPECT_EQ(ReadFile(hero), heroBytes);
}

TEST_F(IoTest, EmptyOutputPathIsAUsageErrorAndChangesNothing) {
    const std::string json = dir / "hero.json";
    ASSERT_EQ(RunTple({"export", hero, "-o", json}).status, 0);
    const std::string edits = dir / "edits.txt";
    WriteFile(edits, "Hero\tCount\t43\n");
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"set", hero, "0", "0", "1", "-o", ""},
             {"sethex", hero, "0", "0", "01000000", "-o", ""},
             {"apply", hero, edits, "-o", ""},
             {"export", hero, "-o", ""},
             {"import", json, "-o", ""},
             {"merge", hero, hero, hero, "-o", ""},
             {"roundtrip", hero, ""},
         }) {
        const RunResult run = RunTple(arguments);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_THAT(run.err, HasSubstr("empty path")) << arguments[0];
        // Compared after each command, so that a failure names the one that touched the file.
        EXPECT_EQ(ReadFile(hero), heroBytes) << arguments[0];
    }
}

TEST_F(IoTest, OutputThatIsAnInputOfAnotherKindIsRefusedBeforeAnythingIsWritten) {
    const std::string json = dir / "hero.json";
    ASSERT_EQ(RunTple({"export", hero, "-o", json}).status, 0);
    const Bytes jsonBytes = ReadFile(json);
    const std::string edits = dir / "edits.txt";
    WriteFile(edits, "Hero\tCount\t43\n");
    const std::string heroLink = dir / "hero-link.tple";
    fs::create_symlink(hero, heroLink);
    // This spelling contains "/./" and the link has another name, yet both lead to hero. Comparing
    // the path strings alone would not find them equal.
    const std::string otherSpelling = (dir.path() / "." / "hero.tple").string();

    struct Case {
        std::vector<std::string> arguments;
        std::string file; // must keep its bytes
    };
    // The last case has no -o: there the template itself is given as the list of edits.
    for (const Case& c : std::vector<Case>{
             {{"export", hero, "-o", hero}, hero},
             {{"export", hero, "-o", heroLink}, hero},
             {{"export", heroLink, "-o", otherSpelling}, hero},
             {{"import", json, "-o", json}, json},
             {{"apply", hero, edits, "-o", edits}, edits},
             {{"apply", hero, hero}, hero},
         }) {
        const Bytes before = ReadFile(c.file);
        const RunResult run = RunTple(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments[0] << " " << run.err;
        EXPECT_THAT(run.err, HasSubstr("is the same file as"));
        EXPECT_EQ(ReadFile(c.file), before);
    }
    EXPECT_EQ(ReadFile(json), jsonBytes);
    EXPECT_THAT(HiddenTemporaries(dir.path()), ::testing::IsEmpty());

    // A template over the template it was read from is an edit in place.
    EXPECT_EQ(RunTple({"roundtrip", hero, heroLink}).status, 0);
    // This puts Count 43 into hero, so from here on the file no longer equals heroBytes. A check
    // against those bytes has to stand above this line.
    EXPECT_EQ(RunTple({"apply", hero, edits, "-o", hero}).status, 0);
    EXPECT_EQ(RunTple({"merge", hero, hero, hero, "-o", hero}).status, 0);
}

// ---- standard output that fails ----------------------------------------------------------

TEST_F(IoTest, StandardOutputOnAFullDiskIsExitStatusTwoForEveryCommand) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    const std::string other = dir / "other.tple";
    TemplateLayout layout = HeroLayout();
    // Count is 42 in the untouched layout; 43 gives diff a difference to print.
    layout.classes[0].properties[0].value = fixtures::I32(43);
    WriteTemplate(dir, "other.tple", layout);
    RunOptions full;
    full.stdoutFile = "/dev/full";
    // diff --json compares hero with itself: two equal files still give JSON to write, so the
    // failure must show there too. find runs with one file and with two, as it does in the test of
    // the closed pipe below.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"diff", hero, other},
             {"diff", "--json", hero, hero},
             {"dump", hero},
             {"info", hero},
             {"strings", hero},
             {"export", hero},
             {"roundtrip", hero, "-"},
             {"verify", hero},
             {"textconv", hero},
             {"find", "e", hero},
             {"find", "e", hero, hero},
         }) {
        const RunResult run = RunTple(arguments, full);
        EXPECT_EQ(run.status, 2) << arguments[0];
        EXPECT_THAT(run.err, HasSubstr("Cannot write to standard output: No space left on device"))
            << arguments[0];
    }
}

TEST_F(IoTest, ReaderThatWentAwayEndsTpleQuietlyByItsSignal) {
    const fs::path big = dir / "big.tple";
    bench::WriteLargeTemplate(big, 4 << 20, 7);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"dump", big.string()},
             {"find", "e", big.string()},
             {"find", "e", big.string(), hero},
         }) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]); // nobody reads
        RunOptions options;
        options.stdoutDescriptor = ends[1];
        const RunResult run = RunTple(arguments, options);
        ::close(ends[1]);
        // The process has to die by SIGPIPE itself, which its parent can tell from an exit with an
        // error status, and it must not complain on standard error first.
        EXPECT_EQ(run.signal, SIGPIPE) << arguments[0];
        EXPECT_EQ(run.err, "") << arguments[0];
    }
}

// Reads from fd up to and including the next line end; nothing when none comes within a
// minute (a guard against hanging, not a measure).
std::optional<std::string> ReadLine(int fd) {
    std::string line;
    // One byte is read at a time, so nothing after the line end is taken from the pipe and the
    // next call begins with the next line.
    while (line.empty() || line.back() != '\n') {
        pollfd ready{fd, POLLIN, 0};
        // poll gives 0 at the time limit and -1 on an error; both return nothing. The limit of
        // 60000 milliseconds starts anew for each byte.
        if (::poll(&ready, 1, 60000) != 1) return std::nullopt;
        char c = 0;
        if (::read(fd, &c, 1) != 1) return std::nullopt;
        line.push_back(c);
    }
    return line;
}

// tple find writes what it found in one file while a later one is still being read: here the
// later one is a FIFO that gets its writer only once the first file's line has arrived.
TEST_F(IoTest, FindWritesAFilesMatchesWhileALaterFileIsStillBeingRead) {
    const fs::path late = dir / "late.tple";
    ASSERT_EQ(::mkfifo(late.c_str(), 0600), 0);
    const std::string heroCount = RunTple({"find", "--count", "e", hero}).out;
    int ends[2];
    // The test keeps its own write end open until tple has ended, so the pipe shows no end of data
    // in the meantime. A line that never comes is noticed by ReadLine's time limit.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    RunOptions options;
    options.stdoutDescriptor = ends[1];
    // RunTple waits for the program to end, so it runs on a thread while the test reads the pipe.
    // The lambda holds references: options and late must live until find.get() returns.
    auto find = std::async(std::launch::async, [&] {
        return RunTple({"find", "--count", "e", hero, late.string()}, options);
    });

    // The FIFO has no writer yet, so tple cannot have read the second file. A line that arrives
    // now was written before that.
    const std::optional<std::string> first = ReadLine(ends[0]);
    // The FIFO's writer comes now, whatever arrived, so that tple ends.
    {
        const int fd = ::open(late.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, heroBytes.data(), heroBytes.size()),
                  static_cast<ssize_t>(heroBytes.size()));
        ::close(fd);
    }
    const std::optional<std::string> second = ReadLine(ends[0]);
    const RunResult run = find.get();
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(first, heroCount) << "the first file's line came only after the second file";
    // Both paths deliver the same bytes, so their counts agree. Cutting hero.size() characters off
    // heroCount leaves what follows the path, and the FIFO's path goes in front of it.
    EXPECT_EQ(second, late.string() + heroCount.substr(hero.size()));
    EXPECT_EQ(run.status, 0) << run.err;
}

// ---- signals during a write --------------------------------------------------------------

TEST_F(IoTest, SignalDuringAWriteRemovesTheTemporaryAndEndsByThatSignal) {
    const fs::path big = dir / "big.tple";
    bench::WriteLargeTemplate(big, 24 << 20, 11);
    int landed = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const fs::path out = dir / "out.json";
        const int child = StartTple({"export", big.string(), "-o", out.string()});
        // Sent once the temporary exists, while the export is being written into it.
        bool seen = false;
        for (int i = 0; i < 20000 && !seen; ++i) {
            // Relies on the earlier rounds having left no temporary, since an old one would be
            // taken for this child's and the signal would be sent too soon.
            seen = !HiddenTemporaries(dir.path()).empty();
            if (!seen) std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(seen) << "the export never made its temporary";
        ::kill(child, signal);
        const RunResult run = WaitForTple(child);
        if (run.status == 0) continue; // finished before the signal landed: nothing to see
        ++landed;
        // The child has to end by the signal itself. Cleaning up and then exiting with a status of
        // its own would not pass.
        EXPECT_EQ(run.signal, signal);
        EXPECT_THAT(HiddenTemporaries(dir.path()), ::testing::IsEmpty()) << strsignal(signal);
        EXPECT_FALSE(fs::exists(out));
    }
    // Rounds that finished too early are skipped above, so without this the test could pass having
    // checked nothing.
    EXPECT_GT(landed, 0) << "no signal landed during a write";
}

// ---- inputs that arrive slowly -----------------------------------------------------------

TEST_F(IoTest, FifoWhoseWriterComesLateIsReadToItsEnd) {
    const fs::path fifo = dir / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Started first, because RunTple returns only after tple has read its input, and tple waits
    // for this writer. The template comes in up to three pieces, so stopping at the first short
    // read would miss the rest.
    std::future<void> writer = WriteFifoLate(fifo, heroBytes);
    const RunResult run = RunTple({"info", fifo.string()});
    writer.get();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Read: complete"));
}

TEST_F(IoTest, PipeOnStandardInputThatWritesLateIsReadToItsEnd) {
    int ends[2];
    // O_CLOEXEC matters here: a copy of the write end inherited by tple would keep the pipe open,
    // and the end of input would never come.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::future<void> writer = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(300ms);
        const std::size_t half = heroBytes.size() / 2;
        (void)!::write(ends[1], heroBytes.data(), half);
        std::this_thread::sleep_for(100ms);
        (void)!::write(ends[1], heroBytes.data() + half, heroBytes.size() - half);
        ::close(ends[1]);
    });
    RunOptions options;
    options.stdinDescriptor = ends[0];
    // The read end is non-blocking, as a shell or a parent may leave it: tple waits anyway.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    const RunResult run = RunTple({"info", "/dev/stdin"}, options);
    // The read end is closed only after the writer is done. Were tple to end early with no other
    // reader left, the writer's next write would raise SIGPIPE in the test program itself.
    writer.get();
    ::close(ends[0]);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Read: complete"));
}

// ---- messages name their file ------------------------------------------------------------

TEST_F(IoTest, EveryRefusalNamesTheFileOnce) {
    const std::string bad = dir / "w.tple";
    WriteFile(bad, "not a template at all");
    const std::string missing = dir / "missing.tple";
    const std::string json = dir / "bad.json";
    WriteFile(json, "{");
    const std::string edits = dir / "edits.txt";
    WriteFile(edits, "Nobody\tCount\t1\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string expected; // the start of standard error
    };
    for (const Case& c : std::vector<Case>{
             {{"info", bad}, bad + ": Not Duzov File!"},
             {{"dump", bad}, bad + ": Not Duzov File!"},
             {{"diff", hero, bad}, bad + ": Not Duzov File!"},
             {{"export", bad}, bad + ": Not Duzov File!"},
             {{"set", bad, "0", "0", "1"}, bad + ": Not Duzov File!"},
             {{"merge", hero, bad, hero, "-o", dir / "m.tple"}, bad + ": Not Duzov File!"},
             {{"info", missing}, missing + ": Cannot open file: No such file or directory"},
             {{"roundtrip", missing, dir / "x.tple"},
              missing + ": Cannot open file: No such file or directory"},
             {{"import", json, "-o", dir / "x.tple"}, json + ": "},
             {{"apply", hero, edits}, edits + ": line 1: "},
             {{"apply", hero, missing}, missing + ": Cannot open file: No such file or directory"},
         }) {
        const RunResult run = RunTple(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments[0];
        EXPECT_THAT(run.err, StartsWith(c.expected)) << c.arguments[0];
        // Cuts off the expected start and looks for the first operand in what remains. Where the
        // good file comes first, as in diff hero bad, this checks that the message does not
        // mention that file at all.
        EXPECT_THAT(run.err.substr(c.expected.size()), ::testing::Not(HasSubstr(c.arguments[1])))
            << "named twice: " << run.err;
    }
}

TEST_F(IoTest, DamagedFileIsReportedWithItsNameOffsetAndClass) {
    TemplateLayout damaged = HeroLayout();
    damaged.classes[1].endMarker = 0x12345678; // Villain's end marker
    const std::string stopped = WriteTemplate(dir, "stopped.tple", damaged);
    TemplateLayout cut = HeroLayout();
    // 1 << 28 is 268435456 bytes, far more than this small template holds, so Villain claims
    // content past the end of the file.
    cut.classes[1].blockSizeField = 1 << 28;
    const std::string broken = WriteTemplate(dir, "broken.tple", cut);
    for (const std::string& path : {stopped, broken}) {
        for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                 {"diff", hero, path},
                 {"export", path},
             }) {
            const RunResult run = RunTple(arguments);
            EXPECT_NE(run.status, 0);
            EXPECT_THAT(run.err, StartsWith(path + ": Damaged template: ")) << run.err;
            EXPECT_THAT(run.err, HasSubstr("offset "));
            EXPECT_THAT(run.err, HasSubstr("class 1"));
            EXPECT_THAT(run.err, HasSubstr("Villain"));
        }
    }
}

TEST(MakeSamples, HelpExitsWithItsUsage) {
    RunOptions options;
    // RunTple starts the program named here in place of tple, so its capture of status and output
    // serves make_samples too.
    options.executable = MAKE_SAMPLES_PATH;
    const RunResult run = RunTple({"--help"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("usage: make_samples"));
}

} // namespace
} // namespace brenvik::testing

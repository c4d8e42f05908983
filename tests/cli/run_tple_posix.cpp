/*
 * Starts a child process with posix_spawn and turns its wait status into a RunResult. RunTple does
 * the whole cycle in one blocking call: it wires the three streams to files, descriptors or a
 * pseudo-terminal, spawns, waits, and then reads back what the child wrote. StartTple returns as
 * soon as the child is spawned, and its result has to go to WaitForTple, which collects the exit.
 * Both starts build the environment and the pointer arrays with the same helpers and throw when
 * the spawn reports an error.
 */
#include "run_tple.h"

#include "template_builder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brenvik::testing {

namespace {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& additions) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // LC_ matches a whole family by prefix, while LANG= includes the equals sign, so LANGUAGE=
        // needs its own test. With an inherited LANG dropped here, an added LANG=C is the only
        // LANG the child gets.
        const std::string_view variable = *entry;
        // The locale comes only from what a test hands in.
        if (variable.starts_with("LC_") || variable.starts_with("LANG=") ||
            variable.starts_with("LANGUAGE=") || variable.starts_with("LOCPATH="))
            continue;
        environment.emplace_back(variable);
    }
    environment.insert(environment.end(), additions.begin(), additions.end());
    return environment;
}

// The result points into the strings of texts and ends with the null that posix_spawn expects. The
// vector must outlive it and stay unchanged, since a reallocation would leave the pointers
// dangling.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads until the terminal side has no open descriptor left. The caller must close its own copy
// first, or the last read blocks forever.
std::string ReadTerminal(int master) {
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = read(master, block, sizeof block);
        if (got > 0)
            text.append(block, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child's side is closed
    }
    return text;
}

// Takes the error number as a return value, the way posix_spawn reports it, not through errno.
void Check(int result, const char* what) {
    if (result != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

} // namespace

std::filesystem::path TplePath() {
    return TPLE_PATH;
}

RunResult RunTple(const std::vector<std::string>& arguments, const RunOptions& options) {
    fixtures::TempDir streams;
    const std::filesystem::path in = streams / "stdin", out = streams / "stdout",
                                err = streams / "stderr";
    // With files instead of pipes the child can read and write any amount while this process just
    // waits.
    fixtures::WriteFile(in, options.input);

    const std::filesystem::path executable =
        options.executable.empty() ? TplePath() : options.executable;
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment(options.environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdinDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stdinDescriptor, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // A descriptor wins over stdoutFile, which wins over the temporary file. stdoutFile is opened
    // without O_CREAT, so it must already exist.
    if (options.stdoutDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.stdoutDescriptor, 1);
    else if (!options.stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    int master = -1, terminal = -1;
    if (options.stderrTerminal) {
        if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        posix_spawn_file_actions_adddup2(&actions, terminal, 2);
        posix_spawn_file_actions_addclose(&actions, master);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    // File actions run in the order they were added, so a relative stdoutFile is still resolved
    // against the caller's directory.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());

    pid_t child = 0;
    auto argvPointers = Pointers(argv);
    auto envPointers = Pointers(envp);
    const int spawned = posix_spawn(&child, executable.c_str(), &actions, nullptr,
                                    argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // Leaves the terminal side open only in the child, so ReadTerminal ends when the child is done
    // with it.
    if (terminal >= 0) close(terminal);
    Check(spawned, "posix_spawn");

    RunResult result;
    // Drained before waiting: a terminal buffers little, and a child blocked on a full one would
    // never exit.
    if (master >= 0) {
        result.err = ReadTerminal(master);
        close(master);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 3 gives status 3 and signal 0; a death by SIGTERM gives status -1 and
    // signal 15.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The file is missing when standard output went to a descriptor or to stdoutFile, and out then
    // stays empty.
    if (std::filesystem::exists(out)) result.out = fixtures::ReadFile(out);
    if (master < 0) result.err = fixtures::ReadFile(err);
    return result;
}

int StartTple(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TplePath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = ChildEnvironment({});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    // The signals a test sends act as in a terminal, even where the test runs with them
    // ignored (a background job).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t standard;
    sigemptyset(&standard);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&standard, signal);
    // Ignored signals stay ignored across exec, so they are reset explicitly; the set takes effect
    // only with the flag below.
    posix_spawnattr_setsigdefault(&attributes, &standard);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    auto argvPointers = Pointers(argv);
    auto envPointers = Pointers(envp);
    const int spawned = posix_spawn(&child, argv[0].c_str(), &actions, &attributes,
                                    argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    Check(spawned, "posix_spawn");
    return child;
}

RunResult WaitForTple(int child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace brenvik::testing

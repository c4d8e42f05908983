// The least work a safe save can do, as the yardstick for `tple roundtrip`: read the whole
// file into memory, write it to a temporary file beside the target, flush it to disk, rename
// it over the target and flush the folder.
//
//   safe_copy SOURCE TARGET

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "safe_copy: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: safe_copy SOURCE TARGET\n", stderr);
        return 2;
    }
    const std::string source = argv[1];
    const std::string target = argv[2];

    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail("cannot open", source);
    struct stat info {};
    if (::fstat(in, &info) != 0) return Fail("cannot stat", source);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(in, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail("cannot read", source);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    ::close(in);

    const std::string temporary = target + ".tmp-safe-copy";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return Fail("cannot create", temporary);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(out, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return Fail("cannot write", temporary);
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(out) != 0) return Fail("cannot flush", temporary);
    if (::close(out) != 0) return Fail("cannot close", temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return Fail("cannot rename", temporary);
    // Make the rename itself durable, as a save does.
    auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

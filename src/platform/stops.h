#pragma once
// What happens when the process is stopped from outside: SIGINT, SIGTERM, SIGHUP and
// SIGPIPE on POSIX, Ctrl+C, Ctrl+Break and the console closing on Windows. Unfinished
// writes register what a stop must remove (a temporary, a target they created) or say (the
// only copy of a file's old content); a stop handles those and then ends the process as it
// would have ended without us.

#include <filesystem>
#include <string>

namespace brenvik::platform {

// Makes stops handle the registered files. A stopping signal the process was started with
// ignored (nohup and the like) stays ignored.
void HandleStops();

// A slot for a file a stop removes; -1 when none could be had (that write is then not
// cleaned up on a stop, which is all it loses).
[[nodiscard]] int RegisterRemovalOnStop(const std::filesystem::path& path);
// Turns a slot into a note a stop writes to standard error, instead of removing its file.
void ReplaceWithNoteOnStop(int slot, const std::string& note);
// Gives the slot up and sets it to -1.
void UnregisterOnStop(int& slot);

// Holds stops back while it lives, so that none finds a file made but not yet registered.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    unsigned char saved_[256]; // the system's saved state (a signal mask)
};

} // namespace brenvik::platform

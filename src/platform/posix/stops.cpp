#include "platform/stops.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace brenvik::platform {

namespace {

// Fixed slots of plain characters, so that a signal handler can read them without taking a
// lock or allocating. A slot is either a file to remove or a note to print.
enum SlotState : int { SlotFree, SlotFilling, SlotRemove, SlotNote };
struct StopSlot {
    std::atomic<int> State{SlotFree};
    char Text[PATH_MAX + 512];
    std::size_t Length = 0;
};
constexpr int SlotCount = 8;
StopSlot slots[SlotCount];

void Fill(StopSlot& slot, SlotState state, const std::string& text) {
    std::memcpy(slot.Text, text.c_str(), text.size() + 1);
    slot.Length = text.size();
    slot.State.store(state);
}

constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void HandleStop(int signal) {
    const int savedErrno = errno;
    for (StopSlot& slot : slots) {
        const int state = slot.State.load();
        if (state == SlotRemove)
            (void)::unlink(slot.Text);
        else if (state == SlotNote)
            (void)!::write(STDERR_FILENO, slot.Text, slot.Length);
    }
    // The signal is blocked while this runs: once back, it ends the process as it would
    // have without us, with the status the shell expects for it.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
    errno = savedErrno;
}

} // namespace

void HandleStops() {
    struct sigaction action {};
    action.sa_handler = HandleStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : StoppingSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : StoppingSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) continue; // nohup and the like: stays ignored
        ::sigaction(signal, &action, nullptr);
    }
}

int RegisterRemovalOnStop(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string text = (error ? path : absolute).string();
    if (text.size() >= sizeof StopSlot::Text) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = SlotFree;
        if (!slots[i].State.compare_exchange_strong(expected, SlotFilling)) continue;
        Fill(slots[i], SlotRemove, text);
        return i;
    }
    return -1;
}

void ReplaceWithNoteOnStop(int slot, const std::string& note) {
    if (slot < 0 || note.size() >= sizeof StopSlot::Text) return;
    slots[slot].State.store(SlotFilling);
    Fill(slots[slot], SlotNote, note);
}

void UnregisterOnStop(int& slot) {
    if (slot >= 0) slots[slot].State.store(SlotFree);
    slot = -1;
}

static_assert(sizeof(sigset_t) <= sizeof(unsigned char[256]));

StopsHeld::StopsHeld() : saved_{} {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : StoppingSignals)
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

StopsHeld::~StopsHeld() {
    ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

} // namespace brenvik::platform

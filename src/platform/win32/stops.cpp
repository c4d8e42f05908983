#include "platform/stops.h"

#include "wide.h"

#include <atomic>
#include <cstring>

namespace brenvik::platform {

namespace {

// A console event is handled on a thread of its own, which may take a lock: the slots are
// guarded by one, which StopsHeld holds too. The files are opened with FILE_SHARE_DELETE,
// so removing them here works while the program still has them open.
SRWLOCK slotsLock = SRWLOCK_INIT;

enum SlotState : int { SlotFree, SlotRemove, SlotNote };
struct StopSlot {
    SlotState State = SlotFree;
    std::wstring Path;
    std::string Note;
};
constexpr int SlotCount = 8;
StopSlot slots[SlotCount];

// How often this thread holds the lock: StopsHeld registers files while it holds it.
thread_local int lockDepth = 0;

void Lock() {
    if (lockDepth++ == 0) ::AcquireSRWLockExclusive(&slotsLock);
}

void Unlock() {
    if (--lockDepth == 0) ::ReleaseSRWLockExclusive(&slotsLock);
}

class SlotsLocked {
public:
    SlotsLocked() { Lock(); }
    ~SlotsLocked() { Unlock(); }
    SlotsLocked(const SlotsLocked&) = delete;
    SlotsLocked& operator=(const SlotsLocked&) = delete;
};

BOOL WINAPI HandleStop(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    // Held until the process has ended: nothing registers a new file meanwhile.
    ::AcquireSRWLockExclusive(&slotsLock);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    for (const StopSlot& slot : slots) {
        if (slot.State == SlotRemove) {
            ::DeleteFileW(slot.Path.c_str());
        } else if (slot.State == SlotNote) {
            DWORD written = 0;
            ::WriteFile(error, slot.Note.data(), static_cast<DWORD>(slot.Note.size()), &written,
                        nullptr);
        }
    }
    // The status Windows gives a program that Ctrl+C ended.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

} // namespace

void HandleStops() {
    ::SetConsoleCtrlHandler(HandleStop, TRUE);
}

int RegisterRemovalOnStop(const std::filesystem::path& path) {
    std::wstring full = win32::SystemPath(path);
    const SlotsLocked locked;
    for (int i = 0; i < SlotCount; ++i) {
        if (slots[i].State != SlotFree) continue;
        slots[i].Path = std::move(full);
        slots[i].State = SlotRemove;
        return i;
    }
    return -1;
}

void ReplaceWithNoteOnStop(int slot, const std::string& note) {
    if (slot < 0) return;
    const SlotsLocked locked;
    slots[slot].Note = note;
    slots[slot].State = SlotNote;
}

void UnregisterOnStop(int& slot) {
    if (slot >= 0) {
        const SlotsLocked locked;
        slots[slot].State = SlotFree;
    }
    slot = -1;
}

StopsHeld::StopsHeld() : saved_{} {
    Lock();
}

StopsHeld::~StopsHeld() {
    Unlock();
}

} // namespace brenvik::platform

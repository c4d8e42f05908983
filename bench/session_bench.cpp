// What the undo history costs on a large template.
//
//   session_bench FILE [STEPS]
//
// Opens FILE in an editing session, picks STEPS (default 10,000) int properties spread over the
// whole file and gives each a new value, one step each, so that every touched row is decoded
// and every touched property holds bytes of its own. Then it gives the same properties a new
// value once more, STEPS steps again, and measures what the heap grew by during that second
// round: the document's own memory does not grow there (each property swaps its block for one
// of the same size), so the growth is the history's. Beside it, the bytes the steps hold
// (replaced and put), and the time of undoing and redoing every step.
//
// The last line reads:
//   steps=<n> held_bytes=<n> heap_growth=<n> per_step_beyond_held=<bytes> undo_all_ms=<ms>
//   redo_all_ms=<ms>

#include "document/codecs.h"
#include "session/editing_session.h"
#include "spread_properties.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brenvik;
using Clock = std::chrono::steady_clock;

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_bench FILE [STEPS]\n");
        return 2;
    }
    const std::size_t steps = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
    EditingSession session;
    if (session.Open(argv[1]).Outcome != ReadOutcome::Completed) {
        std::fprintf(stderr, "session_bench: %s did not read completely\n", argv[1]);
        return 1;
    }
    const std::vector<std::pair<int, int>> targets =
        bench::SpreadIntProperties(session.Document(), steps);
    if (targets.size() < steps) {
        std::fprintf(stderr, "session_bench: too few int properties\n");
        return 1;
    }
    const auto round = [&](int delta) {
        for (const auto& [c, r] : targets) {
            const ByteView value = session.Document().ClassProperties.Item(c, r).Data();
            session.ReplaceValue(c, r,
                                 BytesOf(ReadU32(value) + static_cast<std::uint32_t>(delta), 4));
        }
    };
    round(1);
    const std::size_t heldBefore = session.HistoryBytes();
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    round(1);
    const std::size_t heapGrowth = HeapInUse() - heapBefore;
    const std::size_t held = session.HistoryBytes() - heldBefore;

    const auto undoStart = Clock::now();
    while (session.CanUndo())
        session.Undo();
    const auto undoEnd = Clock::now();
    while (session.CanRedo())
        session.Redo();
    const auto redoEnd = Clock::now();

    std::printf("steps=%zu held_bytes=%zu heap_growth=%zu per_step_beyond_held=%.0f "
                "undo_all_ms=%.1f redo_all_ms=%.1f\n",
                steps, held, heapGrowth,
                (static_cast<double>(heapGrowth) - static_cast<double>(held)) /
                    static_cast<double>(steps),
                Milliseconds(undoStart, undoEnd), Milliseconds(undoEnd, redoEnd));
    return 0;
}

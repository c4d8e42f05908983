// Edit -> Changes... on a large template with many changes, on the offscreen platform.
//
//   changes_bench FILE [CHANGES] [RUNS]
//
// Opens FILE in an editing session and gives CHANGES (default 10,000) int properties spread
// over the whole file new values, one step each. Then it measures, RUNS times (default 5), what
// the Changes... command does: the list of differences from the file as opened (with the
// display texts of every value before and after) and the Changes dialog filled with it, shown
// and painted.
//
// The last line reads:
//   changes=<n> rows=<n> list_ms=<ms> open_ms=<ms>   (medians; open_ms includes list_ms)

#include "bench_timing.h"
#include "document/codecs.h"
#include "quiet_prompts.h"
#include "session/change_list.h"
#include "spread_properties.h"
#include "ui/UChanges.h"
#include "ui/editor_context.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace brenvik;
using Clock = bench::Clock;
using bench::Median;
using bench::Milliseconds;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: changes_bench FILE [CHANGES] [RUNS]\n");
        return 2;
    }
    const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    EditingSession session;
    if (session.Open(argv[1]).Outcome != ReadOutcome::Completed) {
        std::fprintf(stderr, "changes_bench: %s did not read completely\n", argv[1]);
        return 1;
    }
    for (const auto& [c, r] : bench::SpreadIntProperties(session.Document(), count)) {
        const ByteView value = session.Document().ClassProperties.Item(c, r).Data();
        session.ReplaceValue(c, r, BytesOf(ReadU32(value) + 1, 4));
    }

    bench::QuietPrompts quiet{"changes_bench"};
    ui::TChangesFrm dialog(nullptr, quiet);
    std::vector<double> listing, opening;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        std::vector<ChangeLine> lines =
            ListChanges(session, ui::MakeValueContext(session.Document().StringTable));
        const auto listed = Clock::now();
        dialog.SetChanges(std::move(lines));
        dialog.show();
        dialog.repaint();
        QApplication::processEvents();
        const auto shown = Clock::now();
        rows = dialog.RowCount();
        dialog.hide();
        QApplication::processEvents();
        listing.push_back(Milliseconds(start, listed));
        opening.push_back(Milliseconds(start, shown));
    }
    std::printf("changes=%zu rows=%d list_ms=%.1f open_ms=%.1f\n", session.ChangedValues().size(),
                rows, Median(listing), Median(opening));
    return 0;
}

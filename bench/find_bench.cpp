// Edit -> Find... on a large template, on the offscreen platform.
//
//   find_bench FILE [QUERY] [RUNS]
//
// Opens FILE in an editing session and shows the search bar over its document. Then, RUNS
// times (default 3): types QUERY (default 12345) with every field ticked and measures until
// the search has ended, while a timer asks for the window's turn every millisecond, which
// gives the longest time the window went without one; then the same query over the names
// only (Values unticked).
//
// The last line reads:
//   results=<n> all_s=<s> max_gap_ms=<ms> names_ms=<ms> name_results=<n>   (medians; the gap
//   is the largest of all runs)

#include "bench_timing.h"
#include "session/editing_session.h"
#include "ui/find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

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
        std::fprintf(stderr, "usage: find_bench FILE [QUERY] [RUNS]\n");
        return 2;
    }
    const QString query = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("12345");
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    EditingSession session;
    if (session.Open(argv[1]).Outcome != ReadOutcome::Completed) {
        std::fprintf(stderr, "find_bench: %s did not read completely\n", argv[1]);
        return 1;
    }
    ui::TFindBar bar(session.Document(), [](const SearchHit&) {});
    bar.resize(720, 300);
    bar.show();
    QApplication::processEvents();

    // The window's turns: the longest wait between two of them while a search runs.
    double maxGap = 0;
    Clock::time_point lastTurn = Clock::now();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (bar.Running()) maxGap = std::max(maxGap, Milliseconds(lastTurn, now));
        lastTurn = now;
    });
    probe.start();

    auto search = [&](bool values) {
        bar.FieldBox(ValueTextField).setChecked(values);
        bar.QueryField().clear();
        QApplication::processEvents();
        lastTurn = Clock::now();
        const auto start = Clock::now();
        bar.QueryField().setText(query);
        while (bar.Running())
            QApplication::processEvents();
        bar.repaint();
        return Milliseconds(start, Clock::now());
    };
    std::vector<double> all, names;
    int results = 0, nameResults = 0;
    for (int run = 0; run < runs; ++run) {
        all.push_back(search(true));
        results = bar.Results().rowCount();
        names.push_back(search(false));
        nameResults = bar.Results().rowCount();
    }
    std::printf("results=%d all_s=%.3f max_gap_ms=%.1f names_ms=%.1f name_results=%d\n", results,
                Median(all) / 1000, maxGap, Median(names), nameResults);
    return 0;
}

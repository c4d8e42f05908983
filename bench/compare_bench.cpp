// File -> Compare with... on a large template, on the offscreen platform: the real main window
// opens FILE through its own open path and compares it with REFERENCE through its own path.
//
//   compare_bench FILE REFERENCE [RUNS]
//
// Measured:
// - ready: from CompareWithFile until the comparison has been made and its marks shown (the
//   reference read on its thread, the slices on the window's), the median of RUNS runs
//   (default 3), each after Stop comparing;
// - max_gap_ms: the longest the window went without its turn meanwhile, asked for by a timer
//   every millisecond, the largest of all runs;
// - the peak memory of the process (VmHWM) once the first comparison is ready, against the
//   two files' sizes;
// - select_ms: selecting the class with the most rows marked as differing from the reference
//   (commit, refill with its marks, repaint), the median of 5.
//
// The last line reads:
//   file_bytes=<n> reference_bytes=<n> ready_s=<s> max_gap_ms=<ms> peak_kb=<k> ratio=<r>
//   marked_classes=<n> marked_rows=<n> select_ms=<ms>

#include "bench_timing.h"
#include "process_memory.h"
#include "quiet_prompts.h"
#include "ui/UMain.h"
#include "ui/key_value_grid.h"

#include <QApplication>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace brenvik;
using bench::StatusKb;
using Clock = bench::Clock;
using bench::Median;
using bench::Milliseconds;
using bench::Seconds;

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fputs("usage: compare_bench FILE REFERENCE [RUNS]\n", stderr);
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    const std::filesystem::path reference = std::filesystem::absolute(argv[2]);
    const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const auto fileBytes = static_cast<long long>(std::filesystem::file_size(file));
    const auto referenceBytes = static_cast<long long>(std::filesystem::file_size(reference));

    bench::QuietPrompts quiet{"compare_bench"};
    ui::TMainFrm frame(quiet);
    frame.resize(800, 600);
    frame.show();
    QApplication::processEvents();
    frame.OpenFileGuarded(QString::fromStdString(file.string()));
    if (frame.Document().ClassProperties.RowCount() == 0) {
        std::fputs("compare_bench: the file did not open\n", stderr);
        return 1;
    }
    QApplication::processEvents();

    // The window's turns: the longest wait between two of them while a comparison runs.
    double maxGap = 0;
    Clock::time_point lastTurn = Clock::now();
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (frame.ComparisonRunning()) maxGap = std::max(maxGap, Milliseconds(lastTurn, now));
        lastTurn = now;
    });
    probe.start();

    std::vector<double> readies;
    long peakKb = 0;
    for (int run = 0; run < runs; ++run) {
        frame.Stopcomparing1Click();
        QApplication::processEvents();
        lastTurn = Clock::now();
        const auto start = Clock::now();
        frame.CompareWithFile(QString::fromStdString(reference.string()));
        while (frame.ComparisonRunning())
            QApplication::processEvents();
        frame.ClassList().viewport()->repaint();
        QApplication::processEvents();
        readies.push_back(Seconds(start, Clock::now()));
        if (!frame.Session().Comparison().Ready()) {
            std::fputs("compare_bench: the comparison did not complete\n", stderr);
            return 1;
        }
        if (run == 0) peakKb = StatusKb("VmHWM");
    }
    probe.stop();

    // The class with the most rows marked.
    const ReferenceComparison& comparison = frame.Session().Comparison();
    const std::vector<int> marked = comparison.MarkedClasses();
    int chosen = marked.empty() ? 0 : marked.front();
    std::size_t markedRows = 0;
    for (const int c : marked) {
        const std::size_t rows = comparison.ReferenceClassOf(c) < 0
                                     ? static_cast<std::size_t>(
                                           frame.Document().ClassProperties.ColCount(c))
                                     : comparison.ClassDifferences(c).size();
        if (rows > markedRows) {
            markedRows = rows;
            chosen = c;
        }
    }
    QListView& classes = frame.ClassList();
    std::vector<double> selections;
    for (int run = 0; run < 5; ++run) {
        classes.clearSelection();
        QApplication::processEvents();
        const auto start = Clock::now();
        classes.setCurrentIndex(classes.model()->index(chosen, 0));
        QApplication::processEvents(); // runs the queued selection command
        frame.Grid().viewport()->repaint();
        selections.push_back(Milliseconds(start, Clock::now()));
    }

    const double ratio =
        static_cast<double>(peakKb) * 1024.0 / static_cast<double>(fileBytes + referenceBytes);
    std::printf("file_bytes=%lld reference_bytes=%lld ready_s=%.3f max_gap_ms=%.1f peak_kb=%ld "
                "ratio=%.2f marked_classes=%zu marked_rows=%zu select_ms=%.1f\n",
                fileBytes, referenceBytes, Median(readies), maxGap, peakKb, ratio, marked.size(),
                markedRows, Median(selections));
    return 0;
}

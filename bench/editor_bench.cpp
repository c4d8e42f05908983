// The editor at the size of a large template, on the offscreen platform: the real main window
// opens FILE through its own open path and saves it with its own Save command.
//
//   editor_bench FILE SAFE_COPY [RUNS]
//
// Measured, each the median of RUNS runs (default 3):
// - open: from the start of TMainFrm::OpenFile until the class list has painted its rows and
//   a round of processEvents() has returned (the window answers), each in a fresh window;
// - the peak memory of the process (VmHWM) once the first window has the file open, against
//   the file's size; start_kb is the process before the open (Qt and the empty window);
// - select: the selection of the largest class in the file (commit, refill, repaint);
// - save: the Save command (Save1) against SAFE_COPY copying FILE beside itself, run
//   alternately.
//
// The last line reads:
//   file_bytes=<n> classes=<n> largest_class=<n> open_s=<s> start_kb=<k> peak_kb=<k>
//   ratio=<r> select_ms=<ms> save_s=<s> safe_copy_s=<s> save_ratio=<r>

#include "bench_timing.h"
#include "process_memory.h"
#include "quiet_prompts.h"
#include "ui/UMain.h"
#include "ui/key_value_grid.h"

#include <QAction>
#include <QApplication>
#include <QListView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace brenvik;
using bench::StatusKb;
using Clock = bench::Clock;
using bench::Median;
using bench::Seconds;

std::unique_ptr<ui::TMainFrm> ShownWindow(ui::Prompts& prompts) {
    auto frame = std::make_unique<ui::TMainFrm>(prompts);
    frame->resize(800, 600);
    frame->show();
    QApplication::processEvents();
    return frame;
}

QAction& Action(ui::TMainFrm& frame, const char* name) {
    auto* action = frame.findChild<QAction*>(QString::fromLatin1(name));
    if (!action) {
        std::fprintf(stderr, "editor_bench: no action %s\n", name);
        std::exit(1);
    }
    return *action;
}

// Opens path as the user's Open does once the file is chosen; returns the seconds until the
// class list has painted its rows and the window has handled what was waiting.
double TimedOpen(ui::TMainFrm& frame, const QString& path) {
    const auto start = Clock::now();
    frame.OpenFileGuarded(path);
    QListView& classes = frame.ClassList();
    classes.viewport()->repaint();
    QApplication::processEvents();
    const auto end = Clock::now();
    if (classes.model()->rowCount() != frame.Document().ClassProperties.RowCount() ||
        classes.model()->rowCount() == 0 || !Action(frame, "Save1").isEnabled()) {
        std::fprintf(stderr, "editor_bench: the open did not complete\n");
        std::exit(1);
    }
    return Seconds(start, end);
}

double TimedRun(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "editor_bench: cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "editor_bench: %s failed\n", argv[0]);
        std::exit(1);
    }
    return Seconds(start, end);
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fputs("usage: editor_bench FILE SAFE_COPY [RUNS]\n", stderr);
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    const std::string safeCopy = argv[2];
    const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
    const QString path = QString::fromStdString(file.string());
    const auto fileBytes = static_cast<long long>(std::filesystem::file_size(file));

    bench::QuietPrompts quiet{"editor_bench"};

    // Open, each time in a fresh window; the memory is that of the first.
    std::vector<double> opens;
    long startKb = 0;
    long peakKb = 0;
    std::unique_ptr<ui::TMainFrm> frame;
    for (int run = 0; run < runs; ++run) {
        frame.reset();
        frame = ShownWindow(quiet);
        if (run == 0) startKb = StatusKb("VmRSS");
        opens.push_back(TimedOpen(*frame, path));
        if (run == 0) peakKb = StatusKb("VmHWM");
    }

    // Selecting the largest class: the queued selection command, then the grid's repaint.
    const TemplateDocument& doc = frame->Document();
    int largest = 0;
    for (int i = 1; i < doc.ClassProperties.RowCount(); ++i)
        if (doc.ClassProperties.Row(i).size() > doc.ClassProperties.Row(largest).size())
            largest = i;
    QListView& classes = frame->ClassList();
    std::vector<double> selections;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        classes.clearSelection();
        QApplication::processEvents();
        const auto start = Clock::now();
        classes.setCurrentIndex(classes.model()->index(largest, 0));
        QApplication::processEvents(); // runs the queued selection command
        frame->Grid().viewport()->repaint();
        selections.push_back(Seconds(start, Clock::now()) * 1000);
        if (frame->State().CurrentClass != largest) {
            std::fprintf(stderr, "editor_bench: the class was not selected\n");
            return 1;
        }
    }

    // Save against the safe copy, alternately, after a warm-up each.
    const std::string copy = file.string() + ".safe-copy";
    QAction& save = Action(*frame, "Save1");
    std::vector<double> saves;
    std::vector<double> copies;
    for (int run = -1; run < runs; ++run) {
        const auto start = Clock::now();
        save.trigger();
        const double saved = Seconds(start, Clock::now());
        const double copied = TimedRun({safeCopy, file.string(), copy});
        if (run >= 0) {
            saves.push_back(saved);
            copies.push_back(copied);
        }
    }
    std::filesystem::remove(copy);
    if (std::filesystem::file_size(file) != static_cast<std::uintmax_t>(fileBytes)) {
        std::fprintf(stderr, "editor_bench: Save changed the file's size\n");
        return 1;
    }

    const double saveS = Median(saves);
    const double copyS = Median(copies);
    std::printf("file_bytes=%lld classes=%d largest_class=%zu open_s=%.3f start_kb=%ld "
                "peak_kb=%ld ratio=%.3f select_ms=%.2f save_s=%.3f safe_copy_s=%.3f "
                "save_ratio=%.2f\n",
                fileBytes, doc.ClassProperties.RowCount(), doc.ClassProperties.Row(largest).size(),
                Median(opens), startKb, peakKb,
                static_cast<double>(peakKb) * 1024.0 / static_cast<double>(fileBytes),
                Median(selections), saveS, copyS, saveS / copyS);
    return 0;
}

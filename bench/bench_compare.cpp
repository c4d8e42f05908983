// Times a command against its baseline side by side: the two run alternately, after one
// untimed warm-up each, so that both meet the same state of a noisy machine. Prints the
// median wall time of each, their ratio, and the peak memory (maximum resident set) of each
// command's process.
//
//   bench_compare RUNS COMMAND... ::: BASELINE...
//
// An argument "@FOLDER" stands for every file in FOLDER, in name order. Output of the
// commands goes to /dev/null. The last line reads:
//   subject=<s> baseline=<s> ratio=<r> subject_rss_kb=<k> baseline_rss_kb=<k>

#include "bench_timing.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using brenvik::bench::Median;

struct Run {
    double seconds = 0;
    long rssKb = 0;
};

std::vector<std::string> Expand(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const auto& a : args) {
        if (a.size() > 1 && a[0] == '@') {
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(a.substr(1)))
                if (entry.is_regular_file()) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            out.insert(out.end(), files.begin(), files.end());
        } else {
            out.push_back(a);
        }
    }
    return out;
}

Run RunOnce(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("bench_compare: fork");
        std::exit(1);
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        std::perror("bench_compare: exec");
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) < 0) {
        std::perror("bench_compare: wait");
        std::exit(1);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_compare: %s failed (status %d)\n", command[0].c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: bench_compare RUNS COMMAND... ::: BASELINE...\n", stderr);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::string> subject;
    std::vector<std::string> baseline;
    bool inBaseline = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == ":::" && !inBaseline) {
            inBaseline = true;
            continue;
        }
        (inBaseline ? baseline : subject).push_back(a);
    }
    if (subject.empty() || baseline.empty()) {
        std::fputs("bench_compare: both a command and a baseline are needed\n", stderr);
        return 2;
    }
    subject = Expand(subject);
    baseline = Expand(baseline);

    RunOnce(subject);
    RunOnce(baseline);
    std::vector<double> subjectTimes;
    std::vector<double> baselineTimes;
    long subjectRss = 0;
    long baselineRss = 0;
    for (int i = 0; i < runs; ++i) {
        const Run s = RunOnce(subject);
        const Run b = RunOnce(baseline);
        subjectTimes.push_back(s.seconds);
        baselineTimes.push_back(b.seconds);
        subjectRss = std::max(subjectRss, s.rssKb);
        baselineRss = std::max(baselineRss, b.rssKb);
        std::fprintf(stderr, "  run %d: %.3f s vs %.3f s\n", i + 1, s.seconds, b.seconds);
    }
    const double s = Median(subjectTimes);
    const double b = Median(baselineTimes);
    std::printf("subject=%.4f baseline=%.4f ratio=%.3f subject_rss_kb=%ld baseline_rss_kb=%ld\n", s,
                b, b > 0 ? s / b : 0.0, subjectRss, baselineRss);
    return 0;
}

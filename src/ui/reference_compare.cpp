/*
 * Works in two stages that both report through signals: Load parses a file on a worker thread and
 * posts the outcome back to this object's thread, and a timer calls RunSlice until the session's
 * comparison is ready. Load does not start the slices; Resume does, once the session holds an
 * active comparison. The counter generation_ is read and changed on this object's thread only,
 * while the worker carries a copy of its number, so raising the counter is enough to disown a
 * read.
 */
#include "ui/reference_compare.h"

#include "ui/qt_text.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

namespace brenvik::ui {

namespace {
// A slice this long leaves the window answering well within a frame or two.
constexpr double SliceMilliseconds = 6.0;
} // namespace

ReferenceCompare::ReferenceCompare(EditingSession& session, QObject* parent)
    : QObject(parent), session_(session) {
    // A zero interval fires once the event loop has handled its pending events, so input is served
    // between slices.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ReferenceCompare::RunSlice);
}

ReferenceCompare::~ReferenceCompare() {
    ++generation_;
    if (reader_.joinable()) reader_.join();
}

void ReferenceCompare::Load(const QString& path) {
    // Waits for the earlier read to end; its queued result then carries an older number and is
    // ignored.
    if (reader_.joinable()) reader_.join();
    const int generation = ++generation_;
    loading_ = true;
    const std::string file = ToPath(path).string();
    reader_ = std::jthread([this, generation, path, file] {
        ReferenceRead result;
        result.Path = path;
        // An exception leaving the thread's function would end the program, so it travels in
        // Failure instead.
        try {
            result.Document = std::make_shared<TemplateDocument>();
            result.Result = ReadTemplate(*result.Document, file);
        } catch (...) {
            result.Failure = std::current_exception();
        }
        // Queued to this object on the window's thread: dropped with the object if it goes.
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result)] {
                if (generation != generation_) return;
                loading_ = false;
                emit read(result);
            },
            Qt::QueuedConnection);
    });
}

void ReferenceCompare::Stop() {
    ++generation_;
    loading_ = false;
    timer_.stop();
}

void ReferenceCompare::Resume() {
    const ReferenceComparison& comparison = session_.Comparison();
    if (comparison.Active() && !comparison.Ready() && !timer_.isActive()) timer_.start();
}

void ReferenceCompare::RunSlice() {
    const ReferenceComparison& comparison = session_.Comparison();
    if (!comparison.Active() || comparison.Ready()) {
        timer_.stop();
        return;
    }
    const TemplateDocument& doc = session_.Document();
    int end = comparison.ClassesCompared();
    std::int64_t properties = 0;
    while (end < comparison.ClassCount() && properties < propertiesPerSlice_)
        properties += doc.ClassProperties.ColCount(end++) + 1;
    const auto start = std::chrono::steady_clock::now();
    session_.ContinueComparison(end);
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The next slice sized to take about SliceMilliseconds at this one's pace, growing by no
    // more than half at a time.
    if (properties > 0)
        propertiesPerSlice_ = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(static_cast<double>(properties) * SliceMilliseconds /
                                      std::max(took, 0.05)),
            1000, std::clamp<std::int64_t>(properties + properties / 2, 1000, 20'000'000));
    const bool done = comparison.Ready();
    if (done) timer_.stop();
    emit compared();
    if (done) emit ready();
}

} // namespace brenvik::ui

#pragma once
// File -> Compare with...'s work behind the window: the reference is read on a thread of its
// own, so that the window goes on answering, and then compared with the window's document on
// the window's thread in slices of a few milliseconds (each shared out among the machine's
// cores while the window waits for it), so that no edit ever meets a comparison half-way.

#include "document/template_file.h"
#include "session/editing_session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

namespace brenvik::ui {

// What a read of a reference came to.
struct ReferenceRead {
    QString Path; // as chosen
    std::shared_ptr<TemplateDocument> Document;
    ReadResult Result;
    std::exception_ptr Failure; // what the read threw, if it threw
};

class ReferenceCompare : public QObject {
    Q_OBJECT
public:
    // session is the window's, which outlives this.
    ReferenceCompare(EditingSession& session, QObject* parent = nullptr);
    ~ReferenceCompare() override; // waits for a read under way, whose result is dropped

    // Reads path on a thread; read() follows on the window's thread. A read under way before
    // is dropped.
    void Load(const QString& path);
    // Drops a read under way and stops the slices.
    void Stop();
    // Compares what is left of the session's comparison, a slice at a time.
    void Resume();
    [[nodiscard]] bool Loading() const { return loading_; }
    // A read or a comparison under way.
    [[nodiscard]] bool Running() const { return loading_ || timer_.isActive(); }

signals:
    void read(const ReferenceRead& result);
    // A slice was compared (the marks may have changed); ready() once all are.
    void compared();
    void ready();

private:
    void RunSlice();

    EditingSession& session_;
    QTimer timer_;
    std::jthread reader_;
    int generation_ = 0; // of the read under way; a result of another is dropped
    bool loading_ = false;
    // Sized from the last slice's time so that a slice takes about its aim.
    std::int64_t propertiesPerSlice_ = 100000;
};

} // namespace brenvik::ui

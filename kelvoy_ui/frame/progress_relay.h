#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <limits>

namespace kelvoy {

// Carries the worker's progress signals to the GUI thread without one
// cross-thread wake-up per hashed chunk. Post() is connected directly to the
// worker's signal and runs on the worker's thread; Delivered() fires in the
// relay's (GUI) thread, in emission order, for every non-empty message.
//
// Consecutive empty-message updates collapse into the latest one, and at most
// one delivery is pending at a time, so a lagging GUI thread costs a bounded
// queue. An empty-message update that does not change the bar's whole-number
// value (the window truncates toward zero) schedules no delivery of its own: it
// waits, collapsed, for the next one. So the GUI thread wakes at most once per
// message and once per whole percent, however many chunks are hashed.
class ProgressRelay : public QObject {
    Q_OBJECT

public:
    explicit ProgressRelay(QObject *parent = nullptr);

    // Worker thread (or any thread).
    void Post(double percent, const QString &msg);

signals:
    void Delivered(double percent, const QString &msg);

private:
    struct Update {
        double percent;
        QString msg;
    };

    void Drain();

    QMutex mutex_;
    QVector<Update> pending_;
    bool scheduled_ = false;
    // Whole-number bar value of the newest update already covered by a
    // scheduled delivery; NaN before the first, so the first always schedules.
    double scheduledBar_ = std::numeric_limits<double>::quiet_NaN();
};

} // namespace kelvoy

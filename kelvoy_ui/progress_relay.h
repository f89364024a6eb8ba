#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

// Carries the worker's progress signals to the GUI thread without one
// cross-thread wake-up per hashed chunk. Post() is connected directly to the
// worker's signal and runs on the worker's thread; Delivered() fires in the
// relay's (GUI) thread, in emission order. Consecutive empty-message updates
// collapse into the latest one, and at most one delivery is pending at a time,
// so a lagging GUI thread costs a bounded queue.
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
};

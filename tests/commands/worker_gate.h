#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QWaitCondition>

namespace kelvoy {
class GameResWorker;
} // namespace kelvoy

// Holds a running worker at its first progress signal whose percentage is at
// least holdAt, until Release(). Connected directly to the worker's signal
// (after the window's own connection, so the window has already received the
// update), it blocks the worker's thread inside emit. Release() may be called
// from any thread. Construct it after the window and destroy it before: the
// destructor releases the worker and waits for its run to end, so a failing
// test never leaves the worker blocked.
class WorkerGate {
public:
    WorkerGate(kelvoy::GameResWorker *worker, double holdAt);
    ~WorkerGate();

    bool IsHolding();
    void Release();

    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

private:
    void OnProgress(double percent);

    kelvoy::GameResWorker *worker_;
    QMetaObject::Connection connection_;
    double holdAt_;
    QMutex mutex_;
    QWaitCondition released_;
    bool holding_ = false;
    bool open_ = false;
};

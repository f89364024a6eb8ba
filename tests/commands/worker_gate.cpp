/*
 * Blocks a worker's thread inside its progress signal until another thread opens the gate. One
 * mutex guards both flags, and a gate once opened stays open for later signals.
 */
#include "worker_gate.h"

#include <QMutexLocker>

#include "game_res_worker.h"

using namespace kelvoy;

WorkerGate::WorkerGate(GameResWorker *worker, double holdAt) : worker_(worker), holdAt_(holdAt)
{
    connection_ = QObject::connect(
        worker, &GameResWorker::RepairLauncherGameResProgress, worker,
        [this](double percent, const QString &) { OnProgress(percent); }, Qt::DirectConnection);
}

WorkerGate::~WorkerGate()
{
    // Waiting for the released run to end keeps the worker from calling into
    // a destroyed gate.
    Release();
    worker_->wait();
    QObject::disconnect(connection_);
}

bool WorkerGate::IsHolding()
{
    QMutexLocker lock(&mutex_);
    return holding_;
}

void WorkerGate::Release()
{
    QMutexLocker lock(&mutex_);
    open_ = true;
    released_.wakeAll();
}

void WorkerGate::OnProgress(double percent)
{
    QMutexLocker lock(&mutex_);
    if (open_ || percent < holdAt_)
        return;
    holding_ = true;
    // The loop checks open_ again because a wait can end without a wake-up; waiting unlocks the
    // mutex, so Release() can take it.
    while (!open_)
        released_.wait(&mutex_);
    holding_ = false;
}

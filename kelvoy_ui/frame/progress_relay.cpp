/*
 * Queues updates under a mutex on the posting thread and replays them in order on the relay's own.
 */
#include "progress_relay.h"

#include <QMetaObject>

#include <cmath>

namespace kelvoy {

ProgressRelay::ProgressRelay(QObject *parent) : QObject(parent)
{}

void ProgressRelay::Post(double percent, const QString &msg)
{
    QMutexLocker lock(&mutex_);
    if (msg.isEmpty() && !pending_.isEmpty() && pending_.constLast().msg.isEmpty())
        pending_.last().percent = percent;
    else
        pending_.append(Update{percent, msg});

    const double bar = std::trunc(percent);
    if (scheduled_) {
        // The queued Drain will take this update too, so only its bar value is noted.
        scheduledBar_ = bar;
        return;
    }
    if (msg.isEmpty() && bar == scheduledBar_)
        return;
    scheduledBar_ = bar;
    scheduled_ = true;
    lock.unlock();
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

void ProgressRelay::Drain()
{
    QVector<Update> batch;
    {
        // Batch and flag change under one lock, so no update is stranded between them. Emitting
        // happens unlocked, so a slot may call Post.
        QMutexLocker lock(&mutex_);
        batch.swap(pending_);
        scheduled_ = false;
    }
    for (const Update &update : qAsConst(batch))
        emit Delivered(update.percent, update.msg);
}

} // namespace kelvoy

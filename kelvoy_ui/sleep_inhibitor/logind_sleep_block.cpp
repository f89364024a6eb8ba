#include "logind_sleep_block.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "logind_inhibitor.h"

namespace kelvoy {

namespace {

// Threads of this process inside LogindInhibitor::Take.
std::atomic<int> g_waiting{0};

} // namespace

// One Take: the bus thread fills inhibitor, then hands it over under mutex.
struct LogindSleepBlock::Request {
    std::mutex mutex;
    // The owner while it still wants the answer; cleared by its Release.
    LogindSleepBlock *owner = nullptr;
    // The bus thread is done with inhibitor.
    bool done = false;
    LogindInhibitor inhibitor;
};

LogindSleepBlock::LogindSleepBlock(QObject *parent) : QObject(parent)
{
    deadline_.setSingleShot(true);
    deadline_.setInterval(kAnswerWaitMs);
    connect(&deadline_, &QTimer::timeout, this, [this] { emit Unanswered(asked_.elapsed()); });
}

LogindSleepBlock::~LogindSleepBlock()
{
    Release();
}

bool LogindSleepBlock::Take(QString *why)
{
    Release();
    auto request = std::make_shared<Request>();
    request->owner = this;
    g_waiting.fetch_add(1);
    try {
        std::thread([request]() mutable {
            QString cause;
            const bool taken = request->inhibitor.Take(&cause);
            {
                std::lock_guard<std::mutex> lock(request->mutex);
                request->done = true;
                // Posted under the mutex: the owner cannot go away before it
                // is queued, and a queued call dies with its owner.
                if (request->owner) {
                    LogindSleepBlock *owner = request->owner;
                    QMetaObject::invokeMethod(
                        owner, [owner, request, taken, cause] { owner->OnAnswer(request, taken, cause); },
                        Qt::QueuedConnection);
                } else {
                    request->inhibitor.Release();
                }
            }
            request.reset();
            g_waiting.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &error) {
        g_waiting.fetch_sub(1);
        *why = QStringLiteral("no thread could be started for the system bus: %1")
                   .arg(QString::fromLocal8Bit(error.what()));
        return false;
    }
    current_ = std::move(request);
    asked_.start();
    deadline_.start();
    return true;
}

bool LogindSleepBlock::Release()
{
    if (deadline_.isActive()) {
        deadline_.stop();
        emit Unanswered(asked_.elapsed());
    }
    const bool held = held_;
    held_ = false;
    if (!current_)
        return held;
    const std::shared_ptr<Request> request = std::move(current_);
    current_.reset();
    std::lock_guard<std::mutex> lock(request->mutex);
    request->owner = nullptr;
    if (request->done)
        request->inhibitor.Release();
    return held;
}

bool LogindSleepBlock::BusWaiting()
{
    return g_waiting.load() > 0;
}

void LogindSleepBlock::OnAnswer(const std::shared_ptr<Request> &request, bool taken, const QString &why)
{
    // An answer to a request released since is dropped with it.
    if (request != current_)
        return;
    deadline_.stop();
    held_ = taken;
    emit Answered(taken, why);
}

} // namespace kelvoy

#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kelvoy {

// logind's sleep inhibitor (LogindInhibitor) asked for on a thread of its
// own, so that the owner's thread never waits for the system bus: connecting
// to it (QDBusConnection::systemBus()) has no time limit of its own, and a
// bus that accepts and never answers, or a QtDBus thread that could not
// start, would hold the caller for good. A thread left waiting on such a bus
// is left behind: nothing waits for it, and it closes whatever it is handed
// once its owner no longer wants it. Owner's thread only (it needs an event
// loop for the answer), except BusWaiting.
class LogindSleepBlock : public QObject {
    Q_OBJECT

public:
    // How long the bus has to answer before Unanswered.
    static constexpr int kAnswerWaitMs = 5000;

    explicit LogindSleepBlock(QObject *parent = nullptr);
    // Releases; never waits for the bus.
    ~LogindSleepBlock() override;

    // Starts asking logind and returns at once: Answered follows when the bus
    // answers, Unanswered when it has not within kAnswerWaitMs or by an
    // earlier Release. False, with
    // the cause in *why, when no thread could be started for it (nothing is
    // asked then). An earlier request is released first.
    bool Take(QString *why);
    // Gives the inhibitor up: closes it when held, and has a request still
    // waiting for the bus close whatever it gets. True when one was held.
    bool Release();

    // Whether a thread of this process still waits for the system bus; then
    // QtDBus's own thread may be connecting still. Any thread.
    static bool BusWaiting();

    LogindSleepBlock(const LogindSleepBlock &) = delete;
    LogindSleepBlock &operator=(const LogindSleepBlock &) = delete;

signals:
    // logind's answer to the current request: taken, or why not.
    void Answered(bool taken, const QString &why);
    // The current request has had no answer in waitedMs: at kAnswerWaitMs,
    // or at a Release before that.
    void Unanswered(qint64 waitedMs);

private:
    struct Request;
    void OnAnswer(const std::shared_ptr<Request> &request, bool taken, const QString &why);

    std::shared_ptr<Request> current_;
    bool held_ = false;
    QTimer deadline_;
    QElapsedTimer asked_;
};

} // namespace kelvoy

// logind's sleep inhibitor against a private bus: the test starts its own
// dbus-daemon, points the system bus at it (DBUS_SYSTEM_BUS_ADDRESS, before
// the process's first use of that bus) and registers a stand-in for logind
// there, which answers Inhibit with one end of a pipe and keeps the other,
// so it sees when the inhibitor closes its descriptor.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "logind_inhibitor.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");

// Whether fd reaches its end (every write end closed) within timeoutMs.
bool PipeClosed(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return false;
    char byte;
    return ::read(fd, &byte, 1) == 0;
}

} // namespace

// logind's Manager as far as Inhibit goes. Lives on a thread of its own, so
// it answers while the test's thread waits for the reply.
class LogindStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    ~LogindStandIn() override
    {
        for (int fd : kept_)
            ::close(fd);
    }

    // Each call's arguments, in order.
    QList<QStringList> Calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    // The read end of the last descriptor handed out, or -1.
    int LastKept() const
    {
        QMutexLocker lock(&mutex_);
        return kept_.isEmpty() ? -1 : kept_.last();
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
        ::close(ends[1]);
        QMutexLocker lock(&mutex_);
        calls_.append({what, who, why, mode});
        kept_.append(ends[0]);
        return handed;
    }

private:
    mutable QMutex mutex_;
    QList<QStringList> calls_;
    QList<int> kept_;
};

class TestLogindInhibitor : public QObject {
    Q_OBJECT

private:
    QProcess daemon_;
    QThread standInThread_;
    LogindStandIn *standIn_ = nullptr;
    std::unique_ptr<QDBusConnection> standInBus_;

private slots:
    void initTestCase()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            QSKIP(qPrintable(QStringLiteral("no D-Bus daemon could be started: %1").arg(daemon_.errorString())));
        QVERIFY(QTest::qWaitFor([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; },
                                10000));
        const QByteArray address = daemon_.readLine().trimmed();
        if (address.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the D-Bus daemon gave no address: %1")
                                 .arg(QString::fromLocal8Bit(daemon_.readAllStandardError()))));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

        standIn_ = new LogindStandIn;
        standIn_->moveToThread(&standInThread_);
        connect(&standInThread_, &QThread::finished, standIn_, &QObject::deleteLater);
        standInThread_.start();
        standInBus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("logind-stand-in")));
        QVERIFY2(standInBus_->isConnected(), qPrintable(standInBus_->lastError().message()));
        QVERIFY(standInBus_->registerObject(QStringLiteral("/org/freedesktop/login1"), standIn_,
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(standInBus_->registerService(kService));
    }

    void cleanupTestCase()
    {
        if (standInBus_) {
            standInBus_.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("logind-stand-in"));
        }
        standInThread_.quit();
        standInThread_.wait();
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            daemon_.waitForFinished(5000);
        }
    }

    // Taken: logind is asked for a blocking sleep inhibitor in the tool's
    // name and reason, and the descriptor it handed out stays open.
    void taken()
    {
        const int before = standIn_->Calls().size();
        LogindInhibitor inhibitor;
        QString why;
        QVERIFY2(inhibitor.Take(&why), qPrintable(why));
        const QList<QStringList> calls = standIn_->Calls();
        QCOMPARE(calls.size(), before + 1);
        QCOMPARE(calls.last(), (QStringList{QStringLiteral("sleep"), QStringLiteral("Dunmarrow"),
                                            QStringLiteral("checking game archive parts"),
                                            QStringLiteral("block")}));
        QVERIFY(!PipeClosed(standIn_->LastKept(), 200));
    }

    void released_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("the run's end") << false;
        QTest::newRow("a close (the owner dropped)") << true;
    }

    // Released: logind sees the descriptor closed.
    void released()
    {
        QFETCH(bool, dropped);
        auto inhibitor = std::make_unique<LogindInhibitor>();
        QString why;
        QVERIFY2(inhibitor->Take(&why), qPrintable(why));
        const int kept = standIn_->LastKept();
        QVERIFY(!PipeClosed(kept, 0));
        if (dropped)
            inhibitor.reset();
        else
            QVERIFY(inhibitor->Release());
        QVERIFY(PipeClosed(kept, 5000));
    }

    // Without logind on the bus nothing is taken, and the cause is given.
    void notTakenWithoutLogind()
    {
        QVERIFY(standInBus_->unregisterService(kService));
        const int before = standIn_->Calls().size();
        LogindInhibitor inhibitor;
        QString why;
        const bool taken = inhibitor.Take(&why);
        QVERIFY(standInBus_->registerService(kService));
        QVERIFY(!taken);
        QVERIFY2(why.contains(QLatin1String("ServiceUnknown")), qPrintable(why));
        QCOMPARE(standIn_->Calls().size(), before);
        QVERIFY(!inhibitor.Release());
    }

    // Without a system bus nothing is taken, and the cause is given. The
    // process's system bus is this test's own by now: a child of its own
    // tries, with the address pointing at nothing.
    void notTakenWithoutBus()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                   QStringLiteral("unix:path=%1").arg(dir.filePath(QStringLiteral("no-bus"))));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--take")});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(out.startsWith(QLatin1String("not taken: no system bus")), qPrintable(out));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child of notTakenWithoutBus: one Take on the bus its environment
    // names, its answer on stdout.
    if (argc == 2 && qstrcmp(argv[1], "--take") == 0) {
        LogindInhibitor inhibitor;
        QString why;
        const bool taken = inhibitor.Take(&why);
        std::printf("%s\n", taken ? "taken" : qPrintable(QStringLiteral("not taken: ") + why));
        return taken ? 0 : 1;
    }
    TestLogindInhibitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_logind_inhibitor.moc"

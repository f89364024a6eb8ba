// logind's sleep inhibitor against a private bus: the test starts its own
// dbus-daemon, points the system bus at it (DBUS_SYSTEM_BUS_ADDRESS, before
// the process's first use of that bus) and registers a stand-in for logind
// there, which answers Inhibit with one end of a pipe and keeps the other,
// so it sees when the inhibitor closes its descriptor.

#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include "logind_bus.h"
#include "logind_inhibitor.h"
#include "logind_sleep_block.h"

using namespace kelvoy;

class TestLogindInhibitor : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PrivateLogindBus> bus_;
    LogindStandIn *standIn_ = nullptr;

private slots:
    void initTestCase()
    {
        bus_ = std::make_unique<PrivateLogindBus>();
        QString why;
        if (!bus_->Start(&why)) {
            if (!bus_->Started())
                QSKIP(qPrintable(why));
            QFAIL(qPrintable(why));
        }
        standIn_ = &bus_->StandIn();
    }

    void cleanupTestCase() { bus_.reset(); }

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
                                            QStringLiteral("checking game archive parts"), QStringLiteral("block")}));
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

    // Asked for on a thread of its own: Take returns at once, the answer
    // follows on the owner's thread, and Release gives the inhibitor up.
    void sleepBlockTakenAndReleased()
    {
        const int before = standIn_->Calls().size();
        LogindSleepBlock block;
        QSignalSpy answered(&block, &LogindSleepBlock::Answered);
        QSignalSpy unanswered(&block, &LogindSleepBlock::Unanswered);
        QString why;
        QVERIFY2(block.Take(&why), qPrintable(why));
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).toBool(), true);
        QCOMPARE(standIn_->Calls().size(), before + 1);
        const int kept = standIn_->LastKept();
        QVERIFY(!PipeClosed(kept, 0));
        QVERIFY(block.Release());
        QVERIFY(PipeClosed(kept, 5000));
        QVERIFY(unanswered.isEmpty());
    }

    // Released before its answer has come back: the answer is never given,
    // the wait is reported, and the descriptor logind handed out is closed.
    void sleepBlockReleasedBeforeAnswer()
    {
        const int before = standIn_->Calls().size();
        LogindSleepBlock block;
        QSignalSpy answered(&block, &LogindSleepBlock::Answered);
        QSignalSpy unanswered(&block, &LogindSleepBlock::Unanswered);
        QString why;
        QVERIFY2(block.Take(&why), qPrintable(why));
        QVERIFY(!block.Release());
        QCOMPARE(unanswered.size(), 1);
        QTRY_COMPARE(standIn_->Calls().size(), before + 1);
        QVERIFY(PipeClosed(standIn_->LastKept(), 5000));
        QTRY_VERIFY(!LogindSleepBlock::BusWaiting());
        QCoreApplication::processEvents();
        QVERIFY(answered.isEmpty());
    }

    // Without logind on the bus nothing is taken, and the cause is given.
    void notTakenWithoutLogind()
    {
        QVERIFY(bus_->Bus().unregisterService(PrivateLogindBus::Service()));
        const int before = standIn_->Calls().size();
        LogindInhibitor inhibitor;
        QString why;
        const bool taken = inhibitor.Take(&why);
        QVERIFY(bus_->Bus().registerService(PrivateLogindBus::Service()));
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

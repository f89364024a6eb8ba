// The window's progress relay: same bar values and lines, in the same order,
// with far fewer queued deliveries than progress signals.
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>

#include "game_res_worker.h"
#include "kelvoy_ui_frame.h"
#include "log_capture.h"
#include "message_box_watcher.h"
#include "progress_relay.h"
#include "verification_fixture.h"
#include "wake_up_counter.h"

using namespace kelvoy;

using namespace verification;

namespace {

void DrainEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

class TestProgressRelay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void laggingGuiGetsOnePendingDelivery();
    void updatesWithinOnePercentWakeNobody();
    void windowShowsTheWorkersProgress();
};

void TestProgressRelay::initTestCase()
{
    LogCapture::Open();
}

// While the GUI thread is busy, any number of posts leave one pending delivery;
// it then carries every message in order, each run of empty updates collapsed to its latest.
void TestProgressRelay::laggingGuiGetsOnePendingDelivery()
{
    ProgressRelay relay;
    WakeUpCounter deliveries(&relay);
    QSignalSpy delivered(&relay, &ProgressRelay::Delivered);

    std::thread worker([&relay] {
        relay.Post(30, QStringLiteral("a"));
        for (int k = 1; k <= 100000; ++k)
            relay.Post(30 + k / 100000.0 * 35, QString());
        relay.Post(65, QStringLiteral("b"));
        for (int k = 1; k <= 100000; ++k)
            relay.Post(65 + k / 100000.0 * 35, QString());
    });
    worker.join();
    DrainEvents();

    QCOMPARE(deliveries.count, 1);
    QCOMPARE(ProgressOf(delivered), QStringList() << Progress(30, QStringLiteral("a")) << Progress(65, QString())
                                                  << Progress(65, QStringLiteral("b")) << Progress(100, QString()));
}

// Empty updates that keep the bar's whole-number value schedule nothing; the
// latest of them still reaches the window before the next message.
void TestProgressRelay::updatesWithinOnePercentWakeNobody()
{
    ProgressRelay relay;
    WakeUpCounter deliveries(&relay);
    QSignalSpy delivered(&relay, &ProgressRelay::Delivered);

    relay.Post(30, QStringLiteral("a"));
    DrainEvents();
    QCOMPARE(deliveries.count, 1);
    for (int k = 1; k < 1000; ++k) {
        relay.Post(30 + k / 1000.0, QString());
        DrainEvents();
    }
    QCOMPARE(deliveries.count, 1);
    relay.Post(31, QStringLiteral("b"));
    DrainEvents();

    QCOMPARE(deliveries.count, 2);
    QCOMPARE(ProgressOf(delivered), QStringList() << Progress(30, QStringLiteral("a")) << Progress(30.999, QString())
                                                  << Progress(31, QStringLiteral("b")));
}

// The real window, fed by a worker hashing on another thread, ends with the
// same bar value and the same log-pane lines, in order, as the signals say,
// while its relay is woken far less often than the worker signals.
void TestProgressRelay::windowShowsTheWorkersProgress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    constexpr int size = 2000 * 8192;
    const QByteArray intact = PartBytes(size, 1);
    const QByteArray corrupt = PartBytes(size, 2);
    GameResFileList rows;
    for (int u = 0; u < 3; ++u) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(u + 1, 3, 10, QLatin1Char('0'));
        rows.append({name, size, UpperMd5(intact)});
        QVERIFY(WriteFile(dir.filePath(name), u == 1 ? corrupt : intact));
    }

    const QString appData = dir.filePath(QStringLiteral("appdata"));
    QVERIFY(AddLauncher(appData, kCn11, dir.path()));
    SetAppData(appData);

    // One part at a time, whatever the disk: the path that signals per chunk.
    qputenv("DUNMARROW_HASH_PLAN", "one-at-a-time");
    const auto unset = qScopeGuard([]() { qunsetenv("DUNMARROW_HASH_PLAN"); });
    KelvoyFrame frame(CnCatalogue(rows));
    auto *worker = frame.findChild<GameResWorker *>();
    auto *bar = frame.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    auto *pane = frame.findChild<QTextEdit *>(QStringLiteral("outputEdit"));
    QVERIFY(worker && bar && pane);
    ProgressRelay *relay = frame.findChild<ProgressRelay *>();
    QVERIFY(relay);
    WakeUpCounter deliveries(relay);
    QStringList lines;
    double lastPercent = -1;
    int emitted = 0;
    connect(
        worker, &GameResWorker::RepairLauncherGameResProgress, this,
        [&](double percent, const QString &msg) {
            ++emitted;
            lastPercent = percent;
            if (!msg.isEmpty())
                lines << msg;
        },
        Qt::DirectConnection);
    QList<int> barValues;
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) { barValues << value; });

    // The run ends with the completion box, which the watcher accepts.
    MessageBoxWatcher boxes;
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    DrainEvents();

    // The four stage lines, one line per launcher edition, then per part its
    // chunks and three lines, and the game's two.
    QCOMPARE(emitted, 4 + 4 + 3 * 2000 + 3 * 3 + 2);
    QCOMPARE(lastPercent, 100.0);
    QCOMPARE(bar->value(), 100);
    // The pane holds every message, then the run's summary.
    QCOMPARE(pane->toPlainText().split(QLatin1Char('\n')).mid(0, lines.size()), lines);
    QVERIFY(std::is_sorted(barValues.begin(), barValues.end()));
    // At most one wake-up per message and one per whole percent.
    QVERIFY2(deliveries.count <= lines.size() + 71,
             qPrintable(QStringLiteral("%1 deliveries for %2 signals").arg(deliveries.count).arg(emitted)));
}

QTEST_MAIN(TestProgressRelay)
#include "test_progress_relay.moc"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "game_res_worker.h"
#include "verification_fixture.h"

using namespace kelvoy;

using verification::Progress;

namespace {

const QString kPart = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
constexpr int kPartSize = 20000; // three chunks

// Every signal of a run, in emission order, recorded on the emitting thread;
// progress as "<percent to 6 decimals>|<msg>".
struct Recorder {
    QMutex mutex;
    QStringList events;

    void Attach(GameResWorker &worker)
    {
        QObject::connect(
            &worker, &GameResWorker::RepairLauncherGameResBegin, &worker, [this] { Add(QStringLiteral("begin")); },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &GameResWorker::RepairLauncherGameResProgress, &worker,
            [this](double percent, const QString &msg) { Add(Progress(percent, msg)); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &GameResWorker::RepairLauncherGameResEnd, &worker, [this] { Add(QStringLiteral("end")); },
            Qt::DirectConnection);
    }

    void Add(const QString &event)
    {
        QMutexLocker lock(&mutex);
        events << event;
    }
};

} // namespace

// The worker's run: its signal sequence on its own thread.
class TestGameResWorker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir appData_;

    static QStringList EmptyMachineRun()
    {
        return {
            QStringLiteral("begin"),
            Progress(0, QStringLiteral("[repair]prepare...")),
            Progress(10, QStringLiteral("[repair]scan launcher info...")),
            Progress(15, QStringLiteral("[repair]Orvex_1_1_cn invalid")),
            Progress(20, QStringLiteral("[repair]Orvex_1_2_cn invalid")),
            Progress(25, QStringLiteral("[repair]Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z invalid")),
            Progress(30, QStringLiteral("[repair]Orvex_1_0_global invalid")),
            Progress(30, QStringLiteral("[repair]scan game info...")),
            Progress(100, QStringLiteral("[repair]finished")),
            QStringLiteral("end"),
        };
    }

    // A machine in machine with one CN launcher whose game folder exists and
    // is empty, the application-data folder pointed at it; returns the game
    // folder, empty on failure.
    static QString OneLauncherMachine(const QTemporaryDir &machine)
    {
        const QString appData = machine.filePath(QStringLiteral("appdata"));
        const QString installDir = machine.filePath(QStringLiteral("games/orvex"));
        if (!machine.isValid() || !QDir().mkpath(installDir) ||
            !verification::AddLauncher(appData, verification::kCn11, installDir))
            return QString();
        verification::SetAppData(appData);
        return installDir;
    }

private slots:
    void initTestCase() { QVERIFY(appData_.isValid()); }

    // Every test starts on the empty machine.
    void init() { verification::SetAppData(appData_.path()); }

    // On a machine without launcher data: Begin, the four stage messages at
    // 0/10/30/100 around the four " invalid" lines, then End, and nothing else.
    void runOnEmptyMachine()
    {
        GameResWorker worker(GameResCatalogue::Compiled());
        Recorder recorder;
        recorder.Attach(worker);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(recorder.events, EmptyMachineRun());
    }

    // An exit request made before start() holds through the whole run: on a
    // machine whose one part is corrupt, the run reads no launcher and checks
    // no part, frames its stages and ends, and the part is still there.
    void exitRequestBeforeRunHolds()
    {
        QTemporaryDir machine;
        const QString installDir = OneLauncherMachine(machine);
        QVERIFY(!installDir.isEmpty());
        const QByteArray bytes = verification::PartBytes(kPartSize, 1);
        QVERIFY(verification::WriteFile(installDir + QLatin1Char('/') + kPart, bytes));

        GameResWorker worker(verification::CnCatalogue(
            {GameResFileInfo{kPart, kPartSize, verification::UpperMd5(verification::PartBytes(kPartSize, 2))}}));
        Recorder recorder;
        recorder.Attach(worker);
        worker.RequestExit();
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(recorder.events,
                 (QStringList{QStringLiteral("begin"), Progress(0, QStringLiteral("[repair]prepare...")),
                              Progress(10, QStringLiteral("[repair]scan launcher info...")),
                              Progress(30, QStringLiteral("[repair]scan game info...")),
                              Progress(100, QStringLiteral("[repair]finished")), QStringLiteral("end")}));
        QCOMPARE(verification::ReadFile(installDir + QLatin1Char('/') + kPart), bytes);
    }

    // A second run checks each game once, as the first did, not once more
    // for every earlier run.
    void secondRunChecksEachGameOnce()
    {
        QTemporaryDir machine;
        QVERIFY(!OneLauncherMachine(machine).isEmpty());

        GameResWorker worker(GameResCatalogue::Compiled());
        Recorder recorder;
        recorder.Attach(worker);
        worker.start();
        QVERIFY(worker.wait(10000));
        const QStringList first = recorder.events;
        recorder.events.clear();
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(recorder.events, first);
        QCOMPARE(first.filter(QStringLiteral(" to check ...")).size(), 1);
    }

    // Each part's outcome reaches the window as a value, in catalogue order,
    // whatever the pane's text for it: an intact part, a corrupt one removed,
    // a missing one and one of another size.
    void partsDecidedAsValues()
    {
        QTemporaryDir machine;
        const QString installDir = OneLauncherMachine(machine);
        QVERIFY(!installDir.isEmpty());
        const QString parts[] = {kPart, QStringLiteral("tamsbrook_1.0.0_V.zip.002"),
                                 QStringLiteral("tamsbrook_1.0.0_V.zip.003"),
                                 QStringLiteral("tamsbrook_1.0.0_V.zip.004")};
        const QByteArray good = verification::PartBytes(kPartSize, 1);
        QVERIFY(verification::WriteFile(installDir + QLatin1Char('/') + parts[0], good));
        QVERIFY(
            verification::WriteFile(installDir + QLatin1Char('/') + parts[1], verification::PartBytes(kPartSize, 2)));
        QVERIFY(verification::WriteFile(installDir + QLatin1Char('/') + parts[3],
                                        verification::PartBytes(kPartSize - 1, 3)));
        const QString digest = verification::UpperMd5(good);
        GameResWorker worker(verification::CnCatalogue(
            {GameResFileInfo{parts[0], kPartSize, digest}, GameResFileInfo{parts[1], kPartSize, digest},
             GameResFileInfo{parts[2], kPartSize, digest}, GameResFileInfo{parts[3], kPartSize, digest}}));
        QSignalSpy decided(&worker, &GameResWorker::RepairLauncherGameResPartDecided);
        worker.start();
        QVERIFY(worker.wait(10000));
        QList<PartOutcome> outcomes;
        for (const QList<QVariant> &signal : decided)
            outcomes << signal.at(0).value<PartOutcome>();
        QCOMPARE(outcomes, (QList<PartOutcome>{PartOutcome::Matched, PartOutcome::Removed, PartOutcome::Missing,
                                               PartOutcome::SizeDiffers}));
    }
};

QTEST_GUILESS_MAIN(TestGameResWorker)
#include "test_game_res_worker.moc"

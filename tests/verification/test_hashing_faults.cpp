// Faults that only a replaced system call forces on cue: a close requested
// while a part's last read is under way, hashing threads that cannot start,
// and a disk slower than the hashing under a measured plan. RepairGameRes on
// real files in a temporary folder, the real log.
#include <atomic>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "edition_hashing.h"
#include "game_res_repair.h"
#include "interposed_calls.h"
#include "log_capture.h"
#include "verification_fixture.h"

using namespace verification;

Q_DECLARE_METATYPE(HashPlan)

namespace {

const QString kTag = QStringLiteral("[game info] tester");
const QString kPart1 = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
const QString kPart2 = QStringLiteral("tamsbrook_1.0.0_V.zip.002");
const QString kPart3 = QStringLiteral("tamsbrook_1.0.0_V.zip.003");
// Whole chunks, as the parts but the last of an edition are: the chunk loop
// itself ends with no read of the stop flag after the last read.
constexpr int kSize = 3 * 8192;

QStringList Matching(const QStringList &lines, const QString &part)
{
    return lines.filter(part);
}

} // namespace

class TestHashingFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopDuringLastReadKeepsPart_data();
    void stopDuringLastReadKeepsPart();
    void threadsThatCannotStartLeaveOneAtATime_data();
    void threadsThatCannotStartLeaveOneAtATime();
    void slowDiskMeasuredOneAtATime();
    void togetherGoesBackWhenReadsFallBehind();
    void laterPartMeasuredTurnsTogether();
    void hintsOnlyWhileReadsWait();

private:
    QString PartPath(const QString &name) const { return dir_->filePath(name); }

    QScopedPointer<QTemporaryDir> dir_;
};

void TestHashingFaults::initTestCase()
{
    LogCapture::Open();
}

void TestHashingFaults::init()
{
    dir_.reset(new QTemporaryDir());
    QVERIFY(dir_->isValid());
    LogCapture::Take();
}

void TestHashingFaults::cleanup()
{
    interposed::StopAtEndOf(QString(), nullptr);
    interposed::FailThreadStartsAfter(-1);
    interposed::SlowReadsOf({});
}

void TestHashingFaults::stopDuringLastReadKeepsPart_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::newRow("one part at a time") << HashPlan::OneAtATime();
    QTest::newRow("system md5 on 2 threads") << HashPlan::Threads(2);
    QTest::newRow("lanes on 1 thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel());
}

// A close requested while a corrupt part's last read is under way keeps the
// part, in every plan: the flag is read after that read and before removal.
void TestHashingFaults::stopDuringLastReadKeepsPart()
{
    QFETCH(HashPlan, plan);
    const QByteArray bad = PartBytes(kSize, 1);
    QVERIFY(WriteFile(PartPath(kPart1), bad));
    QVERIFY(WriteFile(PartPath(kPart2), bad));
    const QString wrong = UpperMd5(PartBytes(kSize, 2));
    const GameResFileList files = {{kPart1, kSize, wrong}, {kPart2, kSize, wrong}};
    StageRecorder run;
    interposed::StopAtEndOf(PartPath(kPart1), &run.stop);

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);

    QVERIFY(run.stop.load());
    QCOMPARE(result, QStringLiteral(" user request exit"));
    QCOMPARE(ReadFile(PartPath(kPart1)), bad);
    QCOMPARE(ReadFile(PartPath(kPart2)), bad);
    const QStringList log = LogCapture::Take();
    QVERIFY2(log.filter(QStringLiteral("remove this file")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(log.filter(QStringLiteral("deleted")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
}

void TestHashingFaults::threadsThatCannotStartLeaveOneAtATime_data()
{
    QTest::addColumn<HashPlan>("plan");
    QTest::addColumn<int>("starts");
    QTest::newRow("the second of two system md5 threads") << HashPlan::Threads(2) << 1;
    QTest::newRow("the only lanes thread") << HashPlan::Lanes(1, kelvoy::BestMd5Kernel()) << 0;
}

// Hashing threads that cannot start end neither the process nor the check:
// the ones started are stopped, and every part is decided one at a time.
void TestHashingFaults::threadsThatCannotStartLeaveOneAtATime()
{
    QFETCH(HashPlan, plan);
    QFETCH(int, starts);
    const QByteArray good1 = PartBytes(kSize, 3);
    const QByteArray good2 = PartBytes(kSize, 4);
    const QByteArray good3 = PartBytes(kSize, 5);
    QByteArray bad2 = good2;
    bad2[100] = static_cast<char>(bad2[100] ^ 0x01);
    QVERIFY(WriteFile(PartPath(kPart1), good1));
    QVERIFY(WriteFile(PartPath(kPart2), bad2));
    QVERIFY(WriteFile(PartPath(kPart3), good3));
    const GameResFileList files = {
        {kPart1, kSize, UpperMd5(good1)}, {kPart2, kSize, UpperMd5(good2)}, {kPart3, kSize, UpperMd5(good3)}};
    StageRecorder run;
    interposed::FailThreadStartsAfter(starts);

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan);
    interposed::FailThreadStartsAfter(-1);

    QCOMPARE(result, QString());
    QCOMPARE(ReadFile(PartPath(kPart1)), good1);
    QVERIFY(!QFileInfo::exists(PartPath(kPart2)));
    QCOMPARE(ReadFile(PartPath(kPart3)), good3);
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 2);
    QVERIFY2(plans.at(0).startsWith(QStringLiteral("warning|") + kTag + QStringLiteral(" md5 path: ") +
                                    QString::fromStdString(plan.Name()) + QStringLiteral(" could not start (")),
             qPrintable(plans.at(0)));
    QVERIFY2(plans.at(0).endsWith(QStringLiteral("); checking one part at a time")), qPrintable(plans.at(0)));
    QCOMPARE(plans.at(1),
             QStringLiteral("info|") + kTag +
                 QStringLiteral(" md5 path: system md5, one part at a time: the hashing threads could not start"));
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), 2);
    QCOMPARE(Matching(log, QStringLiteral(" deleted successfully")).size(), 1);
}

// A disk that makes each read wait longer than its block takes to hash keeps
// a measured plan one part at a time, and each part is read once: the first
// one on from where its measure stopped.
void TestHashingFaults::slowDiskMeasuredOneAtATime()
{
    constexpr int kMiB = 1 << 20;
    const QList<QByteArray> parts = {PartBytes(4 * kMiB, 6), PartBytes(4 * kMiB, 7), PartBytes(4 * kMiB, 8)};
    const QStringList names = {kPart1, kPart2, kPart3};
    GameResFileList files;
    QList<QPair<QString, int>> slow;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(WriteFile(PartPath(names.at(i)), parts.at(i)));
        files.append({names.at(i), 4 * kMiB, UpperMd5(i == 1 ? PartBytes(4 * kMiB, 9) : parts.at(i))});
        slow.append({PartPath(names.at(i)), 10000});
    }
    interposed::SlowReadsOf(slow);
    StageRecorder run;
    const HashPlan together = HashPlan::Lanes(2, kelvoy::BestMd5Kernel());

    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop,
                                         HashPlan::Measured(together, "a rotational disk or a network share holds it"));

    QCOMPARE(result, QString());
    QCOMPARE(interposed::BytesReadOf(PartPath(kPart1)), qint64(4 * kMiB));
    QCOMPARE(interposed::BytesReadOf(PartPath(kPart3)), qint64(4 * kMiB));
    QVERIFY(!QFileInfo::exists(PartPath(kPart2)));
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 2);
    QCOMPARE(plans.at(0), QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: measured on the first part: ") +
                              QString::fromStdString(together.Hashing()) +
                              QStringLiteral(" or one part at a time: a rotational disk or a network share holds it"));
    QVERIFY2(plans.at(1).startsWith(QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: measured ")),
             qPrintable(plans.at(1)));
    QVERIFY2(plans.at(1).endsWith(QStringLiteral(" hashing: one part at a time")), qPrintable(plans.at(1)));
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), 2);
    QCOMPARE(Matching(log, QStringLiteral(" deleted successfully")).size(), 1);
}

// Parts hashed together after a first part that came fast, whose reads then
// fall behind what that part achieved alone, go back to one at a time; no
// byte is read twice but a mismatch's confirmation.
void TestHashingFaults::togetherGoesBackWhenReadsFallBehind()
{
    constexpr int kMiB = 1 << 20;
    const QStringList names = {kPart1, kPart2, kPart3, QStringLiteral("tamsbrook_1.0.0_V.zip.004"),
                               QStringLiteral("tamsbrook_1.0.0_V.zip.005")};
    GameResFileList files;
    QList<QPair<QString, int>> slow;
    for (int i = 0; i < names.size(); ++i) {
        const int size = (i == 0 ? 8 : 40) * kMiB;
        const QByteArray bytes = PartBytes(size, 10 + i);
        QVERIFY(WriteFile(PartPath(names.at(i)), bytes));
        files.append({names.at(i), size, UpperMd5(i == 3 ? PartBytes(size, 20) : bytes)});
        // The first part as from the page cache; the others at some 12 MB/s
        // per thread hashing them together.
        slow.append({PartPath(names.at(i)), i == 0 ? 0 : 20000});
    }
    interposed::SlowReadsOf(slow);
    StageRecorder run;
    const HashPlan together = HashPlan::Lanes(2, kelvoy::BestMd5Kernel());

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::Measured(together, "test"));

    QCOMPARE(result, QString());
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 3);
    QVERIFY2(plans.at(1).endsWith(QStringLiteral(" hashing: ") + QString::fromStdString(together.Hashing())),
             qPrintable(plans.at(1)));
    QVERIFY2(plans.at(2).startsWith(QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: together read ")),
             qPrintable(plans.at(2)));
    QVERIFY2(plans.at(2).endsWith(QStringLiteral(" for the first part alone: one part at a time for the rest")),
             qPrintable(plans.at(2)));
    for (int i = 0; i < names.size(); ++i) {
        const qint64 size = files.at(i).size;
        QCOMPARE(interposed::BytesReadOf(PartPath(names.at(i))), i == 3 ? 2 * size : size);
        QCOMPARE(QFileInfo::exists(PartPath(names.at(i))), i != 3);
    }
    QCOMPARE(Matching(log, QStringLiteral(" md5 matched")).size(), 4);
}

// One part at a time by a first part that came slowly: the next part, which
// comes fast, is measured too and turns the rest together; each part is read
// once but the mismatch's confirmation.
void TestHashingFaults::laterPartMeasuredTurnsTogether()
{
    constexpr int kMiB = 1 << 20;
    const QStringList names = {kPart1, kPart2, kPart3, QStringLiteral("tamsbrook_1.0.0_V.zip.004"),
                               QStringLiteral("tamsbrook_1.0.0_V.zip.005")};
    GameResFileList files;
    QList<QPair<QString, int>> slow;
    for (int i = 0; i < names.size(); ++i) {
        const int size = (i == 0 ? 4 : 8) * kMiB;
        const QByteArray bytes = PartBytes(size, 30 + i);
        QVERIFY(WriteFile(PartPath(names.at(i)), bytes));
        files.append({names.at(i), size, UpperMd5(i == 3 ? PartBytes(size, 40) : bytes)});
        slow.append({PartPath(names.at(i)), i == 0 ? 10000 : 0});
    }
    interposed::SlowReadsOf(slow);
    StageRecorder run;
    const HashPlan together = HashPlan::Lanes(2, kelvoy::BestMd5Kernel());

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::Measured(together, "test"));

    QCOMPARE(result, QString());
    const QStringList log = LogCapture::Take();
    const QStringList plans = log.filter(kTag + QStringLiteral(" md5 path: "));
    QCOMPARE(plans.size(), 3);
    QVERIFY2(plans.at(1).endsWith(QStringLiteral(" hashing: one part at a time")), qPrintable(plans.at(1)));
    QVERIFY2(plans.at(2).startsWith(QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: measured again ")),
             qPrintable(plans.at(2)));
    QVERIFY2(plans.at(2).endsWith(QStringLiteral(" hashing: ") + QString::fromStdString(together.Hashing())),
             qPrintable(plans.at(2)));
    // The parts after the second were hashed in the lanes: two matched, one
    // found no match there.
    QCOMPARE(Matching(log, QStringLiteral(" md5 path: ") + QString::fromStdString(together.LanesName())).size(), 3);
    for (int i = 0; i < names.size(); ++i) {
        const qint64 size = files.at(i).size;
        QCOMPARE(interposed::BytesReadOf(PartPath(names.at(i))), i == 3 ? 2 * size : size);
        QCOMPARE(QFileInfo::exists(PartPath(names.at(i))), i != 3);
    }
}

// A part read on its own from the page cache gets no read-ahead hint; one
// whose reads wait for the disk does.
void TestHashingFaults::hintsOnlyWhileReadsWait()
{
    constexpr int kMiB = 1 << 20;
    const QByteArray cached = PartBytes(16 * kMiB, 50);
    const QByteArray waiting = PartBytes(16 * kMiB, 51);
    QVERIFY(WriteFile(PartPath(kPart1), cached));
    QVERIFY(WriteFile(PartPath(kPart2), waiting));
    QVERIFY(ReadFile(PartPath(kPart1)) == cached);
    const GameResFileList files = {{kPart1, 16 * kMiB, UpperMd5(cached)}, {kPart2, 16 * kMiB, UpperMd5(waiting)}};
    interposed::SlowReadsOf({{PartPath(kPart1), 0}, {PartPath(kPart2), 2000}});
    StageRecorder run;

    const QString result =
        RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::OneAtATime());

    QCOMPARE(result, QString());
    QCOMPARE(Matching(LogCapture::Take(), QStringLiteral(" md5 matched")).size(), 2);
    QCOMPARE(interposed::HintsOf(PartPath(kPart1)), 0);
    // Every block but the last few, whose window ahead is past the end.
    QVERIFY2(interposed::HintsOf(PartPath(kPart2)) >= 12, qPrintable(QString::number(interposed::HintsOf(PartPath(kPart2)))));
}

QTEST_GUILESS_MAIN(TestHashingFaults)
#include "test_hashing_faults.moc"

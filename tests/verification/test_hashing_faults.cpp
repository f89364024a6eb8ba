// Faults that only a replaced system call forces on cue: a close requested
// while a part's last read is under way, and hashing threads that cannot
// start. RepairGameRes on real files in a temporary folder, the real log.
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

QTEST_GUILESS_MAIN(TestHashingFaults)
#include "test_hashing_faults.moc"

// RepairGameRes and HandleAllGameInfo on small archive parts in a temporary
// folder, checked through an injected catalogue.
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include "hash_plan.h"
#include "game_res_repair.h"
#include "log_capture.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

// Lets togetherDecidesInCatalogueOrder carry a HashPlan as a column of its data table, which goes
// through QVariant. The macro must stand at global scope, before addColumn<HashPlan> is used.
Q_DECLARE_METATYPE(HashPlan)

namespace {

const QString kTag = QStringLiteral("[game info] tester");
const QString kPart1 = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
const QString kPart2 = QStringLiteral("tamsbrook_1.0.0_V.zip.002");
const QString kGlobalPart1 = QStringLiteral("Quenmarch_1.0.0_V.zip.001");
constexpr int kSmallSize = 20000; // three chunks: 8192, 8192, 3616

QString ToBeChecked(const QString &name, double percent = 30)
{
    return Progress(percent, PartMessage("%1 %2 to be check ...", kTag, name));
}

QString Hashing(const QString &name, double percent = 30)
{
    // The two spaces before "to check md5" belong to the text: lines are compared whole, so they
    // must stay.
    return Progress(percent, PartMessage("%1 %2  to check md5", kTag, name));
}

// The empty-message signals of a row hashed in `chunks` chunks from 30 to 100.
QStringList ChunkProgress(int chunks, int upTo = -1)
{
    QStringList out;
    // For 3 chunks this gives 53.33, 76.67 and 100. upTo keeps the chunk size but ends the list
    // early: ChunkProgress(10, 1) is the single value 37. The cast to double matters, as k /
    // chunks in whole numbers would be 0 until the last chunk.
    for (int k = 1; k <= (upTo < 0 ? chunks : upTo); ++k)
        out << Progress(static_cast<double>(k) / chunks * 70 + 30, QString());
    return out;
}

// A single row from 30 to 100 ends at 100, hence the default; in a run of several rows the caller
// passes the end of that row's slice.
QString Final(const char *pattern, const QString &name, double percent = 100)
{
    return Progress(percent, PartMessage(pattern, kTag, name));
}

// The lines logged since the last call, but the game's plan line: the rows'
// own lines.
QStringList RowLog()
{
    QStringList lines = LogCapture::Take();
    const QString plan = QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: ");
    // Only the game's line has the tag in front of " md5 path: ". The lines that name the path of
    // one part begin with the part's file path, so they stay and can be compared.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(plan); }),
                lines.end());
    return lines;
}

QString WillProcess(const QString &name)
{
    return QStringLiteral("info|") + PartMessage("%1 will process %2", kTag, name);
}

// Sets or clears the attribute that makes the system refuse to remove the
// file (Linux: immutable; Windows: read-only); false where the file system or
// the process's capabilities do not allow it.
bool SetImmutable(const QString &path, bool on)
{
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // The present attributes are read first because SetFileAttributesW replaces the whole set:
    // writing the read-only bit alone would drop the others.
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    return SetFileAttributesW(native.c_str(), on ? (attributes | FILE_ATTRIBUTE_READONLY)
                                                 : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)));
#elif defined(__linux__)
    // A read-only descriptor is enough for both ioctl calls, and O_NONBLOCK keeps the open from
    // waiting should the path be a FIFO.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the file's other flags are written back as they were
        // read. Setting this bit takes the CAP_LINUX_IMMUTABLE capability, so for an ordinary user
        // the second ioctl fails and the caller skips its test.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
#else
    Q_UNUSED(path);
    Q_UNUSED(on);
    return false;
#endif
}

#ifndef _WIN32
// A Unix-domain socket node: it exists with size 0, but open() refuses it
// whatever the caller's rights.
bool MakeSocketNode(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // sun_path is a short fixed array. A name that just fills it is refused too, which leaves room
    // for the closing zero that the zeroed struct supplies.
    if (native.size() >= static_cast<int>(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind is what creates the node on disk. Closing the socket does not remove it, so the path
    // still exists when the check runs.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}
#endif

} // namespace

// Each test gets an empty folder, writes its parts, and builds a catalogue whose digests come from
// bytes it chose itself, so every row's outcome is known beforehand. It then compares the emitted
// lines, the log and what is left on disk, because a run could report the right thing and still
// touch the wrong file.
class TestRepairGameRes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void missingPart();
    void sizeDiffers_data();
    void sizeDiffers();
    void intactPart_data();
    void intactPart();
    void changedByteIsDeletedThenReportedMissing();
    void removalRefusedForImmutableFile();
    void unopenablePartIsKept_data();
    void unopenablePartIsKept();
    void partVanishingBeforeRemoval();
    void partTruncatedWhileHashedIsKept();
    void exitMidHashLeavesPart();
    void exitBeforeFirstRow();
    void rowsSliceTheBand();
    void twoGamesEachUseTheirOwnList();
    void exitRequestedStillFramesEachGame();
    void noGamesEmitsNothing();
    void togetherDecidesInCatalogueOrder_data();
    void togetherDecidesInCatalogueOrder();
    void togetherBandFollowsBytes();
    void togetherStopKeepsEveryPart();
    void interruptedRemovalsAreFinished();
    void intactCopyWaitsForWhatHoldsItsName_data();
    void intactCopyWaitsForWhatHoldsItsName();
    void hashPlanSwitchIsLogged();

private:
    // Builds the path only; the part need not exist.
    QString PartPath(const QString &name) const { return dir_->filePath(name); }
    // Checks the parts of files in dir_ as the CN game, 30 to 100 percent,
    // one part at a time.
    QString Run(const GameResFileList &files, StageRecorder &run);

    // Held by pointer so that init() can replace it: the reset destroys the previous test's
    // QTemporaryDir, which removes that folder and what is in it.
    QScopedPointer<QTemporaryDir> dir_;
};

void TestRepairGameRes::initTestCase()
{
    // The capture is opened once, before the first test; the tests then take their lines from it
    // through RowLog() or LogCapture::Take().
    LogCapture::Open();
}

void TestRepairGameRes::init()
{
    dir_.reset(new QTemporaryDir());
    QVERIFY(dir_->isValid());
    // Drops what an earlier test has logged and not taken, for example after a failed comparison,
    // so that the first RowLog() of a test holds its own lines only.
    LogCapture::Take();
}

QString TestRepairGameRes::Run(const GameResFileList &files, StageRecorder &run)
{
    // The plan is fixed here because the tests that use Run() compare the progress of every single
    // chunk, in order. Neither the disk nor DUNMARROW_HASH_PLAN may choose another path for them.
    // The "together" tests call RepairGameRes themselves with a plan of their own.
    return RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, HashPlan::OneAtATime());
}

// A part that is not on disk is reported missing and nothing else happens.
void TestRepairGameRes::missingPart()
{
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(PartBytes(kSmallSize, 1))}};
    StageRecorder run;
    // An empty result means the run went through its whole list, whatever became of the parts; a
    // run ended by the stop flag returns " user request exit" instead.
    QCOMPARE(Run(files, run), QString());

    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Final("%1 %2 not exist, not need to repair", kPart1));
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("warning|") + PartPath(kPart1) + QStringLiteral(" not exist "));
    QVERIFY(!QFileInfo::exists(PartPath(kPart1)));
}

void TestRepairGameRes::sizeDiffers_data()
{
    QTest::addColumn<int>("actualSize");
    QTest::newRow("one byte shorter") << kSmallSize - 1;
    QTest::newRow("one byte longer") << kSmallSize + 1;
}

// A part of another size is left as it is, not read, and both sizes are logged.
void TestRepairGameRes::sizeDiffers()
{
    QFETCH(int, actualSize);
    const QByteArray bytes = PartBytes(actualSize, 2);
    QVERIFY(WriteFile(PartPath(kPart1), bytes));

    const GameResFileList files = {{kPart1, kSmallSize, QStringLiteral("00000000000000000000000000000000")}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());

    // There is no "to check md5" line and no chunk signal between these two: the size decides
    // before any byte is hashed.
    QCOMPARE(run.Lines(),
             QStringList() << ToBeChecked(kPart1) << Final("%1 %2 size not match, not need to repair", kPart1));
    // The size on disk comes first, then the catalogue's: "19999 != 20000" in the first row,
    // "20001 != 20000" in the second.
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("info|%1 size not match, %2 != %3")
                                            .arg(PartPath(kPart1))
                                            .arg(actualSize)
                                            .arg(kSmallSize));
    QCOMPARE(ReadFile(PartPath(kPart1)), bytes);
}

void TestRepairGameRes::intactPart_data()
{
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("catalogue digest in upper case") << true;
    QTest::newRow("catalogue digest in lower case") << false;
}

// An intact part is hashed chunk by chunk, matches in either letter case and stays.
void TestRepairGameRes::intactPart()
{
    QFETCH(bool, upperCase);
    const QByteArray bytes = PartBytes(kSmallSize, 3);
    QVERIFY(WriteFile(PartPath(kPart1), bytes));
    // The same digest in two spellings. A comparison that minded letter case would take the intact
    // part for a corrupt one in one of the rows and delete it.
    const QString md5 = upperCase ? UpperMd5(bytes) : UpperMd5(bytes).toLower();

    const GameResFileList files = {{kPart1, kSmallSize, md5}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());

    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Hashing(kPart1) << ChunkProgress(3)
                                        << Final("%1 %2 md5 matched, not need to repair", kPart1));
    // A match is logged at warning level, and the comparison includes the level.
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("warning|") + PartPath(kPart1) + QStringLiteral(" md5 matched"));
    QCOMPARE(ReadFile(PartPath(kPart1)), bytes);
}

// One changed byte gets the part deleted; the next run reports it missing.
void TestRepairGameRes::changedByteIsDeletedThenReportedMissing()
{
    const QByteArray good = PartBytes(kSmallSize, 4);
    QByteArray bad = good;
    // Flipping a bit always changes the byte, whatever PartBytes put there. Offset 12345 lies in
    // the second chunk (8192 to 16383), and the size stays 20000, so only the digest can tell the
    // two apart.
    bad[12345] = static_cast<char>(bad[12345] ^ 0x01);
    QVERIFY(WriteFile(PartPath(kPart1), bad));
    const GameResFileList files{{kPart1, kSmallSize, UpperMd5(good)}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());
    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Hashing(kPart1) << ChunkProgress(3)
                                        << Final("%1 %2 md5 not matched, repair success", kPart1));
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("warning|") + PartPath(kPart1) +
                                            QStringLiteral(" md5 not match, remove this file")
                                     << QStringLiteral("info|File: ") + PartPath(kPart1) +
                                            QStringLiteral(" deleted successfully"));
    QVERIFY(!QFileInfo::exists(PartPath(kPart1)));

    // A fresh recorder with the same list: the deletion above is what turns this row into a
    // missing part.
    StageRecorder again;
    QCOMPARE(Run(files, again), QString());
    QCOMPARE(again.Lines(), QStringList()
                                << ToBeChecked(kPart1) << Final("%1 %2 not exist, not need to repair", kPart1));
}

// A corrupt part whose removal the system refuses stays and is reported as a failed repair.
void TestRepairGameRes::removalRefusedForImmutableFile()
{
    const QByteArray bad = PartBytes(kSmallSize, 5);
    QVERIFY(WriteFile(PartPath(kPart1), bad));
    if (!SetImmutable(PartPath(kPart1), true))
        QSKIP("the file system or this process cannot mark a file immutable");

    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(PartBytes(kSmallSize, 6))}};
    StageRecorder run;
    // The result and the file's presence are stored first and compared later. QCOMPARE leaves the
    // function when it fails, and a file still immutable would then keep the temporary folder from
    // being removed.
    const QString result = Run(files, run);
    const bool stayed = QFileInfo::exists(PartPath(kPart1));
    QVERIFY(SetImmutable(PartPath(kPart1), false));

    QCOMPARE(result, QString());
    QVERIFY(stayed);
    QCOMPARE(ReadFile(PartPath(kPart1)), bad);
    // Hidden entries are listed as well, since a removal may move a part to a private name that
    // begins with a dot. After a refused removal the part must be back under its own name, with
    // nothing beside it.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kPart1});
    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Hashing(kPart1) << ChunkProgress(3)
                                        << Final("%1 %2 md5 not matched, repair failed", kPart1));
    // The last line gives the system's reason, whose wording is the system's.
    QStringList lines = RowLog();
    QVERIFY(!lines.isEmpty());
    const QString reason = lines.takeLast();
    // "warning|" and ": " are 10 characters together, so a line longer than the path plus 10 has
    // at least one character of reason after the colon.
    QVERIFY2(reason.startsWith(QStringLiteral("warning|") + PartPath(kPart1) + QStringLiteral(": ")) &&
                 reason.size() > PartPath(kPart1).size() + 10,
             qPrintable(reason));
    QCOMPARE(lines,
             QStringList() << WillProcess(kPart1)
                           << QStringLiteral("warning|") + PartPath(kPart1) +
                                  QStringLiteral(" md5 not match, remove this file")
                           << QStringLiteral("warning|File: ") + PartPath(kPart1) + QStringLiteral(" deleted failed"));
}

void TestRepairGameRes::unopenablePartIsKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory") << QStringLiteral("directory") << QStringLiteral("not a regular file");
#ifndef _WIN32
    // ENXIO is what open() gives for a socket node. The expected text is taken from strerror at
    // run time, so it follows the system's own wording.
    QTest::newRow("socket") << QStringLiteral("socket") << QString::fromLocal8Bit(std::strerror(ENXIO));
#endif
}

// A part of the catalogue's size that cannot be opened proves nothing: it is
// kept, "open failed" with the reason, "repair failed", and no removal is
// attempted.
void TestRepairGameRes::unopenablePartIsKept()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // A directory in the part's place passes every check on existence and, with the size taken
    // below, on size as well.
    if (kind == QLatin1String("directory"))
        QVERIFY(QDir(dir_->path()).mkdir(kPart1));
#ifndef _WIN32
    else
        QVERIFY(MakeSocketNode(PartPath(kPart1)));
#endif
    const QFileInfo before(PartPath(kPart1));

    // The catalogue takes over the size the node reports. A directory's size differs between file
    // systems, and with any other value the row would end as a size mismatch before the open is
    // tried.
    const GameResFileList files = {{kPart1, before.size(), UpperMd5(QByteArray())}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());

    QVERIFY(QFileInfo::exists(PartPath(kPart1)));
    QCOMPARE(QFileInfo(PartPath(kPart1)).isDir(), before.isDir());
    // The "to check md5" line is missing because it is emitted only once the file is open.
    QCOMPARE(run.Lines(),
             QStringList() << ToBeChecked(kPart1) << Final("%1 %2 md5 not matched, repair failed", kPart1));
    // There is no "remove this file" line: a part that could not be read has no digest, and so no
    // proof that it is corrupt.
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("warning|") + PartPath(kPart1) +
                                            QStringLiteral(" open failed: ") + reason);
}

// A corrupt part removed by someone else after hashing gets the period form,
// and its row still ends with a line in the log.
void TestRepairGameRes::partVanishingBeforeRemoval()
{
    QVERIFY(WriteFile(PartPath(kPart1), PartBytes(kSmallSize, 7)));
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(PartBytes(kSmallSize, 8))}};
    StageRecorder run;
    int chunks = 0;
    const QString path = PartPath(kPart1);
    run.onReport = [&](double, const QString &msg) {
        // 20000 bytes make three chunks, so the third empty message is the last one. The file goes
        // after all its bytes are hashed and before the mismatch leads to a removal, which is the
        // gap this test is about.
        if (msg.isEmpty() && ++chunks == 3)
            QFile::remove(path);
    };
    QCOMPARE(Run(files, run), QString());

    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Hashing(kPart1) << ChunkProgress(3)
                                        << Final("%1 %2 not exist. not need to repair", kPart1));
    QCOMPARE(RowLog(),
             QStringList() << WillProcess(kPart1)
                           << QStringLiteral("warning|") + path + QStringLiteral(" md5 not match, remove this file")
                           << QStringLiteral("warning|") + path +
                                  QStringLiteral(" was gone before it could be removed"));
}

// A part truncated while it is hashed is kept and its row ends as a size
// mismatch, with the size it has now.
void TestRepairGameRes::partTruncatedWhileHashedIsKept()
{
    constexpr int size = 10 * 8192;
    QVERIFY(WriteFile(PartPath(kPart1), PartBytes(size, 9)));
    // The digest belongs to other bytes, so this part would count as corrupt if it were judged by
    // its hash. It must be kept although no digest could match.
    const GameResFileList files = {{kPart1, size, UpperMd5(PartBytes(size, 10))}};
    StageRecorder run;
    const QString path = PartPath(kPart1);
    int chunks = 0;
    run.onReport = [&](double, const QString &msg) {
        // The cut comes from inside the report of the first chunk, with nine chunks still to be
        // read.
        if (msg.isEmpty() && ++chunks == 1)
            QFile::resize(path, 0);
    };
    QCOMPARE(Run(files, run), QString());

    const QStringList seen = run.Lines();
    QCOMPARE(seen.constLast(), Final("%1 %2 size not match, not need to repair", kPart1));
    // How many chunks are still reported after the cut is left open, as a reader may already hold
    // more bytes than it has reported. The counted number is used, and each of those signals must
    // still carry its usual value, 37 for the first.
    QCOMPARE(seen.mid(0, 2 + chunks), QStringList()
                                          << ToBeChecked(kPart1) << Hashing(kPart1) << ChunkProgress(10, chunks));
    QCOMPARE(seen.size(), 2 + chunks + 1);
    // The size in the log is the one after the cut, 0, not the 81920 bytes the row began with.
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1)
                                     << QStringLiteral("info|%1 size not match, 0 != %2").arg(path).arg(size));
    QVERIFY(QFileInfo::exists(path));
}

// An exit request while a corrupt part is hashed stops at once: the part stays,
// the file is closed, no final message, no further row.
void TestRepairGameRes::exitMidHashLeavesPart()
{
    constexpr int size = 5 * 8192;
    const QByteArray bad = PartBytes(size, 10);
    QVERIFY(WriteFile(PartPath(kPart1), bad));
    QVERIFY(WriteFile(PartPath(kPart2), bad));
    // Neither part matches its digest, so both would be deleted by a run that went on. That they
    // are still there afterwards is due to the stop alone.
    const QString wrong = UpperMd5(PartBytes(size, 11));
    const GameResFileList files = {{kPart1, size, wrong}, {kPart2, size, wrong}};
    StageRecorder run;
    int chunks = 0;
    int openWhileHashing = 0;
    run.onReport = [&](double, const QString &msg) {
        if (msg.isEmpty() && ++chunks == 2) {
            // Counted from inside the report, while the part is being read. The 1 shows that the
            // count does see an open file, which gives the 0 after the run its meaning.
            openWhileHashing = OpenDescriptorsOn(PartPath(kPart1));
            run.stop.store(true);
        }
    };
    const QString result = Run(files, run);

    QCOMPARE(result, QStringLiteral(" user request exit"));
    QCOMPARE(openWhileHashing, 1);
    QCOMPARE(OpenDescriptorsOn(PartPath(kPart1)), 0);
    QCOMPARE(ReadFile(PartPath(kPart1)), bad);
    QCOMPARE(ReadFile(PartPath(kPart2)), bad);
    // Two rows share the band, so the first has 30 to 65: its first two chunks of five end at 37
    // and 44. The stop set during the second report lets no third one through.
    QCOMPARE(run.Lines(), QStringList() << ToBeChecked(kPart1) << Hashing(kPart1)
                                        << Progress(1.0 / 5 * 35 + 30, QString())
                                        << Progress(2.0 / 5 * 35 + 30, QString()));
    QCOMPARE(RowLog(), QStringList() << WillProcess(kPart1));
}

// An exit requested before the first row stops before anything is emitted or logged.
void TestRepairGameRes::exitBeforeFirstRow()
{
    QVERIFY(WriteFile(PartPath(kPart1), PartBytes(kSmallSize, 12)));
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(PartBytes(kSmallSize, 13))}};
    StageRecorder run;
    // Set before the call, so the flag must be looked at ahead of the first row and not only
    // between chunks.
    run.stop.store(true);
    QCOMPARE(Run(files, run), QStringLiteral(" user request exit"));
    QCOMPARE(run.Lines().size(), 0);
    // Not even the "will process" line is logged, so the stop is seen before the row is announced.
    QCOMPARE(RowLog(), QStringList());
    QVERIFY(QFileInfo::exists(PartPath(kPart1)));
}

// Ten rows cut 30..100 into slices of 7, in list order.
void TestRepairGameRes::rowsSliceTheBand()
{
    GameResFileList rows;
    QStringList expected;
    for (int u = 0; u < 10; ++u) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(u + 1, 3, 10, QLatin1Char('0'));
        // None of these files is written, so each row ends at once as missing and emits just its
        // first and its last line.
        rows.append({name, 1, QStringLiteral("00000000000000000000000000000000")});
        // A row starts where the one before it ended: the third (u = 2) runs from 44 to 51, the
        // tenth from 93 to 100.
        expected << ToBeChecked(name, 30 + 7 * u) << Final("%1 %2 not exist, not need to repair", name, 37 + 7 * u);
    }
    const GameResFileList files = rows;
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());
    QCOMPARE(run.Lines(), expected);
}

// A CN and a global game: each is checked against its own list only; the first
// runs within 30..65, the second within 65..100.
void TestRepairGameRes::twoGamesEachUseTheirOwnList()
{
    const QByteArray cnGood = PartBytes(kSmallSize, 20);
    const QByteArray globalGood = PartBytes(kSmallSize, 21);
    const QByteArray corrupt = PartBytes(kSmallSize, 22);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("cn")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("global")));
    const QString cnDir = dir_->filePath(QStringLiteral("cn"));
    const QString globalDir = dir_->filePath(QStringLiteral("global"));
    // Each folder also holds a corrupt part named after the other edition.
    QVERIFY(WriteFile(cnDir + QLatin1Char('/') + kPart1, cnGood));
    // If the two lists were mixed up or joined, this file would fail its check and be deleted. It
    // is on no list that applies to this folder, so it must stay byte for byte.
    QVERIFY(WriteFile(cnDir + QLatin1Char('/') + kGlobalPart1, corrupt));
    QVERIFY(WriteFile(globalDir + QLatin1Char('/') + kGlobalPart1, corrupt));
    QVERIFY(WriteFile(globalDir + QLatin1Char('/') + kPart1, corrupt));

    const QString appData = dir_->filePath(QStringLiteral("appdata"));
    QVERIFY(AddLauncher(appData, kCn11, cnDir));
    QVERIFY(AddLauncher(appData, kGlobal10, globalDir));
    // Must come before Discover(), which finds the games through the launchers set up under this
    // folder.
    SetAppData(appData);

    GameResCatalogue catalogue;
    catalogue.cn = {{kPart1, kSmallSize, UpperMd5(cnGood)}};
    catalogue.global = {{kGlobalPart1, kSmallSize, UpperMd5(globalGood)}};
    const QList<GameInfo> games = Discover();
    StageRecorder run;
    // No plan is passed here, unlike in Run(), yet the lines expected below are those of a part
    // hashed by itself, chunk by chunk.
    HandleAllGameInfo(games, catalogue, run.Report(), run.stop);

    const QString cnTag = QStringLiteral("[game info] ") + kCn11.gameName;
    const QString globalTag = QStringLiteral("[game info] ") + kGlobal10.gameName;
    QStringList expected;
    expected << Progress(30, cnTag + QStringLiteral(" to check ..."))
             << Progress(30, PartMessage("%1 %2 to be check ...", cnTag, kPart1))
             << Progress(30, PartMessage("%1 %2  to check md5", cnTag, kPart1));
    // The first game has half the band: its chunks end at 41.67, 53.33 and 65.
    for (int k = 1; k <= 3; ++k)
        expected << Progress(k / 3.0 * 35 + 30, QString());
    expected << Progress(65, PartMessage("%1 %2 md5 matched, not need to repair", cnTag, kPart1))
             << Progress(65, cnTag + QStringLiteral(" check finished"))
             << Progress(65, globalTag + QStringLiteral(" to check ..."))
             << Progress(65, PartMessage("%1 %2 to be check ...", globalTag, kGlobalPart1))
             << Progress(65, PartMessage("%1 %2  to check md5", globalTag, kGlobalPart1));
    // The second game's chunks start from 65 and end at 76.67, 88.33 and 100.
    for (int k = 1; k <= 3; ++k)
        expected << Progress(k / 3.0 * 35 + 65, QString());
    expected << Progress(100, PartMessage("%1 %2 md5 not matched, repair success", globalTag, kGlobalPart1))
             << Progress(100, globalTag + QStringLiteral(" check finished"));
    QCOMPARE(run.Lines(), expected);

    QCOMPARE(ReadFile(cnDir + QLatin1Char('/') + kPart1), cnGood);
    QCOMPARE(ReadFile(cnDir + QLatin1Char('/') + kGlobalPart1), corrupt);
    QVERIFY(!QFileInfo::exists(globalDir + QLatin1Char('/') + kGlobalPart1));
    QCOMPARE(ReadFile(globalDir + QLatin1Char('/') + kPart1), corrupt);
}

// With exit requested, every game still gets its begin and end lines, and no part is looked at.
void TestRepairGameRes::exitRequestedStillFramesEachGame()
{
    QVERIFY(WriteFile(PartPath(kPart1), PartBytes(kSmallSize, 30)));
    const QString appData = dir_->filePath(QStringLiteral("appdata"));
    QVERIFY(AddLauncher(appData, kCn11, dir_->path()));
    // Both launchers point at the same folder, and it still counts as two games, each with half of
    // the band.
    QVERIFY(AddLauncher(appData, kCn12, dir_->path()));
    SetAppData(appData);
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(PartBytes(kSmallSize, 31))}};
    StageRecorder run;
    const QList<GameInfo> games = Discover();
    // Throws away what was logged up to here, finding the games included, so that the empty log
    // expected below speaks of the repair stage alone.
    RowLog();
    run.stop.store(true);
    HandleAllGameInfo(games, CnCatalogue(files), run.Report(), run.stop);

    const QString a = QStringLiteral("[game info] ") + kCn11.gameName;
    const QString b = QStringLiteral("[game info] ") + kCn12.gameName;
    // The band moves on over the skipped parts: the first game closes at 65 and the second at 100,
    // as they would after a full check.
    QCOMPARE(run.Lines(), QStringList() << Progress(30, a + QStringLiteral(" to check ..."))
                                        << Progress(65, a + QStringLiteral(" check finished"))
                                        << Progress(65, b + QStringLiteral(" to check ..."))
                                        << Progress(100, b + QStringLiteral(" check finished")));
    QCOMPARE(RowLog(), QStringList());
    QVERIFY(QFileInfo::exists(PartPath(kPart1)));
}

// No game records: the stage emits nothing.
void TestRepairGameRes::noGamesEmitsNothing()
{
    StageRecorder run;
    HandleAllGameInfo({}, GameResCatalogue::Compiled(), run.Report(), run.stop);
    QCOMPARE(run.Lines().size(), 0);
}

void TestRepairGameRes::togetherDecidesInCatalogueOrder_data()
{
    QTest::addColumn<HashPlan>("plan");
    // The first two plans hash with lanes, whose mismatch has to be confirmed by the system MD5;
    // the third uses the system MD5 from the start and needs no second pass.
    QTest::newRow("avx512 x8 on 2 threads") << HashPlan::Lanes(2, kelvoy::Md5Kernel::Avx512);
    QTest::newRow("avx2 x8 on 1 thread") << HashPlan::Lanes(1, kelvoy::Md5Kernel::Avx2);
    QTest::newRow("system md5 on 2 threads") << HashPlan::Threads(2);
}

// Hashed together, an edition's rows still end in catalogue order with the
// same texts: intact parts stay, a corrupt one (found by the lanes, then
// confirmed by the system MD5) is removed, missing and wrong-size parts are
// left alone; the log names the path that decided.
void TestRepairGameRes::togetherDecidesInCatalogueOrder()
{
    QFETCH(HashPlan, plan);
    // 3 MiB is a multiple of MD5's 64-byte block. The 5 bytes more leave a short tail, so the
    // padding of a part-filled block is covered too.
    constexpr int size = 3 * 1024 * 1024 + 5;
    GameResFileList files;
    QStringList lines;
    QStringList log;
    QList<QByteArray> kept;
    const QString fast = plan.lanes ? QString::fromStdString(plan.LanesName()) : QStringLiteral("system md5");
    // Rows 0, 3 and 5 are intact, 1 is corrupt, 2 is missing and 4 is one byte short. The parts
    // that end without hashing stand between hashed ones, so a row finished early would show as a
    // wrong order.
    for (int u = 0; u < 6; ++u) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(u + 1, 3, 10, QLatin1Char('0'));
        const QString path = PartPath(name);
        const QByteArray good = PartBytes(size, 40 + u);
        files.append({name, size, UpperMd5(good)});
        lines << PartMessage("%1 %2 to be check ...", kTag, name);
        log << WillProcess(name);
        if (u == 2) { // missing
            lines << PartMessage("%1 %2 not exist, not need to repair", kTag, name);
            log << QStringLiteral("warning|") + path + QStringLiteral(" not exist ");
            continue;
        }
        if (u == 4) { // one byte short
            QVERIFY(WriteFile(path, good.left(size - 1)));
            lines << PartMessage("%1 %2 size not match, not need to repair", kTag, name);
            log << QStringLiteral("info|%1 size not match, %2 != %3").arg(path).arg(size - 1).arg(size);
            continue;
        }
        lines << PartMessage("%1 %2  to check md5", kTag, name);
        if (u == 1) { // corrupt: one bit
            QByteArray bad = good;
            // The size stays the same, and a single bit in the middle of the part is all the hash
            // has to find.
            bad[size / 2] = static_cast<char>(bad[size / 2] ^ 0x10);
            QVERIFY(WriteFile(path, bad));
            lines << PartMessage("%1 %2 md5 not matched, repair success", kTag, name);
            // A mismatch found by the lanes is not enough to delete a file: the part is hashed
            // once more with the system MD5, and the log says so. Under the threads plan the
            // system MD5 has already decided, so this line is not expected.
            if (plan.lanes)
                log << QStringLiteral("info|") + path + QStringLiteral(" md5 path: ") + fast +
                           QStringLiteral(" found no match; hashing again with the system md5");
            // For a corrupt part the path is logged before the removal, and it is the system MD5
            // under every plan; for an intact part it follows the "md5 matched" line and names the
            // plan's own path.
            log << QStringLiteral("info|") + path + QStringLiteral(" md5 path: system md5");
            log << QStringLiteral("warning|") + path + QStringLiteral(" md5 not match, remove this file")
                << QStringLiteral("info|File: ") + path + QStringLiteral(" deleted successfully");
            continue;
        }
        QVERIFY(WriteFile(path, good));
        kept << good;
        lines << PartMessage("%1 %2 md5 matched, not need to repair", kTag, name);
        log << QStringLiteral("warning|") + path + QStringLiteral(" md5 matched")
            << QStringLiteral("info|") + path + QStringLiteral(" md5 path: ") + fast;
    }

    StageRecorder run;
    QCOMPARE(RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop, plan), QString());
    QStringList messages;
    for (const QString &line : run.Lines()) {
        // Takes what follows the first "|", which is the message without its percentage. The
        // percentages depend on how far the reading has come, so only texts and their order are
        // compared; signals without a text are dropped.
        const QString message = line.section(QLatin1Char('|'), 1);
        if (!message.isEmpty())
            messages << message;
    }
    QCOMPARE(messages, lines);
    QCOMPARE(RowLog(), log);
    QVERIFY(!QFileInfo::exists(PartPath(files.at(1).name)));
    // kept has an entry for intact rows only, so its entries 0, 1 and 2 belong to files 0, 3 and
    // 5.
    QCOMPARE(ReadFile(PartPath(files.at(0).name)), kept.at(0));
    QCOMPARE(ReadFile(PartPath(files.at(3).name)), kept.at(1));
    QCOMPARE(ReadFile(PartPath(files.at(5).name)), kept.at(2));
    QCOMPARE(QFileInfo(PartPath(files.at(4).name)).size(), qint64(size - 1));
}

// Hashed together, the band moves with the bytes of the whole edition while
// the parts are read (several steps before the first row can end, where a
// band by rows would stand still), from 30 up to 100, never back.
void TestRepairGameRes::togetherBandFollowsBytes()
{
    constexpr int size = 16 * 1024 * 1024;
    GameResFileList files;
    for (int u = 0; u < 10; ++u) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(u + 1, 3, 10, QLatin1Char('0'));
        const QByteArray bytes = PartBytes(size, 60 + u);
        QVERIFY(WriteFile(PartPath(name), bytes));
        files.append({name, size, UpperMd5(bytes)});
    }
    StageRecorder run;
    QList<double> band;
    int firstFinal = -1;
    run.onReport = [&](double percent, const QString &msg) {
        // Taken before this signal's value is appended, so it is the index that the first verdict
        // gets in band; all smaller indexes came before any row ended.
        if (firstFinal < 0 && msg.contains(QLatin1String("md5 matched")))
            firstFinal = band.size();
        band << percent;
    };
    QCOMPARE(RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop,
                           HashPlan::Lanes(1, kelvoy::Md5Kernel::Avx2)),
             QString());
    QCOMPARE(band.first(), 30.0);
    QCOMPARE(band.last(), 100.0);
    // Equal neighbours are allowed, since a line with a text may carry the value already reached.
    for (int k = 1; k < band.size(); ++k)
        QVERIFY2(band.at(k) >= band.at(k - 1), qPrintable(QStringLiteral("back at %1").arg(k)));
    QVERIFY(firstFinal > 0);
    // A set, so that a value repeated by several signals counts once. A band moved by finished
    // rows would stay at 30 up to the first verdict and leave this set empty.
    QSet<double> inBetween;
    for (int k = 0; k < firstFinal; ++k) {
        if (band.at(k) > 30 && band.at(k) < 100)
            inBetween.insert(band.at(k));
    }
    QVERIFY2(inBetween.size() >= 2, qPrintable(QString::number(inBetween.size())));
}

// A stop while the parts are hashed together ends the run at once: every
// part stays, none is left open, no row is decided.
void TestRepairGameRes::togetherStopKeepsEveryPart()
{
    constexpr int size = 16 * 1024 * 1024;
    GameResFileList files;
    QList<QByteArray> bytes;
    for (int u = 0; u < 6; ++u) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(u + 1, 3, 10, QLatin1Char('0'));
        bytes << PartBytes(size, 80 + u);
        QVERIFY(WriteFile(PartPath(name), bytes.last()));
        files.append({name, size, QStringLiteral("00000000000000000000000000000000")});
    }
    StageRecorder run;
    run.onReport = [&](double, const QString &msg) {
        // A signal without a text comes while parts are being read, so the stop lands in the
        // middle of the joint hashing and not between two rows.
        if (msg.isEmpty())
            run.stop.store(true);
    };
    QCOMPARE(RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop,
                           HashPlan::Lanes(2, kelvoy::Md5Kernel::Avx512)),
             QStringLiteral(" user request exit"));
    for (int u = 0; u < files.size(); ++u) {
        QCOMPARE(ReadFile(PartPath(files.at(u).name)), bytes.at(u));
        // Several parts may be open at a time under this plan, so each one is looked at, not just
        // the first.
        QCOMPARE(OpenDescriptorsOn(PartPath(files.at(u).name)), 0);
    }
    // The verdict texts a row can end with in these tests all contain "repair", so a run without
    // that word has decided no row.
    for (const QString &line : run.Lines())
        QVERIFY2(!line.contains(QLatin1String("repair")), qPrintable(line));
    // Although the parts are read together, rows are announced one by one: the second is not
    // logged before the first has its verdict, which never comes here.
    QCOMPARE(RowLog(), QStringList() << WillProcess(files.at(0).name));
}

// Parts an ended run left under their private names are found and hashed:
// an intact one goes back under its free name, a corrupt one and an intact
// copy whose name is taken are removed; names of another form stay.
// An intact part left under its private name while some file holds the
// part's name is never removed before that file is proven intact: it goes
// back under the name when that file is proven corrupt and removed, and stays
// under its private name when that file proves nothing.
void TestRepairGameRes::intactCopyWaitsForWhatHoldsItsName_data()
{
    QTest::addColumn<int>("holder");           // 0 intact, 1 corrupt, 2 shorter
    QTest::addColumn<bool>("copyLeft");        // the private name is still there after the run
    QTest::addColumn<QByteArray>("underName"); // "good", "held" (the holder as it was), or "none"
    QTest::addColumn<QString>("line");         // the copy's last line

    // The file under the name is checked first. Only when it proves intact is the copy
    // superfluous, and it is the copy that goes.
    QTest::newRow("intact under the name: the copy is the duplicate")
        << 0 << false << QByteArray("good") << QStringLiteral("info|File: %1 deleted successfully");
    // The corrupt holder is removed by its own row, which frees the name. The copy then takes it,
    // so the good bytes are under the name although the private one is gone.
    QTest::newRow("corrupt under the name: the copy goes back")
        << 1 << false << QByteArray("good") << QStringLiteral("warning|%1 put back as %2");
    // A size mismatch shows neither an intact nor a corrupt part, so nothing may be removed: the
    // good bytes stay under the private name and the shorter file keeps its place.
    QTest::newRow("shorter under the name: both kept")
        << 2 << true << QByteArray("held")
        << QStringLiteral("warning|%1 is intact and kept under this name: %2 holds another file that was not "
                          "proven intact or corrupt");
}

void TestRepairGameRes::intactCopyWaitsForWhatHoldsItsName()
{
    QFETCH(int, holder);
    QFETCH(bool, copyLeft);
    QFETCH(QByteArray, underName);
    QFETCH(QString, line);

    const QByteArray good = PartBytes(kSmallSize, 41);
    QByteArray held = good;
    if (holder == 1)
        held[9] = static_cast<char>(held[9] ^ 0x01);
    else if (holder == 2)
        held.chop(1);
    // The private name is a dot, the part's name, ".kelvoy-" and 16 hexadecimal digits. All of it
    // has to fit, or the file is not taken for a leftover.
    const QString copy = QLatin1Char('.') + kPart1 + QStringLiteral(".kelvoy-0123456789abcdef");
    QVERIFY(WriteFile(PartPath(copy), good));
    QVERIFY(WriteFile(PartPath(kPart1), held));
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(good)}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());

    QCOMPARE(QFileInfo::exists(PartPath(copy)), copyLeft);
    // In the corrupt row "good" means the copy's bytes have replaced the holder's; in the intact
    // row both were the same from the start.
    QCOMPARE(ReadFile(PartPath(kPart1)), underName == "good" ? good : held);
    if (copyLeft)
        QCOMPARE(ReadFile(PartPath(copy)), good);
    // The copy is settled after the row of the file that holds its name, so its line is the last
    // of the log. Both paths go in with one arg call, so a percent sign in the first cannot be
    // taken for a place marker.
    QCOMPARE(RowLog().last(), line.arg(PartPath(copy), PartPath(kPart1)));
}

void TestRepairGameRes::interruptedRemovalsAreFinished()
{
    const QString kPart3 = QStringLiteral("tamsbrook_1.0.0_V.zip.003");
    const QByteArray good1 = PartBytes(kSmallSize, 31);
    const QByteArray good2 = PartBytes(kSmallSize, 32);
    const QByteArray good3 = PartBytes(kSmallSize, 33);
    QByteArray bad2 = good2;
    bad2[7] = static_cast<char>(bad2[7] ^ 0x01);
    // The first leftover has a free name to go back to, the second is corrupt, and the third is a
    // copy whose name is taken.
    const QString intactAside = QLatin1Char('.') + kPart1 + QStringLiteral(".kelvoy-0123456789abcdef");
    const QString corruptAside = QLatin1Char('.') + kPart2 + QStringLiteral(".kelvoy-fedcba9876543210");
    const QString copyAside = QLatin1Char('.') + kPart3 + QStringLiteral(".kelvoy-00000000ffffffff");
    // "backup" is not 16 hexadecimal digits, so this file is someone else's. It holds corrupt
    // bytes on purpose: were it taken for a leftover, it would be deleted.
    const QString notOurs = QLatin1Char('.') + kPart3 + QStringLiteral(".kelvoy-backup");
    QVERIFY(WriteFile(PartPath(intactAside), good1));
    QVERIFY(WriteFile(PartPath(corruptAside), bad2));
    QVERIFY(WriteFile(PartPath(copyAside), good3));
    QVERIFY(WriteFile(PartPath(kPart3), good3));
    QVERIFY(WriteFile(PartPath(notOurs), bad2));
    const GameResFileList files = {{kPart1, kSmallSize, UpperMd5(good1)},
                                   {kPart2, kSmallSize, UpperMd5(good2)},
                                   {kPart3, kSmallSize, UpperMd5(good3)}};
    StageRecorder run;
    QCOMPARE(Run(files, run), QString());

    // The whole folder, hidden files included: the foreign name, the part put back and the part
    // that was there all along. No private name is left, and part 002 is gone because its only
    // bytes were corrupt.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             QStringList() << notOurs << kPart1 << kPart3);
    QCOMPARE(ReadFile(PartPath(kPart1)), good1);
    QCOMPARE(ReadFile(PartPath(kPart3)), good3);
    const auto path = [this](const QString &name) { return PartPath(name); };
    const QStringList log = RowLog();
    // Leftovers are dealt with in catalogue order before the first row starts, so these lines open
    // the log. The third is intact but has to wait, as nothing is known yet about the file under
    // its name.
    const QStringList expected =
        QStringList() << QStringLiteral("warning|%1 was left by an interrupted removal of %2; checking it")
                             .arg(path(intactAside), path(kPart1))
                      << QStringLiteral("warning|%1 md5 matched").arg(path(intactAside))
                      << QStringLiteral("warning|%1 put back as %2").arg(path(intactAside), path(kPart1))
                      << QStringLiteral("warning|%1 was left by an interrupted removal of %2; checking it")
                             .arg(path(corruptAside), path(kPart2))
                      << QStringLiteral("warning|%1 md5 not match, remove this file").arg(path(corruptAside))
                      << QStringLiteral("info|File: %1 deleted successfully").arg(path(corruptAside))
                      << QStringLiteral("warning|%1 was left by an interrupted removal of %2; checking it")
                             .arg(path(copyAside), path(kPart3))
                      << QStringLiteral("warning|%1 md5 matched").arg(path(copyAside))
                      << QStringLiteral("warning|%1 not put back yet: %2 exists; kept until that file is checked")
                             .arg(path(copyAside), path(kPart3));
    // Only the front of the log is compared here, since the lines of the rows follow it.
    QCOMPARE(log.mid(0, expected.size()), expected);
    // The copy goes once the file under its name proved intact.
    const QStringList settled =
        QStringList()
        << QStringLiteral("warning|%1 md5 matched").arg(path(kPart3))
        << QStringLiteral("warning|%1 is a second intact copy of %2; removing it").arg(path(copyAside), path(kPart3))
        << QStringLiteral("info|File: %1 deleted successfully").arg(path(copyAside));
    // Looked up by the match of part 003, wherever that falls among the rows' lines. The other two
    // must follow it directly, in this order: first the proof, then the removal.
    QCOMPARE(log.mid(log.indexOf(settled.first()), settled.size()), settled);
    // Then the rows as always: the part put back is there and intact.
    QCOMPARE(run.Lines().last(), Final("%1 %2 md5 matched, not need to repair", kPart3));
    // Three rows of 70/3 points each: the first ends at 53.33 and the second at 76.67.
    QVERIFY(run.Lines().contains(Final("%1 %2 md5 matched, not need to repair", kPart1, 30 + 70.0 / 3)));
    QVERIFY(run.Lines().contains(Final("%1 %2 not exist, not need to repair", kPart2, 30 + 140.0 / 3)));
}

// The support switch set to "together" hashes the parts together wherever
// they are, and the run's log says it was set and what ran.
void TestRepairGameRes::hashPlanSwitchIsLogged()
{
    GameResFileList files;
    for (int n = 1; n <= 3; ++n) {
        const QString name = QStringLiteral("tamsbrook_1.0.0_V.zip.00%1").arg(n);
        // The seeds 41, 42 and 43 give each part bytes of its own, so a digest credited to the
        // wrong part would not match.
        const QByteArray bytes = PartBytes(kSmallSize, 40 + n);
        QVERIFY(WriteFile(PartPath(name), bytes));
        files.append({name, kSmallSize, UpperMd5(bytes)});
    }
    QVERIFY(qputenv("DUNMARROW_HASH_PLAN", "together"));
    StageRecorder run;
    // Called without a plan, since a plan passed in would leave the switch without a say.
    const QString result = RepairGameRes(dir_->path(), files, 30, 100, kTag, run.Report(), run.stop);
    // The environment belongs to the whole process. It is cleared before the first comparison,
    // because a failing one leaves the function and would hand the setting on to whatever runs
    // next.
    qunsetenv("DUNMARROW_HASH_PLAN");

    QCOMPARE(result, QString());
    // Not RowLog(), which drops the very plan line this test looks for.
    const QStringList log = LogCapture::Take();
    QVERIFY2(log.size() >= 2, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.at(0), QStringLiteral("info|") + kTag + QStringLiteral(" DUNMARROW_HASH_PLAN=together"));
    // Only the beginning and the end are fixed. What stands between them names the path that was
    // chosen, which may differ between machines, so it is only required not to be "one part at a
    // time".
    QVERIFY2(log.at(1).startsWith(QStringLiteral("info|") + kTag + QStringLiteral(" md5 path: ")) &&
                 log.at(1).endsWith(QStringLiteral(": DUNMARROW_HASH_PLAN=together")) &&
                 !log.at(1).contains(QStringLiteral("one part at a time")),
             qPrintable(log.at(1)));
    // The switch changes how the parts are hashed, not the outcome: all three are still found
    // intact.
    QCOMPARE(log.filter(QStringLiteral(" md5 matched")).size(), 3);
}

QTEST_GUILESS_MAIN(TestRepairGameRes)
#include "test_repair_game_res.moc"

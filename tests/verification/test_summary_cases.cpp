// The summary of prepared cases, each through the real repair of a game
// folder (HandleAllGameInfo on real files in a temporary folder) and then
// told in both languages: a corrupt part whose removal the system refuses, a
// part that cannot be read, one that changes while it is checked, one of
// another size, another version's parts, and a drive too small for what must
// come again. The refusals, the read error and the free space are the
// system's calls replaced in this program.
#include <cerrno>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "game_res_repair.h"
#include "interposed_calls.h"
#include "log_capture.h"
#include "run_summary.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

// Becomes the GameInfo's name in lines() and heads the expected lines about the game, so the two
// cannot drift apart.
const QString kGame = QStringLiteral("Orvex_1_1_cn");
const QString kPart1 = QStringLiteral("tamsbrook_1.0.0_V.zip.001");
const QString kPart2 = QStringLiteral("tamsbrook_1.0.0_V.zip.002");
// These differ from the two names above only in the version, which is all that marks the files as
// another release's parts.
const QString kNewer1 = QStringLiteral("tamsbrook_1.0.1_V.zip.001");
const QString kNewer2 = QStringLiteral("tamsbrook_1.0.1_V.zip.002");
constexpr int kSize = 64 * 8192; // 0.5 MB: "1 MB"
// Told as "500.0 GB", so the summary counts a GB as 1,000,000,000 bytes.
constexpr qint64 kPlenty = Q_INT64_C(500000000000);

// How part 002 of a two-part game is prepared; part 001 is always intact.
enum class Case { RefusedInUse, RefusedAccess, ReadError, Changed, OtherSize, OtherVersion, DriveTooSmall };

} // namespace

// Lets QTest::addColumn and QFETCH carry a Case through QVariant. It must stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

class TestSummaryCases : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the rows. A translation that fails to load fails here, and Qt Test then
    // runs none of the rows.
    void initTestCase()
    {
        LogCapture::Open();
        QVERIFY(english_.load(QStringLiteral(":/translations/ui_en_US.qm")));
        QVERIFY(chinese_.load(QStringLiteral(":/translations/ui_zh_CN.qm")));
    }

    // Qt Test calls this after each row, also when a failed check has left lines() early. Without
    // it a refusal, read error, free-space figure or translator set for one row could reach the
    // next.
    void cleanup()
    {
        interposed::RefuseRenamesOf(QString(), 0);
        interposed::FailReadsOf(QString(), 0);
        interposed::ReportFreeSpace(-1);
        QCoreApplication::removeTranslator(&english_);
        QCoreApplication::removeTranslator(&chinese_);
    }

    // Each row pairs a prepared folder with the complete summary expected in each language, in
    // order: first the game's counts, then the explanation, then advice if there is any. A line
    // too many or too few fails the row as well.
    void lines_data()
    {
        QTest::addColumn<Case>("prepared");
        QTest::addColumn<QStringList>("english");
        QTest::addColumn<QStringList>("chinese");
        // The temporary folder does not exist yet when the table is built, so %DIR% stands for it
        // until lines() puts the real path in.
        const QString path = QStringLiteral("%DIR%/") + kPart2;
        // The text in brackets is the system's own message for EBUSY, the same in both languages.
        // This error leads to the advice to close the launcher.
        QTest::newRow("removal refused: in use")
            << Case::RefusedInUse
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 corrupt but not removed"),
                           kGame +
                               QStringLiteral(": part 002 is corrupt, but the system refused to remove it (Device "
                                              "or resource busy): the launcher may still have it open. Close the "
                                              "launcher and run Dunmarrow again, or delete it by hand: ") +
                               path}
            << QStringList{kGame + QStringLiteral("：完好 1 个，损坏但未能删除 1 个"),
                           kGame +
                               QStringLiteral("：分卷 002 已损坏，但系统拒绝删除（Device or resource "
                                              "busy）：启动器可能仍打开着它。请关闭启动器后重新运行 "
                                              "Dunmarrow，或手动删除：") +
                               path};
        // Same counts as the row above, but EACCES instead of EBUSY: the advice now concerns who
        // owns the folder, not the launcher.
        QTest::newRow("removal refused: access denied")
            << Case::RefusedAccess
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 corrupt but not removed"),
                           kGame +
                               QStringLiteral(": part 002 is corrupt, but the system refused to remove it "
                                              "(Permission denied): the game folder is not this user's. Run "
                                              "Dunmarrow as the user who owns the folder, or delete it by hand: ") +
                               path}
            << QStringList{kGame + QStringLiteral("：完好 1 个，损坏但未能删除 1 个"),
                           kGame +
                               QStringLiteral("：分卷 002 已损坏，但系统拒绝删除（Permission "
                                              "denied）：游戏目录不属于当前用户。请以该目录所有者的身份运行 "
                                              "Dunmarrow，或手动删除：") +
                               path};
        // The part's bytes are corrupt too, yet the expected result is "kept": a part that could
        // not be read to its end has no digest to condemn it.
        QTest::newRow("read error")
            << Case::ReadError
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 could not be read"),
                           kGame + QStringLiteral(": part 002 could not be read (Input/output error) and was kept: "
                                                  "check the disk")}
            << QStringList{kGame + QStringLiteral("：完好 1 个，无法读取 1 个"),
                           kGame + QStringLiteral("：分卷 002 无法读取（Input/output error），已保留：请检查磁盘")};
        // Corrupt bytes again, so an undetected change would end in a removal and other counts,
        // and the row would fail.
        QTest::newRow("changed while checked")
            << Case::Changed
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 changed while checked"),
                           kGame + QStringLiteral(": part 002 changed while it was checked and was kept: the launcher "
                                                  "may still be writing it. Close the launcher and run Dunmarrow "
                                                  "again")}
            << QStringList{kGame + QStringLiteral("：完好 1 个，校验时被改动 1 个"),
                           kGame +
                               QStringLiteral("：分卷 002 在校验时被改动，已保留：启动器可能仍在写入。请关闭启动器后"
                                              "重新运行 Dunmarrow")};
        // The file is one byte short: 524288 - 1 = 524287. Nothing is removed, so the advice to
        // look for another cause follows.
        QTest::newRow("another size")
            << Case::OtherSize
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 of another size"),
                           kGame + QStringLiteral(": part 002 is 524287 bytes, not 524288 bytes: still downloading, or "
                                                  "from another version; left alone"),
                           NothingRemoved(false)}
            << QStringList{kGame + QStringLiteral("：完好 1 个，大小不符 1 个"),
                           kGame + QStringLiteral("：分卷 002 大小为 524287 字节，应为 524288 "
                                                  "字节：仍在下载，或属于其他版本；未处理"),
                           NothingRemoved(true)};
        // Part 002 counts as missing because no file has its 1.0.0 name. The 524288 bytes to fetch
        // are told as 1 MB, and with 500.0 GB free the drive line only informs.
        QTest::newRow("another version's parts")
            << Case::OtherVersion
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 missing"),
                           kGame + QStringLiteral(": this folder holds version 1.0.1's parts; this Dunmarrow knows "
                                                  "1.0.0's"),
                           QStringLiteral("The drive of %DIR% has 500.0 GB free; the launcher must download 1 MB "
                                          "again, and unpacking needs room too"),
                           NothingRemoved(false)}
            << QStringList{kGame + QStringLiteral("：完好 1 个，缺失 1 个"),
                           kGame +
                               QStringLiteral("：此目录中是 1.0.1 版本的分卷；本 Dunmarrow 只认识 1.0.0 版本的分卷"),
                           QStringLiteral("%DIR% 所在磁盘剩余 500.0 GB；启动器需重新下载 1 MB，解压也需要空间"),
                           NothingRemoved(true)};
        // The one row in which the corrupt part is really deleted. With 0 bytes free against 1 MB
        // to download, the drive line becomes a warning, and the advice for an unexplained failure
        // is absent.
        QTest::newRow("drive too small")
            << Case::DriveTooSmall
            << QStringList{kGame + QStringLiteral(": 1 intact, 1 removed as corrupt"),
                           kGame + QStringLiteral(": removed part 002; the launcher will download 1 MB again"),
                           QStringLiteral("Not enough space on the drive of %DIR%: 0 MB free, but the launcher must "
                                          "download 1 MB again, and unpacking needs room too. Free some space first")}
            << QStringList{kGame + QStringLiteral("：完好 1 个，损坏并已删除 1 个"),
                           kGame + QStringLiteral("：已删除分卷 002；启动器将重新下载 1 MB"),
                           QStringLiteral("%DIR% 所在磁盘空间不足：剩余 0 MB，但启动器需重新下载 1 "
                                          "MB，解压也需要空间。请先清理磁盘空间")};
    }

    // What the repair found in each prepared folder, in English and Chinese.
    void lines()
    {
        QFETCH(Case, prepared);
        QFETCH(QStringList, english);
        QFETCH(QStringList, chinese);
        // A new folder for each row, deleted when the function returns, also through a failed
        // check.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        const QByteArray good1 = PartBytes(kSize, 1);
        // Only this content's digest is used, in the catalogue below; the bytes are never written
        // to the folder. corrupt2 has the same length, so the digest alone tells the two apart.
        const QByteArray good2 = PartBytes(kSize, 2);
        const QByteArray corrupt2 = PartBytes(kSize, 3);
        const QByteArray newer = PartBytes(kSize, 4);
        const auto at = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
        QVERIFY(WriteFile(at(kPart1), good1));
        // Declared before the switch because one case hooks into its reports. Its stop flag stays
        // false, so the repair is never asked to end early.
        StageRecorder run;
        // Set for all rows, so that no expected line depends on the real drive of the machine
        // running the test.
        interposed::ReportFreeSpace(prepared == Case::DriveTooSmall ? 0 : kPlenty);
        switch (prepared) {
        case Case::RefusedInUse:
        case Case::RefusedAccess:
            QVERIFY(WriteFile(at(kPart2), corrupt2));
            // Refusing the rename is what makes the removal fail, so this relies on the repair
            // renaming a part in order to remove it. The error number selects which of the two
            // explanations is expected.
            interposed::RefuseRenamesOf(kPart2, prepared == Case::RefusedInUse ? EBUSY : EACCES);
            break;
        case Case::ReadError:
            QVERIFY(WriteFile(at(kPart2), corrupt2));
            interposed::FailReadsOf(at(kPart2), EIO);
            break;
        case Case::Changed:
            QVERIFY(WriteFile(at(kPart2), corrupt2));
            // The launcher writes the part's first byte again, the same
            // byte, in place, once its check has begun: its size and bytes
            // stay, its times move.
            run.onReport = [&](double, const QString &msg) {
                // The hook runs at every report and must act only at the one that opens part 002's
                // check. The text has to match the worker's message exactly, both spaces included;
                // otherwise nothing is rewritten and the row fails.
                if (!msg.endsWith(kPart2 + QStringLiteral("  to check md5")))
                    return;
                QFile part(at(kPart2));
                // ReadWrite keeps the existing content, where WriteOnly alone would truncate the
                // part and turn this into a case of another size.
                if (part.open(QIODevice::ReadWrite))
                    part.write(corrupt2.left(1));
            };
            break;
        case Case::OtherSize:
            QVERIFY(WriteFile(at(kPart2), corrupt2.left(kSize - 1)));
            break;
        case Case::OtherVersion:
            // Both files have the full part size, so only their names set them apart from the
            // parts the catalogue lists.
            QVERIFY(WriteFile(at(kNewer1), newer));
            QVERIFY(WriteFile(at(kNewer2), newer));
            break;
        case Case::DriveTooSmall:
            QVERIFY(WriteFile(at(kPart2), corrupt2));
            break;
        }
        GameInfo game;
        game.name = kGame;
        game.installDir = folder;
        // Runs on this thread and returns when the repair is done. The catalogue holds the digests
        // of the good bytes, so part 001 matches while a corrupt part 002 does not.
        const QList<GameSummary> games =
            HandleAllGameInfo({game}, CnCatalogue({{kPart1, kSize, UpperMd5(good1)}, {kPart2, kSize, UpperMd5(good2)}}),
                              run.Report(), run.stop);
        LogCapture::Take();

        // The translator goes in after the repair: one result is told twice, which shows that the
        // wording is chosen in SummaryLines() and not stored in the result.
        QVERIFY(QCoreApplication::installTranslator(&english_));
        // replaceInStrings() edits the list in place, which is fine here because QFETCH made this
        // row's own copy.
        QCOMPARE(SummaryLines(games, QString()), english.replaceInStrings(QStringLiteral("%DIR%"), folder));
        // Removed before the Chinese one is installed, since Qt would otherwise fall back to the
        // English file for a text the Chinese one lacks.
        QCoreApplication::removeTranslator(&english_);
        QVERIFY(QCoreApplication::installTranslator(&chinese_));
        QCOMPARE(SummaryLines(games, QString()), chinese.replaceInStrings(QStringLiteral("%DIR%"), folder));
        // The summary could read correctly even if the files had been touched, so their bytes are
        // compared as well.
        if (prepared == Case::OtherVersion) {
            QCOMPARE(ReadFile(at(kNewer1)), newer);
            QCOMPARE(ReadFile(at(kNewer2)), newer);
        }
    }

private:
    // Closes the rows in which no part was removed or found corrupt. It is outside the private
    // slots, so Qt Test does not take it for a test.
    static QString NothingRemoved(bool chinese)
    {
        return chinese
                   ? QStringLiteral("未发现损坏的分卷，启动器失败另有原因：请检查游戏所在磁盘的剩余空间，然后尝试启动"
                                    "器自带的修复功能。")
                   : QStringLiteral("No corrupt part was found, so the launcher's failure has another cause: check "
                                    "the free space on the game's drive, then try the launcher's own repair.");
    }

    // Members, because the application keeps only a pointer to an installed translator and does
    // not own it.
    QTranslator english_;
    QTranslator chinese_;
};

// Supplies the QCoreApplication that installing translators needs, without requiring a display.
QTEST_GUILESS_MAIN(TestSummaryCases)
#include "test_summary_cases.moc"

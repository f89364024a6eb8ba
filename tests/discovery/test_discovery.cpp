/*
 * Runs the two discovery stages on folders and stores prepared under a temporary APPDATA and
 * compares what they give: progress lines, log lines and game records. init() empties the tree
 * before each data row, Prepare() or WriteStore() fills it, and Discover() opens the log, runs
 * both stages and closes the log again, after which LogMessages() can read it. Expected texts
 * carry placeholders that are replaced by this run's folders just before comparing. Other tests
 * raise the stop flag during a run, lock a store from a second process, or store a Windows path
 * inside a Wine prefix.
 */
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "fixture_writer.h"
#include "log_file.h"
#include "app_data_dir.h"
#include "launcher_discovery.h"
#include "log_manager.h"
#include "verification_fixture.h"

using namespace kelvoy;

namespace {

// Data folders of the four candidates, relative to APPDATA. The expected logs list them in the
// order they have here.
const QString kCn11 = QStringLiteral("Pellwick/Orvex/1_1/data");
const QString kCn12 = QStringLiteral("Pellwick/Orvex/1_2/data");
const QString kStandalone = QStringLiteral("Pellwick/Orvex/standalone/14_0/zund_cn/Rm7Qw2Lp9Z/data");
const QString kGlobal = QStringLiteral("Larksett/Orvex/1_0/data");

// A name's index is the row number used by Progress(), so the order decides the percentage
// expected for it: the standalone launcher has index 2 and comes at 25.
const QStringList kLaunchers = {QStringLiteral("Orvex_1_1_cn"), QStringLiteral("Orvex_1_2_cn"),
                                QStringLiteral("Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z"),
                                QStringLiteral("Orvex_1_0_global")};

// "<percent to 6 decimals>|<msg>", as the verification tests compare progress.
QString Line(double percent, const QString &msg)
{
    return verification::Progress(percent, msg);
}

// The four launcher lines at 15, 20, 25 and 30: " invalid" unless a status is given by row index.
QStringList Progress(const QMap<int, QString> &statuses)
{
    QStringList lines;
    for (int i = 0; i < kLaunchers.size(); ++i) {
        // "valid" speaks of the launcher's data folder only, and the status behind it tells how
        // its store fared, so " valid, launcher data not exist" is a proper line.
        const QString outcome =
            statuses.contains(i) ? QStringLiteral(" valid, ") + statuses.value(i) : QStringLiteral(" invalid");
        lines << Line((i + 1) * 5 + 10, QStringLiteral("[repair]") + kLaunchers.at(i) + outcome);
    }
    return lines;
}

// Log expectations; "%A" stands for the APPDATA folder.
QString Missing(const QString &candidate)
{
    return QStringLiteral("warning|%A/") + candidate + QStringLiteral(" not exist");
}

QString Found(const char *edition, const QString &dataDir)
{
    // arg() fills only markers made of % and digits, so %A passes through unchanged for Expand()
    // to replace.
    return QStringLiteral("info|v10: need scan %1 %A/").arg(QLatin1String(edition)) + dataDir;
}

QByteArray InstallValue(const QString &dir)
{
    // The folder goes into the JSON as it is. Paths with forward slashes need nothing more, but a
    // caller passing backslashes must double them first, as windowsPathInPrefix() does.
    return "{\"persistentInstallPath\":\"" + dir.toUtf8() + "\"}";
}

} // namespace

// Launcher discovery on prepared machines: real folders under a temporary
// APPDATA, real stores written by another process, the real log file.
class TestDiscovery : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root_;
    // The folder that both the fixtures and the expectations are built on. A test that changes it
    // must also call verification::SetAppData, or discovery would look elsewhere.
    QString appData_;
    QString logPath_;

    QString Data(const QString &relative) const { return appData_ + QLatin1Char('/') + relative; }

    // A QVERIFY that fails in a helper marks the test as failed but returns from the helper only;
    // the calling test goes on.
    void MakeData(const QString &relative) const { QVERIFY(QDir().mkpath(Data(relative))); }

    void WriteStore(const QString &relative, const QByteArray &key, const QByteArray &value) const
    {
        MakeData(relative);
        QVERIFY(FixtureWriter::Write(Data(relative), QStringLiteral("gamedata.dat"), key, value));
    }

    // The folder is really created, because a stored path that leads to no folder yields no game
    // record. The result is absolute and uses forward slashes.
    QString MakeInstallDir(const QString &name) const
    {
        const QString dir = root_.filePath(QStringLiteral("games/") + name);
        QDir().mkpath(dir);
        return dir;
    }

    // Builds one named machine layout under appData_.
    void Prepare(const QString &layout)
    {
        // Left empty on purpose: init() has already made a bare APPDATA, and the branch only keeps
        // this name from reaching the failure at the end.
        if (layout == QLatin1String("nothing installed")) {
        } else if (layout == QLatin1String("global only")) {
            WriteStore(kGlobal, "zund_global", InstallValue(MakeInstallDir(QStringLiteral("global"))));
        } else if (layout == QLatin1String("standalone only")) {
            // Neither folder is one of the four candidates, though both resemble the standalone
            // one. The expected log has no line for them.
            MakeData(QStringLiteral("Pellwick/Orvex/14_0/data"));
            MakeData(QStringLiteral("Pellwick/Orvex/standalone/14_0/data"));
            WriteStore(kStandalone, "zund_cn", InstallValue(MakeInstallDir(QStringLiteral("standalone"))));
            // A second key in the same store, naming a folder that does exist. The standalone
            // launcher is a cn edition, so this folder must not turn up among the games.
            QVERIFY(FixtureWriter::Write(Data(kStandalone), QStringLiteral("gamedata.dat"), "zund_global",
                                         InstallValue(MakeInstallDir(QStringLiteral("wrong key")))));
        } else if (layout == QLatin1String("store is a directory")) {
            // A folder takes the name of the store file: the launcher itself is found, but its
            // store is reported as not existing.
            MakeData(kCn11 + QStringLiteral("/gamedata.dat"));
        } else if (layout == QLatin1String("candidate is a file")) {
            MakeData(QStringLiteral("Pellwick/Orvex/1_2"));
            QFile file(Data(kCn12));
            // Opening for writing creates an empty file at the candidate's path. A candidate has
            // to be a folder, so the log is expected to call it missing.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (layout == QLatin1String("two launchers, one directory")) {
            // Both launchers name the same folder, and two game records are expected, one for
            // each: equal folders are not merged.
            const QString dir = MakeInstallDir(QStringLiteral("shared"));
            WriteStore(kCn11, "zund_cn", InstallValue(dir));
            WriteStore(kCn12, "zund_cn", InstallValue(dir));
        } else {
            // Without this, a row of layouts_data() that has no branch here would be tested as a
            // machine with nothing installed.
            QFAIL(qPrintable(QStringLiteral("unknown layout ") + layout));
        }
    }

    // What the two discovery stages found, and their progress as Line()s.
    struct Discovery {
        QList<LauncherInfo> launchers;
        QList<GameInfo> games;
        QStringList progress;
    };

    // Runs the two discovery stages on this thread with stop as their flag;
    // onReport, when set, runs at each report.
    Discovery Discover(const std::atomic<bool> &stop, const std::function<void()> &onReport = {})
    {
        Discovery found;
        LogManager::Instance().Init(logPath_.toUtf8().toStdString(), 0);
        found.launchers = MakeV10LauncherInfoList(QString::fromStdString(kelvoy::AppDataDir()));
        found.games = HandleAllLauncherInfo(
            found.launchers,
            [&](double percent, const QString &msg) {
                // Stored before onReport runs, so the report during which a test raises the stop
                // flag is itself in the list.
                found.progress << Line(percent, msg);
                if (onReport)
                    onReport();
            },
            stop);
        // Closed before returning, because the tests read the log file straight afterwards without
        // polling.
        LogManager::Instance().Uninit();
        return found;
    }

    Discovery Discover()
    {
        const std::atomic<bool> stop{false};
        return Discover(stop);
    }

    // "level|text" of this run's discovery log lines.
    QStringList LogMessages() const
    {
        // Only lines logged from this source file are kept, so messages of other modules cannot
        // upset the exact comparisons.
        return LogFile::Read(logPath_).Messages(QStringLiteral("launcher_discovery.cpp"));
    }

    // Flattens each record to "name|folder|edition" on a line of its own, a form that QCOMPARE can
    // compare and print. No games give an empty string.
    static QString Games(const QList<GameInfo> &games)
    {
        QStringList out;
        for (const GameInfo &game : games)
            out << QStringLiteral("%1|%2|%3")
                       .arg(game.name, game.installDir,
                            game.isGlobal ? QStringLiteral("global") : QStringLiteral("cn"));
        return out.join(QLatin1Char('\n'));
    }

    // "%A" in an expectation stands for the APPDATA folder, "%G" for root/games.
    QStringList Expand(QStringList lines) const
    {
        // Qt Test calls a _data function before init() has run for its rows, so appData_ may not
        // be set when the expectations are written. The folders can be filled in only here, from
        // within a running test.
        for (QString &line : lines)
            line.replace(QStringLiteral("%A"), appData_)
                .replace(QStringLiteral("%G"), root_.filePath(QStringLiteral("games")));
        return lines;
    }

private slots:
    void init()
    {
        QVERIFY(root_.isValid());
        appData_ = root_.filePath(QStringLiteral("Roaming"));
        // All rows share root_, so what the last layout left behind is removed first. On the first
        // run there is nothing to remove, which does no harm.
        QDir(appData_).removeRecursively();
        QDir(root_.filePath(QStringLiteral("games"))).removeRecursively();
        QVERIFY(QDir().mkpath(appData_));
        // Set for each row anew, since some tests move APPDATA or empty it for the whole process.
        verification::SetAppData(appData_);
        logPath_ = root_.filePath(QStringLiteral("log/kelvoy.log"));
        QDir().mkpath(root_.filePath(QStringLiteral("log")));
        // The log must start out absent, or LogMessages() would return lines of earlier rows as
        // well.
        QFile::remove(logPath_);
    }

    void layouts_data()
    {
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("games");

        // A row's name is handed to Prepare() as the layout to build, so a row and its branch
        // there must be renamed together.
        QTest::newRow("nothing installed")
            << Progress({}) << QStringList{Missing(kCn11), Missing(kCn12), Missing(kStandalone), Missing(kGlobal)}
            << QStringList{};
        // Index 3 is the global launcher, so its line comes at (3 + 1) * 5 + 10 = 30 percent and
        // the other three say " invalid". The edition reads "os" in the log but "global" in the
        // flattened record.
        QTest::newRow("global only") << Progress({{3, QStringLiteral("launcher data valid")}})
                                     << QStringList{Missing(kCn11), Missing(kCn12), Missing(kStandalone),
                                                    Found("os", kGlobal)}
                                     << QStringList{QStringLiteral("Orvex_1_0_global|%G/global|global")};
        QTest::newRow("standalone only")
            << Progress({{2, QStringLiteral("launcher data valid")}})
            << QStringList{Missing(kCn11), Missing(kCn12), Found("cn", kStandalone), Missing(kGlobal)}
            << QStringList{QStringLiteral("Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z|%G/standalone|cn")};
        // The store's warning stands after all four candidate lines, because every candidate is
        // looked for before the first store is read.
        QTest::newRow("store is a directory")
            << Progress({{0, QStringLiteral("launcher data not exist")}})
            << QStringList{Found("cn", kCn11), Missing(kCn12), Missing(kStandalone), Missing(kGlobal),
                           QStringLiteral("warning|%A/") + kCn11 + QStringLiteral("/gamedata.dat not exist ")}
            << QStringList{};
        QTest::newRow("candidate is a file")
            << Progress({}) << QStringList{Missing(kCn11), Missing(kCn12), Missing(kStandalone), Missing(kGlobal)}
            << QStringList{};
        QTest::newRow("two launchers, one directory")
            << Progress({{0, QStringLiteral("launcher data valid")}, {1, QStringLiteral("launcher data valid")}})
            << QStringList{Found("cn", kCn11), Found("cn", kCn12), Missing(kStandalone), Missing(kGlobal)}
            << QStringList{QStringLiteral("Orvex_1_1_cn|%G/shared|cn"), QStringLiteral("Orvex_1_2_cn|%G/shared|cn")};
    }

    // Each machine layout gives its exact progress lines, log lines and games.
    void layouts()
    {
        QFETCH(QStringList, progress);
        QFETCH(QStringList, log);
        QFETCH(QStringList, games);
        Prepare(QString::fromUtf8(QTest::currentDataTag()));
        const Discovery found = Discover();
        QCOMPARE(found.progress, progress);
        QCOMPARE(LogMessages(), Expand(log));
        QCOMPARE(Games(found.games), Expand(games).join(QLatin1Char('\n')));
        // A launcher that was not found stays in the list, so the size is four for every layout.
        QCOMPARE(found.launchers.size(), 4);
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("value"); // "%D" stands for an existing install dir
        // Tells a store without the wanted key apart from one that holds the key with an empty
        // value; both must give the same status.
        QTest::addColumn<bool>("writeKey");    // false: the store holds only another key
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("warnings"); // after the three missing-candidate warnings
        QTest::addColumn<QString>("installDir");   // the game record's dir, "%D" as above; empty: none

        // Valid JSON but not an object, so no path can be taken from it. The second warning begins
        // with a blank because the path in front of it is empty.
        QTest::newRow("JSON array") << QByteArray("[]") << true << QStringLiteral("launcher data game path not exist")
                                    << QStringList{QStringLiteral("game data value invalid "),
                                                   QStringLiteral(" not exist")}
                                    << QString();
        // Here the object itself is fine and the missing key is what gets reported; the empty path
        // then leads to the same second warning.
        QTest::newRow("empty object") << QByteArray("{}") << true << QStringLiteral("launcher data game path not exist")
                                      << QStringList{QStringLiteral("persistentInstallPath not exist "),
                                                     QStringLiteral(" not exist")}
                                      << QString();
        // The key is present, so it is not reported as missing, but a number gives no path and
        // only the empty path's warning remains.
        QTest::newRow("path is a number") << QByteArray("{\"persistentInstallPath\":42}") << true
                                          << QStringLiteral("launcher data game path not exist")
                                          << QStringList{QStringLiteral(" not exist")} << QString();
        QTest::newRow("path to a missing directory") << QByteArray("{\"persistentInstallPath\":\"%D/gone\"}") << true
                                                     << QStringLiteral("launcher data game path not exist")
                                                     << QStringList{QStringLiteral("%D/gone not exist")} << QString();
        QTest::newRow("empty value") << QByteArray() << true << QStringLiteral("launcher data empty") << QStringList{}
                                     << QString();
        QTest::newRow("absent key") << QByteArray("{\"persistentInstallPath\":\"%D\"}") << false
                                    << QStringLiteral("launcher data empty") << QStringList{} << QString();
        // The JSON after the two stray bytes is well formed and names a real folder, yet the value
        // is refused as a whole.
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe{\"persistentInstallPath\":\"%D\"}") << true
                                       << QStringLiteral("launcher data game path not exist")
                                       << QStringList{QStringLiteral("game data value invalid "),
                                                      QStringLiteral(" not exist")}
                                       << QString();
        // The NUL is appended as a QByteArray of its own, since a plain string literal would be
        // cut off there. Only the part in front of it counts as the value, so the garbage behind
        // does not spoil the JSON.
        QTest::newRow("NUL in the middle")
            << QByteArray("{\"persistentInstallPath\":\"%D\"}") + QByteArray(1, '\0') + QByteArray("trailing garbage")
            << true << QStringLiteral("launcher data valid") << QStringList{} << QStringLiteral("%D");
        // The 102400 bytes of padding come before the path, so a value cut short on its way
        // through the store would lose the path and fail the row.
        QTest::newRow("about 100 KB") << QByteArray("{\"pad\":\"" + QByteArray(100 * 1024, 'p') +
                                                    "\",\"persistentInstallPath\":\"%D\"}")
                                      << true << QStringLiteral("launcher data valid") << QStringList{}
                                      << QStringLiteral("%D");
        // A refused path logs two warnings, first the reason and then the usual "not exist",
        // because it is afterwards treated like a folder that is missing.
        QTest::newRow("relative path") << QByteArray("{\"persistentInstallPath\":\"games\"}") << true
                                       << QStringLiteral("launcher data game path not exist")
                                       << QStringList{QStringLiteral("games is not an absolute path"),
                                                      QStringLiteral("games not exist")}
                                       << QString();
        QTest::newRow("dot-relative path") << QByteArray("{\"persistentInstallPath\":\"./games/value case\"}") << true
                                           << QStringLiteral("launcher data game path not exist")
                                           << QStringList{QStringLiteral("./games/value case is not an absolute path"),
                                                          QStringLiteral("./games/value case not exist")}
                                           << QString();
        // The folder behind this path exists, so it is accepted, and the doubled and trailing
        // slashes must reach the game record without being tidied.
        QTest::newRow("forward slashes kept exactly")
            << QByteArray("{\"persistentInstallPath\":\"%D//sub/\"}") << true << QStringLiteral("launcher data valid")
            << QStringList{} << QStringLiteral("%D//sub/");
        // Qt's file classes take ":/" for the root of the resources built into the program, so a
        // mere test for existence could accept it.
        QTest::newRow("a resource path") << QByteArray("{\"persistentInstallPath\":\":/\"}") << true
                                         << QStringLiteral("launcher data game path not exist")
                                         << QStringList{QStringLiteral(":/ is not a folder on disk"),
                                                        QStringLiteral(":/ not exist")}
                                         << QString();
        // 16400 times "/a" adds 32800 characters to the folder's own length, more than the 32767
        // that Windows allows even for its extended paths.
        const QByteArray deep = "%D" + QByteArray("/a").repeated(16400);
        QTest::newRow("longer than Windows allows")
            << QByteArray("{\"persistentInstallPath\":\"" + deep + "\"}") << true
            << QStringLiteral("launcher data game path not exist")
            << QStringList{QString::fromUtf8(deep) + QStringLiteral(" is longer than Windows allows"),
                           QString::fromUtf8(deep) + QStringLiteral(" not exist")}
            << QString();
#ifdef Q_OS_WIN
        // A device path is a real folder on Windows, as is a network share:
        // neither is refused (this machine has no share of that name).
        QTest::newRow("device path") << QByteArray("{\"persistentInstallPath\":\"\\\\\\\\?\\\\%N\"}") << true
                                     << QStringLiteral("launcher data valid") << QStringList{}
                                     << QStringLiteral("\\\\?\\%N");
        QTest::newRow("network share") << QByteArray("{\"persistentInstallPath\":\"\\\\\\\\srv\\\\share\"}") << true
                                       << QStringLiteral("launcher data game path not exist")
                                       << QStringList{QStringLiteral("\\\\srv\\share not exist")} << QString();
#else
        // Shares and Windows device paths name no folder of this machine.
        const QList<QPair<QByteArray, QString>> notLocal{
            {"\\\\\\\\srv\\\\share", QStringLiteral("\\\\srv\\share")},
            {"\\\\\\\\?\\\\C:\\\\Games", QStringLiteral("\\\\?\\C:\\Games")},
            {"\\\\\\\\.\\\\C:\\\\", QStringLiteral("\\\\.\\C:\\")},
            {"//server/share", QStringLiteral("//server/share")},
        };
        // The first part is the path as escaped inside the JSON, the second the path as decoded
        // and logged: eight backslashes in this source are four in the store and two in the path.
        for (const auto &path : notLocal)
            QTest::newRow(qPrintable(QStringLiteral("not local: ") + path.second))
                << QByteArray("{\"persistentInstallPath\":\"" + path.first + "\"}") << true
                << QStringLiteral("launcher data game path not exist")
                << QStringList{path.second + QStringLiteral(" is not a local folder"),
                               path.second + QStringLiteral(" not exist")}
                << QString();
#endif
        // Four backslashes here are two in the JSON and one in the path. Outside Windows that one
        // is an ordinary character of the folder's name, so changing it to a slash would miss the
        // folder that values() creates.
        QTest::newRow("backslashes kept exactly")
            << QByteArray("{\"persistentInstallPath\":\"%D/back\\\\slash\"}") << true
            << QStringLiteral("launcher data valid") << QStringList{} << QStringLiteral("%D/back\\slash");
    }

    // The stored value decides the CN launcher's status, its warnings and its game record.
    void values()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, writeKey);
        QFETCH(QString, status);
        QFETCH(QStringList, warnings);
        QFETCH(QString, installDir);

        const QString dir = MakeInstallDir(QStringLiteral("value case"));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/back\\slash")));
        // "%N": the folder with the system's separators, escaped for JSON.
        const QString native = QDir::toNativeSeparators(dir);
        value.replace("%N", native.toUtf8().replace("\\", "\\\\"));
        // dir has forward slashes on every system, so unlike the native form it needs no escaping.
        value.replace("%D", dir.toUtf8());
        installDir.replace(QStringLiteral("%N"), native);
        // Without writeKey the value goes under the global edition's key; the CN launcher then
        // finds its store but no value in it.
        WriteStore(kCn11, writeKey ? "zund_cn" : "zund_global", value);

        // Relative paths would resolve here, to a real folder. The working
        // folder is put back at once: Windows cannot remove a folder that is
        // some process's working folder, and there the test's own programs
        // are named by paths relative to the working drive.
        const QString workingDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root_.path()));
        const Discovery found = Discover();
        const QStringList &progress = found.progress;
        QVERIFY(QDir::setCurrent(workingDir));
        // Only the first line depends on the row: the store belongs to launcher 0, reported at 15
        // percent, and the other three have no data folder.
        QCOMPARE(progress.first(), Line(15, QStringLiteral("[repair]Orvex_1_1_cn valid, ") + status));

        QStringList expectedLog{Found("cn", kCn11), Missing(kCn12), Missing(kStandalone), Missing(kGlobal)};
        for (const QString &warning : warnings)
            expectedLog << QStringLiteral("warning|") + QString(warning).replace(QStringLiteral("%D"), dir);
        QCOMPARE(LogMessages(), Expand(expectedLog));

        if (installDir.isEmpty()) {
            QVERIFY(found.games.isEmpty());
        } else {
            QCOMPARE(found.games.size(), 1);
            QCOMPARE(found.games.first().installDir, installDir.replace(QStringLiteral("%D"), dir));
            QCOMPARE(found.games.first().name, QStringLiteral("Orvex_1_1_cn"));
            QVERIFY(!found.games.first().isGlobal);
        }
    }

    // Blanks and Chinese characters all the way down survive the round trip
    // through the log, the store and the game record.
    void spacesAndChineseEverywhere()
    {
        // Takes the place of the folder made by init(), with blanks and Chinese characters in both
        // of its levels.
        appData_ = root_.filePath(QStringLiteral("用户 数据/Roaming 漫游"));
        QVERIFY(QDir().mkpath(appData_));
        verification::SetAppData(appData_);
        const QString dir = MakeInstallDir(QStringLiteral("游戏 目录/安装 位置"));
        WriteStore(kGlobal, "zund_global", InstallValue(dir));

        const Discovery found = Discover();
        QCOMPARE(found.progress.last(),
                 Line(30, QStringLiteral("[repair]Orvex_1_0_global valid, launcher data valid")));
        QVERIFY(
            LogMessages().contains(QStringLiteral("info|v10: need scan os ") + appData_ + QLatin1Char('/') + kGlobal));
        QCOMPARE(Games(found.games), QStringLiteral("Orvex_1_0_global|%1|global").arg(dir));
    }

    // A stop asked for during the launcher stage leaves the remaining editions unread.
    void stopLeavesRemainingEditionsUnread()
    {
        WriteStore(kCn11, "zund_cn", InstallValue(MakeInstallDir(QStringLiteral("first"))));
        WriteStore(kGlobal, "zund_global", InstallValue(MakeInstallDir(QStringLiteral("last"))));
        std::atomic<bool> stop{false};
        // The callback raises the flag at the first report, so a single line is recorded although
        // the global store is readable. The launcher already reported keeps its game record: the
        // stop takes effect between launchers.
        const Discovery found = Discover(stop, [&stop] { stop.store(true); });
        QCOMPARE(found.progress.size(), 1);
        QVERIFY(found.progress.first().endsWith(QStringLiteral("Orvex_1_1_cn valid, launcher data valid")));
        QCOMPARE(Games(found.games), Expand({QStringLiteral("Orvex_1_1_cn|%G/first|cn")}).first());
    }

    // A stop while a store's lock is held by the launcher ends the wait for it
    // at once (no lock timeout is logged) and leaves the other editions unread.
    void stopEndsWaitForLockedStore()
    {
        WriteStore(kCn11, "zund_cn", InstallValue(MakeInstallDir(QStringLiteral("locked"))));
        WriteStore(kGlobal, "zund_global", InstallValue(MakeInstallDir(QStringLiteral("last"))));
        QProcess holder;
        // Passes the helper's error output on to the test's own, while its standard output stays
        // readable here for the "locked" line.
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(FixtureWriter::WriterPath(),
                     {QStringLiteral("--hold"), Data(kCn11), QStringLiteral("gamedata.dat")});
        QVERIFY(holder.waitForReadyRead(30000));
        // This line is the helper's sign that it has the lock. Discovery started any sooner might
        // read the store before it is locked.
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        std::atomic<bool> stop{false};
        // Discovery occupies this thread, so the flag has to be raised from another. The 300 ms
        // give it time to reach the locked store and begin waiting.
        std::thread closer([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.store(true);
        });
        const Discovery found = Discover(stop);
        const QStringList &progress = found.progress;
        // Joined ahead of every check that could return early, because destroying a std::thread
        // that is still joinable terminates the process.
        closer.join();
        // Sampled before the helper's input is closed, which lets it end. Had it ended sooner, the
        // lock would have been free and the test would show nothing. The check itself waits until
        // the helper is gone, since a failure returns at once.
        const bool stillHeld = holder.state() == QProcess::Running;
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));

        QVERIFY(stillHeld);
        QCOMPARE(progress.size(), 1);
        // A read given up because of the stop yields an empty value, hence the same status as for
        // an empty store.
        QVERIFY(progress.first().endsWith(QStringLiteral("Orvex_1_1_cn valid, launcher data empty")));
        QVERIFY(found.games.isEmpty());
        // Searches the whole file, because LogMessages() would pass over a timeout logged from
        // another source file.
        QFile log(logPath_);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("waited"));
    }

#ifndef Q_OS_WIN
    void windowsPathInPrefix_data()
    {
        QTest::addColumn<bool>("ownPrefix");
        QTest::newRow("the user's own prefix") << true;
        QTest::newRow("another user's prefix") << false;
    }

    // A Windows path is followed through the drive links of the Wine prefix
    // that holds the launcher's data only when that prefix is the user's own.
    void windowsPathInPrefix()
    {
        QFETCH(bool, ownPrefix);
        const QString prefix = root_.filePath(QStringLiteral("prefix"));
        // init() does not clear this tree, and QFile::link fails if the link from the row before
        // is still there.
        QDir(prefix).removeRecursively();
        appData_ = prefix + QStringLiteral("/drive_c/users/me/AppData/Roaming");
        QVERIFY(QDir().mkpath(appData_));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/Games/Orvex")));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
        // Wine finds a drive through a link of this name in dosdevices. The target is relative to
        // the link's own folder, so "c:/Games/Orvex" leads to the folder made above.
        QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:")));
        verification::SetAppData(appData_);
        // Escaped once for C++ and once for JSON: four backslashes here are two in the store and
        // one in the decoded path.
        WriteStore(kCn11, "zund_cn", InstallValue(QStringLiteral("C:\\\\Games\\\\Orvex")));
        // The user id plus 1000 is simply an id other than this user's. Only the prefix's top
        // folder changes owner, and only in the second row, after everything inside has been
        // written.
        if (!ownPrefix && ::chown(QFile::encodeName(prefix).constData(), ::geteuid() + 1000, ::getegid()) != 0)
            QSKIP("only root can give a folder to another user");

        const Discovery found = Discover();
        const QStringList &progress = found.progress;
        const QString status =
            ownPrefix ? QStringLiteral("launcher data valid") : QStringLiteral("launcher data game path not exist");
        QCOMPARE(progress.first(), Line(15, QStringLiteral("[repair]Orvex_1_1_cn valid, ") + status));
        // In the user's own prefix the translated path is logged as information. In the other case
        // the path stays as stored, names nothing on this system, and so gets the "not exist"
        // warning too.
        const QStringList tail =
            ownPrefix ? QStringList{QStringLiteral("info|C:\\Games\\Orvex -> ") + prefix +
                                    QStringLiteral("/dosdevices/c:/Games/Orvex")}
                      : QStringList{
                            QStringLiteral("warning|the Wine prefix ") + prefix +
                                QStringLiteral(
                                    " is not owned by this user; C:\\Games\\Orvex is not followed through its drives"),
                            QStringLiteral("warning|C:\\Games\\Orvex not exist")};
        QCOMPARE(
            LogMessages(),
            Expand(QStringList{Found("cn", kCn11), Missing(kCn12), Missing(kStandalone), Missing(kGlobal)} + tail));
        QCOMPARE(found.games.size(), ownPrefix ? 1 : 0);
    }
#endif

    // Without an application-data folder all four launchers are invalid and nothing is logged.
    void noAppDataFolder()
    {
        qputenv("APPDATA", "");
        // Names a folder that does not exist, so that a Wine prefix on the machine running the
        // test is not searched once APPDATA is empty.
        qputenv("WINEPREFIX", root_.filePath(QStringLiteral("no prefix")).toUtf8());
        const QStringList progress = Discover().progress;
        QCOMPARE(progress.size(), 4);
        for (const QString &line : progress)
            QVERIFY(line.endsWith(QStringLiteral(" invalid")));
        // Not even the missing-candidate warnings appear, as there is no folder to build a
        // candidate's path from.
        QVERIFY(LogMessages().isEmpty());
    }
};

// Creates only a QCoreApplication, so the test needs no display; the stages and the helper process
// use no widgets.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "test_discovery.moc"

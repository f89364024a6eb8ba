// The built kelvoy_ui on a real X server (Xvfb with openbox): it repairs a
// prepared machine as a user meets it, in English and in Chinese, tells what
// to do with a part the system would not remove, and Exit ends a run that is
// still hashing.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "directory_state.h"
#include "e2e_machine.h"
#include "log_file.h"
#include "machine_layout.h"
#include "store_test_support.h"
#include "tool_run.h"
#include "x_session.h"

using namespace e2e;

namespace {

// A hashing run needs up to a minute per exact-size part on a loaded machine.
constexpr int kRunTimeoutMs = 240000;

} // namespace

class TestE2eRepair : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void repairsPreparedMachine_data();
    void repairsPreparedMachine();
    void refusedRemovalSaysWhatToDo_data();
    void refusedRemovalSaysWhatToDo();
    void exitWhileHashingEndsRunAtOnce();
    void followsWindowsPathThroughWinePrefix();
    void unwritableLogFolder_data();
    void unwritableLogFolder();
    void ownFilesInPlace_data();
    void ownFilesInPlace();

private:
    void CompleteEnglishRun(ToolRun &run, int boxWaitMs);

    XSession session_;
};

// Waits for the English completion box, dismisses it with Return, closes the
// main window and checks that the tool ended normally with code 0.
void TestE2eRepair::CompleteEnglishRun(ToolRun &run, int boxWaitMs)
{
    const QString mainWindow = session_.WaitForWindow(kMainTitle, 30000);
    QVERIFY(!mainWindow.isEmpty());
    const QString box = session_.WaitForWindow(kEnglishBoxTitle, boxWaitMs);
    QVERIFY2(!box.isEmpty(), "the run did not reach its completion box");
    QVERIFY(session_.Activate(box));
    QVERIFY(session_.PressKey(QStringLiteral("Return")));
    QVERIFY(session_.WaitForNoWindow(kEnglishBoxTitle, 10000));
    QVERIFY(session_.Close(mainWindow));
    QVERIFY(run.Process().waitForFinished(30000));
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 0);
}

void TestE2eRepair::initTestCase()
{
    QVERIFY2(QFileInfo(ToolRun::BuiltExecutable()).isExecutable(), qPrintable(ToolRun::BuiltExecutable()));
    QString error;
    QVERIFY2(session_.Start(&error), qPrintable(error));
}

void TestE2eRepair::cleanupTestCase()
{
    session_.Stop();
}

void TestE2eRepair::repairsPreparedMachine_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("languageLine");
    QTest::addColumn<QString>("boxTitle");
    // A full hash costs a quarter of a minute: the rows of the README's two
    // screenshots have it.
    QTest::addColumn<bool>("corruptPart");

    QTest::newRow("English") << QStringLiteral("en_US.UTF-8") << QStringLiteral(" use en language") << kEnglishBoxTitle
                             << true;
    QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN.UTF-8") << QStringLiteral(" use zh simple language")
                                        << kChineseBoxTitle << true;
    QTest::newRow("Traditional Chinese") << QStringLiteral("zh_TW.UTF-8") << QStringLiteral(" use zh language")
                                         << kChineseBoxTitle << false;
}

// A full run: both editions found, the corrupt exact-size part deleted, the
// wrong-size and missing parts left alone, every step in the log in order, the
// completion box titled in the system language, the launcher's stores unchanged.
void TestE2eRepair::repairsPreparedMachine()
{
    QFETCH(QString, lang);
    QFETCH(QString, languageLine);
    QFETCH(QString, boxTitle);
    QFETCH(bool, corruptPart);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    MachineLayout machine(root.path());
    const QString cnGame = machine.Games() + QStringLiteral("/cn");
    const QString globalGame = machine.Games() + QStringLiteral("/global");
    QVERIFY(machine.AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(machine.AddEmptyDataDir(kCn12Edition));
    QVERIFY(machine.AddLauncher(kGlobalEdition, "zund_global", globalGame));
    if (corruptPart)
        QVERIFY(machine.AddPart(cnGame, CnPart(1), kPartSize));         // exact size, zeros: corrupt
    QVERIFY(machine.AddPart(cnGame, CnPart(2), kPartSize - 1));         // one byte short
    QVERIFY(machine.AddPart(globalGame, GlobalPart(1), kPartSize + 1)); // one byte long
    const DirectoryState launcherData = DirectoryState::Capture(machine.AppData());

    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/app")));
    ToolRun run(session_, root.path() + QStringLiteral("/app"));
    QVERIFY(run.Start(machine.AppData(), lang));

    const QString mainWindow = session_.WaitForWindow(kMainTitle, 30000);
    QVERIFY2(!mainWindow.isEmpty(), "the main window titled Dunmarrow did not appear");
    if (corruptPart) {
        // Some seconds into the part's hash: the bar's speed and time left,
        // for the README. Only a picture: nothing is asserted of it.
        QTest::qWait(7500);
        KeepScreenshot(session_.GrabScreen(), QStringLiteral("running-") + lang);
    }
    const QString box = session_.WaitForWindow(boxTitle, kRunTimeoutMs);
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no completion box titled ") + boxTitle));
    const QImage screen = session_.GrabScreen();
    QVERIFY(!screen.isNull());
    KeepScreenshot(screen, QStringLiteral("run-") + lang);

    QVERIFY(session_.Activate(box));
    QVERIFY(session_.PressKey(QStringLiteral("Return")));
    QVERIFY2(session_.WaitForNoWindow(boxTitle, 10000), "Return did not dismiss the completion box");
    QVERIFY(run.Running());
    QVERIFY(session_.Close(mainWindow));
    QVERIFY2(run.Process().waitForFinished(30000), "closing the main window did not end the tool");
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 0);

    const QString appData = machine.AppData();
    QStringList expected =
        FullRunLog(languageLine, [&machine](const QString &edition) { return machine.DataDir(edition); }, cnGame,
                   globalGame, corruptPart, {NoSystemBusLine()}, {});

    const LogFile log = LogFile::Read(run.LogPath());
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    QCOMPARE(log.EmptyLineCount(), 6);
    QStringList messages = WithoutFreeSpace(log.Messages());
    QVERIFY(TakeSleepBlockLines(messages) >= 1);
    TakeSleepBlockLines(expected);
    QCOMPARE(messages, expected);

    QCOMPARE(FilesIn(cnGame), QStringList{CnPart(2)});
    QCOMPARE(QFileInfo(cnGame + QLatin1Char('/') + CnPart(2)).size(), kPartSize - 1);
    QCOMPARE(FilesIn(globalGame), QStringList{GlobalPart(1)});
    QCOMPARE(QFileInfo(globalGame + QLatin1Char('/') + GlobalPart(1)).size(), kPartSize + 1);
    const DirectoryState after = DirectoryState::Capture(appData);
    QVERIFY2(after == launcherData, qPrintable(after.Describe()));
}

void TestE2eRepair::refusedRemovalSaysWhatToDo_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("refusal"); // the part line up to the system's reason
    QTest::addColumn<QString>("advice");  // after it, up to the path
    QTest::newRow("English") << QStringLiteral("en_US.UTF-8") << kEnglishBoxTitle
                             << QStringLiteral("Orvex_1_1_cn: 1 corrupt but not removed, 9 missing")
                             << QStringLiteral(
                                    "Orvex_1_1_cn: part 001 is corrupt, but the system refused to remove it (")
                             << QStringLiteral("): the launcher may still have it open. Close the launcher and run "
                                               "Dunmarrow again, or delete it by hand: ");
    QTest::newRow("Simplified Chinese")
        << QStringLiteral("zh_CN.UTF-8") << kChineseBoxTitle
        << QStringLiteral("Orvex_1_1_cn：损坏但未能删除 1 个，缺失 9 个")
        << QStringLiteral("Orvex_1_1_cn：分卷 001 已损坏，但系统拒绝删除（")
        << QStringLiteral("）：启动器可能仍打开着它。请关闭启动器后重新运行 Dunmarrow，或手动删除：");
}

// A corrupt part whose removal the system refuses (renameat2 fails with
// EBUSY in the tool, as while the launcher holds it): the part stays, and
// the summary names it, the system's reason, what to do and its full path.
// The box's picture is the user guide's.
void TestE2eRepair::refusedRemovalSaysWhatToDo()
{
    QFETCH(QString, lang);
    QFETCH(QString, boxTitle);
    QFETCH(QString, counts);
    QFETCH(QString, refusal);
    QFETCH(QString, advice);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    MachineLayout machine(root.path());
    const QString cnGame = machine.Games() + QStringLiteral("/cn");
    const QString part = cnGame + QLatin1Char('/') + CnPart(1);
    QVERIFY(machine.AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(machine.AddPart(cnGame, CnPart(1), kPartSize)); // exact size, zeros: corrupt

    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/app")));
    ToolRun run(session_, root.path() + QStringLiteral("/app"));
    run.SetVariable(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVOY_REFUSE_REMOVAL_LIB));
    run.SetVariable(QStringLiteral("KELVOY_E2E_REFUSE_NAME"), CnPart(1));
    QVERIFY(run.Start(machine.AppData(), lang));
    const QString mainWindow = session_.WaitForWindow(kMainTitle, 30000);
    QVERIFY(!mainWindow.isEmpty());
    const QString box = session_.WaitForWindow(boxTitle, kRunTimeoutMs);
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no completion box titled ") + boxTitle));
    QTest::qWait(1000);
    KeepScreenshot(session_.GrabScreen(), QStringLiteral("refused-") + lang);
    QVERIFY(session_.Activate(box));
    QVERIFY(session_.PressKey(QStringLiteral("Return")));
    QVERIFY(session_.WaitForNoWindow(boxTitle, 10000));
    QVERIFY(session_.Close(mainWindow));
    QVERIFY(run.Process().waitForFinished(30000));
    QCOMPARE(run.Process().exitCode(), 0);

    QCOMPARE(QFileInfo(part).size(), kPartSize);
    const QStringList summary =
        WithoutFreeSpace(LogFile::Read(run.LogPath()).Messages()).filter(QStringLiteral("|[summary] "));
    QCOMPARE(summary.size(), 3);
    QCOMPARE(summary.at(0), Info(QStringLiteral("[summary] ") + counts));
    const QString line = summary.at(1);
    QVERIFY2(line.startsWith(Info(QStringLiteral("[summary] ") + refusal)), qPrintable(line));
    QVERIFY2(line.endsWith(advice + part), qPrintable(line));
    QCOMPARE(summary.at(2),
             Info(QStringLiteral("[summary] the drive of ") + cnGame + QStringLiteral(": 48.5 GB to download again")));
}

// Exit on the toolbar while a part is being hashed: the tool ends at once with
// code 0 and its end banner, shows no completion box and leaves the part.
void TestE2eRepair::exitWhileHashingEndsRunAtOnce()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    MachineLayout machine(root.path());
    const QString cnGame = machine.Games() + QStringLiteral("/cn");
    QVERIFY(machine.AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(machine.AddPart(cnGame, CnPart(1), kPartSize));
    QVERIFY(machine.AddPart(cnGame, CnPart(2), kPartSize));

    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/app")));
    ToolRun run(session_, root.path() + QStringLiteral("/app"));
    QVERIFY(run.Start(machine.AppData(), QStringLiteral("en_US.UTF-8")));
    const QString mainWindow = session_.WaitForWindow(kMainTitle, 30000);
    QVERIFY(!mainWindow.isEmpty());
    const QString hashing = QStringLiteral("[game info] Orvex_1_1_cn will process ") + CnPart(1);
    QVERIFY(QTest::qWaitFor([&] { return LogFile::Read(run.LogPath()).Contains(hashing); }, 60000));

    // Find Exit by its red icon, point at it, and check that the toolbar
    // button under the pointer lights up around that icon before clicking.
    QVERIFY(session_.Activate(mainWindow));
    const QImage before = session_.GrabWindow(mainWindow);
    QVERIFY(!before.isNull());
    const QRect icon = RedIconIn(before);
    QVERIFY2(icon.width() >= 8 && icon.height() >= 8, "no Exit icon found in the toolbar");
    QVERIFY(session_.MovePointer(mainWindow, icon.center()));
    const QRect around = icon.adjusted(-8, -8, 8, 8);
    QImage hovered;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     hovered = session_.GrabWindow(mainWindow);
                     return !hovered.isNull() && hovered.copy(around) != before.copy(around);
                 },
                 5000),
             "the pointer is not over a toolbar button");
    KeepScreenshot(hovered, QStringLiteral("exit-hover"));
    QVERIFY(session_.Click());

    bool boxSeen = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            boxSeen = boxSeen || !session_.WindowId(kEnglishBoxTitle).isEmpty();
            return !run.Running();
        },
        30000);
    QVERIFY2(ended, "Exit did not end the tool");
    QVERIFY(!boxSeen);
    QCOMPARE(run.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.Process().exitCode(), 0);

    const LogFile log = LogFile::Read(run.LogPath());
    const QStringList messages = log.Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last(), Info(QStringLiteral("********************* Log End *********************")));
    QVERIFY(!log.Contains(QStringLiteral("md5 not match")));
    QVERIFY(!log.Contains(QStringLiteral(" will process ") + CnPart(2)));
    QCOMPARE(QFileInfo(cnGame + QLatin1Char('/') + CnPart(1)).size(), kPartSize);
    QCOMPARE(QFileInfo(cnGame + QLatin1Char('/') + CnPart(2)).size(), kPartSize);
}

// A launcher under Wine on Linux: no APPDATA, the store in the prefix's
// roaming folder, a Windows install path in another letter case. The path is
// followed through the prefix's drive link: the part there is measured (one
// byte short, so it is kept without a full hash, which the English run has
// already proven), the missing parts are reported missing.
void TestE2eRepair::followsWindowsPathThroughWinePrefix()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString prefix = root.path() + QStringLiteral("/wine prefix");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:")));
    const QString user = QStringLiteral("orvexuser");
    MachineLayout machine(root.path(),
                          prefix + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/AppData/Roaming"));
    const QString stored = QStringLiteral("c:\\games\\Orvex 游戏");
    QVERIFY(machine.AddLauncherValue(kCnEdition, "zund_cn", stored));
    QVERIFY(machine.AddPart(prefix + QStringLiteral("/drive_c/Games/Orvex 游戏"), CnPart(1), kPartSize - 1));
    const QString game = prefix + QStringLiteral("/dosdevices/c:/Games/Orvex 游戏");
    const DirectoryState launcherData = DirectoryState::Capture(machine.AppData());

    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/app")));
    ToolRun run(session_, root.path() + QStringLiteral("/app"));
    QVERIFY(run.StartInWinePrefix(prefix, user, QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, kRunTimeoutMs);
    if (QTest::currentTestFailed())
        return;

    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    QVERIFY(messages.contains(Info(stored + QStringLiteral(" -> ") + game)));
    QVERIFY(messages.contains(
        Info(game + QLatin1Char('/') + CnPart(1) + QStringLiteral(" size not match, 5384437759 != 5384437760"))));
    for (int n = 2; n <= 10; ++n)
        QVERIFY(messages.contains(Warning(game + QLatin1Char('/') + CnPart(n) + QStringLiteral(" not exist "))));
    QCOMPARE(FilesIn(game), QStringList{CnPart(1)});
    const DirectoryState after = DirectoryState::Capture(machine.AppData());
    QVERIFY2(after == launcherData, qPrintable(after.Describe()));
}

void TestE2eRepair::unwritableLogFolder_data()
{
    QTest::addColumn<QString>("blocked"); // "file named log", "read-only folder" or "every folder"
    QTest::addColumn<QString>("cause");   // the system's words for the folder beside the executable

    QTest::newRow("a file named log beside the executable")
        << QStringLiteral("file named log") << QStringLiteral("Not a directory");
    QTest::newRow("the executable's folder read-only")
        << QStringLiteral("read-only folder") << QStringLiteral("Permission denied");
    QTest::newRow("no folder can be written") << QStringLiteral("every folder") << QStringLiteral("Not a directory");
}

// A folder beside the executable that cannot be written: the whole run is
// logged in the user's own folder ($XDG_STATE_HOME/dunmarrow/log), which
// starts with the cause, and the console names it; with no folder writable the
// run goes on unlogged and the console says why. Either way no error dialog,
// a full run and exit code 0.
void TestE2eRepair::unwritableLogFolder()
{
    QFETCH(QString, blocked);
    QFETCH(QString, cause);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString appData = root.path() + QStringLiteral("/Roaming");
    const QString app = root.path() + QStringLiteral("/app");
    const QString state = root.path() + QStringLiteral("/state");
    QVERIFY(QDir().mkpath(appData));
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QDir().mkpath(state));
    ToolRun run(session_, app);
    QVERIFY(run.Install());
    run.SetVariable(QStringLiteral("XDG_STATE_HOME"), state);
    if (blocked == QLatin1String("read-only folder")) {
        // Root writes whatever the permissions say: the tool then runs as nobody.
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(storetest::OpenUpTo(appData, root.path()));
        QVERIFY(QFile::setPermissions(state, QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(app, readOnly));
        if (storetest::IsRoot())
            run.RunAsNobody();
    } else {
        QFile blocker(app + QStringLiteral("/log"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    if (blocked == QLatin1String("every folder")) {
        QFile blocker(state + QStringLiteral("/dunmarrow"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    QVERIFY(run.Start(appData, QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, 60000);
    if (QTest::currentTestFailed())
        return;

    const QString output = run.Console();
    const int start = output.indexOf(QStringLiteral("[kelvoy] kelvoy_app start:"));
    const int quit = output.indexOf(QStringLiteral("[kelvoy] kelvoy_app about to quit!"));
    QVERIFY2(start >= 0 && quit > start, qPrintable(output));
    const QString besideExe = app + QStringLiteral("/log cannot be written (") + cause + QLatin1Char(')');
    const QString userLog = state + QStringLiteral("/dunmarrow/log/kelvoy.log");
    QVERIFY(!QFileInfo::exists(run.LogPath()));
    if (blocked == QLatin1String("every folder")) {
        QVERIFY2(output.contains(QStringLiteral("[kelvoy] This run is not logged: ") + besideExe +
                                 QStringLiteral("; ") + state +
                                 QStringLiteral("/dunmarrow/log cannot be written (Not a directory)")),
                 qPrintable(output));
        QCOMPARE(QFileInfo(state + QStringLiteral("/dunmarrow")).size(), 0);
        QCOMPARE(QFileInfo(app + QStringLiteral("/log")).size(), 0);
        return;
    }
    QVERIFY2(output.contains(QStringLiteral("[kelvoy] Log: ") + userLog + QStringLiteral("; ") + besideExe),
             qPrintable(output));
    const LogFile log = LogFile::Read(userLog);
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    QStringList expected{Info(QStringLiteral("********************* Log Begin *********************")),
                         Warning(besideExe + QStringLiteral("; this run logs here")),
                         Info(QStringLiteral(" use en language")), Info(QStringLiteral("[repair res issues] to start")),
                         NoSystemBusLine()};
    for (const QString &edition : {kCnEdition, kCn12Edition, kStandaloneEdition, kGlobalEdition})
        expected << Warning(appData + QLatin1Char('/') + edition + QStringLiteral("/data not exist"));
    expected << Info(QStringLiteral("[summary] No game was found: no launcher data named an existing game folder. "
                                    "The tool looked in ") +
                     appData)
             << Info(QStringLiteral("[repair res issues] finished"))
             << Info(QStringLiteral("********************* Log End *********************"));
    QStringList messages = WithoutFreeSpace(log.Messages());
    QVERIFY(TakeSleepBlockLines(messages) >= 1);
    TakeSleepBlockLines(expected);
    QCOMPARE(messages, expected);
}

void TestE2eRepair::ownFilesInPlace_data()
{
    QTest::addColumn<QString>("name"); // the tool's own file in its log folder
    QTest::addColumn<QString>("kind"); // what stands under that name: "link", "dangling link" or "fifo"

    QTest::newRow("kelvoy.log a link to a file of yours") << QStringLiteral("kelvoy.log") << QStringLiteral("link");
    QTest::newRow("kelvoy.log a dangling link") << QStringLiteral("kelvoy.log") << QStringLiteral("dangling link");
    QTest::newRow("kelvoy.log a FIFO") << QStringLiteral("kelvoy.log") << QStringLiteral("fifo");
    QTest::newRow("parts.tsv a link to a file with the record's header")
        << QStringLiteral("parts.tsv") << QStringLiteral("link");
    QTest::newRow("parts.tsv a dangling link") << QStringLiteral("parts.tsv") << QStringLiteral("dangling link");
    QTest::newRow("parts.tsv a FIFO") << QStringLiteral("parts.tsv") << QStringLiteral("fifo");
}

// A link or a FIFO in the place of the tool's log or record of parts: the run
// is whole (its box, exit code 0), nothing is written where a link points nor
// made where a dangling one does, what stands there is left as it is, and the
// log (the user's own folder's, for kelvoy.log) says why.
void TestE2eRepair::ownFilesInPlace()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    MachineLayout machine(root.path());
    const QString cnGame = machine.Games() + QStringLiteral("/cn");
    QVERIFY(machine.AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(machine.AddPart(cnGame, CnPart(2), kPartSize - 1)); // decided, and so recorded, without a hash
    const QString app = root.path() + QStringLiteral("/app");
    const QString state = root.path() + QStringLiteral("/state");
    QVERIFY(QDir().mkpath(app + QStringLiteral("/log")));
    QVERIFY(QDir().mkpath(state));
    ToolRun run(session_, app);
    QVERIFY(run.Install());
    run.SetVariable(QStringLiteral("XDG_STATE_HOME"), state);

    const QString place = app + QStringLiteral("/log/") + name;
    const QString yours = root.path() + QStringLiteral("/yours.txt");
    const QString nothing = root.path() + QStringLiteral("/nothing");
    const QByteArray before("# dunmarrow part record 1\nyours, kept as it was\n");
    {
        QFile file(yours);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), qint64(before.size()));
    }
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(yours, place));
    else if (kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(nothing, place));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);

    QVERIFY(run.Start(machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, 60000);
    if (QTest::currentTestFailed())
        return;

    QFile file(yours);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QVERIFY(!QFileInfo::exists(nothing));
    if (kind == QLatin1String("fifo")) {
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(place).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    } else {
        QVERIFY(QFileInfo(place).isSymLink());
    }
    const QString logPath =
        name == QLatin1String("kelvoy.log") ? state + QStringLiteral("/dunmarrow/log/kelvoy.log") : run.LogPath();
    const LogFile log = LogFile::Read(logPath);
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    const QStringList why = log.Messages().filter(QStringLiteral("warning|")).filter(name);
    QVERIFY2(!why.isEmpty(), qPrintable(log.Messages().join(QLatin1Char('\n'))));
    QVERIFY(log.Messages().contains(Info(QStringLiteral("[repair res issues] finished"))));
}

QTEST_MAIN(TestE2eRepair)
#include "test_e2e_repair.moc"

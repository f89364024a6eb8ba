// The built kelvoy_ui on a real X server (Xvfb with openbox): it repairs a
// prepared machine as a user meets it, in English and in Chinese, tells what
// to do with a part the system would not remove, and Exit ends a run that is
// still hashing. Faults of the machine (a game folder on a mount that may
// miss writes, a removal left half done, memory or threads refused, a system
// bus that never answers, a damaged record of parts) leave every part that
// was not proven corrupt, and the run ends as any run does.
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "directory_state.h"
#include "e2e_machine.h"
#include "log_file.h"
#include "silent_socket.h"
#include "machine_layout.h"
#include "store_test_support.h"
#include "tool_run.h"
#include "x_session.h"

using namespace e2e;

namespace {

// A hashing run needs up to a minute per exact-size part on a loaded machine.
constexpr int kRunTimeoutMs = 240000;

// The catalogue's digests of the CN edition's parts 001 and 002.
const QString kCnPart1Md5 = QStringLiteral("A5ED96B4DC2AD834F9D1A8D8906E7DAD");
const QString kCnPart2Md5 = QStringLiteral("4E3ADFB4153D77A333DA4D1526F7A9AA");
// The MD5 of a stand-in for an intact part: kPartSize bytes, 0x01 and then
// zeros, as AddStandIn makes it (python3: hashlib.md5(b"\x01" + bytes(kPartSize - 1))).
const QString kStandInMd5 = QStringLiteral("7ca587d5706e89faa54e326ff23892b6");

// A throw-away machine whose CN launcher names "games/cn" as its game's
// folder, with the tool's own folder "app" beside it.
struct CnMachine {
    QTemporaryDir root;
    MachineLayout machine{root.path()};
    const QString game = machine.Games() + QStringLiteral("/cn");
    const QString app = root.path() + QStringLiteral("/app");

    // The launcher's store written and the tool's folder made.
    bool Prepare() { return root.isValid() && machine.AddLauncher(kCnEdition, "zund_cn", game) && QDir().mkpath(app); }
};

// A part of the catalogue's size with the stand-in's bytes (0x01, then
// zeros; sparse, as AddPart makes them): the intact part to a tool that
// preloads the stand-in's library (UseStandInFor).
bool AddStandIn(MachineLayout &machine, const QString &folder, const QString &name)
{
    if (!machine.AddPart(folder, name, kPartSize))
        return false;
    QFile part(folder + QLatin1Char('/') + name);
    return part.open(QIODevice::ReadWrite) && part.write("\x01", 1) == 1;
}

// The run's tool given these libraries to preload, in this order.
void Preload(ToolRun &run, const QStringList &libraries)
{
    run.SetVariable(QStringLiteral("LD_PRELOAD"), libraries.join(QLatin1Char(' ')));
}

// The variables of the stand-in's library: the stand-in's digest is given
// out as digest, one of the catalogue's.
void UseStandInFor(ToolRun &run, const QString &digest)
{
    run.SetVariable(QStringLiteral("KELVOY_E2E_STAND_IN_MD5"), kStandInMd5);
    run.SetVariable(QStringLiteral("KELVOY_E2E_STAND_IN_FOR"), digest);
}

// The first byte of the file at path, or -1.
int FirstByte(const QString &path)
{
    QFile file(path);
    char byte = 0;
    if (!file.open(QIODevice::ReadOnly) || file.read(&byte, 1) != 1)
        return -1;
    return static_cast<unsigned char>(byte);
}

// The first of expected's lines not found in messages after the one before
// it; empty when all are there in that order.
QString FirstMissingInOrder(const QStringList &messages, const QStringList &expected)
{
    int from = 0;
    for (const QString &line : expected) {
        const int at = messages.indexOf(line, from);
        if (at < 0)
            return line;
        from = at + 1;
    }
    return QString();
}

// The names in folder that start with a dot: parts moved aside.
QStringList HiddenIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The statfs type of the folder at path, or 0.
long FileSystemOf(const QString &path)
{
    struct statfs fs {};
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}

constexpr long kOverlayMagic = 0x794c7630;
constexpr long kFuseMagic = 0x65735546;

// Mounts at target a file system that keeps its files in backing: "overlay"
// (backing its upper layer, over an empty lower layer, work beside both in
// scratch) or "fuse" (bindfs of backing). The reason when it cannot.
QString MountOver(const QString &fileSystem, const QString &backing, const QString &scratch, const QString &target)
{
    if (fileSystem == QLatin1String("overlay")) {
        const QString lower = scratch + QStringLiteral("/lower");
        const QString work = scratch + QStringLiteral("/work");
        if (!QDir().mkpath(lower) || !QDir().mkpath(work))
            return QStringLiteral("no folders for the layers");
        const QByteArray options =
            QFile::encodeName(QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3").arg(lower, backing, work));
        if (::mount("overlay", QFile::encodeName(target).constData(), "overlay", 0, options.constData()) != 0)
            return QStringLiteral("mount -t overlay: ") + QString::fromLocal8Bit(std::strerror(errno));
        return FileSystemOf(target) == kOverlayMagic ? QString() : QStringLiteral("no overlay at the mount point");
    }
    QProcess bindfs;
    bindfs.setProcessChannelMode(QProcess::MergedChannels);
    bindfs.start(QStringLiteral("bindfs"), {backing, target});
    if (!bindfs.waitForFinished(30000) || bindfs.exitStatus() != QProcess::NormalExit || bindfs.exitCode() != 0)
        return QStringLiteral("bindfs: ") + bindfs.errorString() + QLatin1Char(' ') +
               QString::fromLocal8Bit(bindfs.readAll());
    return FileSystemOf(target) == kFuseMagic ? QString() : QStringLiteral("no FUSE mount at the mount point");
}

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
    void removalWhereWritesMayPassUnseen_data();
    void removalWhereWritesMayPassUnseen();
    void leftoverOfInterruptedRemoval_data();
    void leftoverOfInterruptedRemoval();
    void hashingThreadsWithoutMemoryKeepParts();
    void refusedThread_data();
    void refusedThread();
    void silentSystemBus();
    void recordAsFound_data();
    void recordAsFound();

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

    CnMachine cn;
    QVERIFY(cn.Prepare());
    const QString globalGame = cn.machine.Games() + QStringLiteral("/global");
    QVERIFY(cn.machine.AddEmptyDataDir(kCn12Edition));
    QVERIFY(cn.machine.AddLauncher(kGlobalEdition, "zund_global", globalGame));
    if (corruptPart)
        QVERIFY(cn.machine.AddPart(cn.game, CnPart(1), kPartSize));        // exact size, zeros: corrupt
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize - 1));        // one byte short
    QVERIFY(cn.machine.AddPart(globalGame, GlobalPart(1), kPartSize + 1)); // one byte long
    const DirectoryState launcherData = DirectoryState::Capture(cn.machine.AppData());

    ToolRun run(session_, cn.app);
    QVERIFY(run.Start(cn.machine.AppData(), lang));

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

    const QString appData = cn.machine.AppData();
    QStringList expected =
        FullRunLog(languageLine, [&cn](const QString &edition) { return cn.machine.DataDir(edition); }, cn.game,
                   globalGame, corruptPart, {NoSystemBusLine()}, {});

    const LogFile log = LogFile::Read(run.LogPath());
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    QCOMPARE(log.EmptyLineCount(), 6);
    QStringList messages = WithoutFreeSpace(log.Messages());
    QVERIFY(TakeSleepBlockLines(messages) >= 1);
    TakeSleepBlockLines(expected);
    QCOMPARE(messages, expected);

    QCOMPARE(FilesIn(cn.game), QStringList{CnPart(2)});
    QCOMPARE(QFileInfo(cn.game + QLatin1Char('/') + CnPart(2)).size(), kPartSize - 1);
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
    CnMachine cn;
    QVERIFY(cn.Prepare());
    const QString part = cn.game + QLatin1Char('/') + CnPart(1);
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(1), kPartSize)); // exact size, zeros: corrupt

    ToolRun run(session_, cn.app);
    run.SetVariable(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELVOY_REFUSE_REMOVAL_LIB));
    run.SetVariable(QStringLiteral("KELVOY_E2E_REFUSE_NAME"), CnPart(1));
    QVERIFY(run.Start(cn.machine.AppData(), lang));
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
             Info(QStringLiteral("[summary] the drive of ") + cn.game + QStringLiteral(": 48.5 GB to download again")));
}

// Exit on the toolbar while a part is being hashed: the tool ends at once with
// code 0 and its end banner, shows no completion box and leaves the part.
void TestE2eRepair::exitWhileHashingEndsRunAtOnce()
{
    CnMachine cn;
    QVERIFY(cn.Prepare());
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(1), kPartSize));
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize));

    ToolRun run(session_, cn.app);
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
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
    QCOMPARE(QFileInfo(cn.game + QLatin1Char('/') + CnPart(1)).size(), kPartSize);
    QCOMPARE(QFileInfo(cn.game + QLatin1Char('/') + CnPart(2)).size(), kPartSize);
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

    CnMachine cn;
    QVERIFY(cn.Prepare());
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize - 1)); // decided, and so recorded, without a hash
    const QString state = cn.root.path() + QStringLiteral("/state");
    QVERIFY(QDir().mkpath(cn.app + QStringLiteral("/log")));
    QVERIFY(QDir().mkpath(state));
    ToolRun run(session_, cn.app);
    QVERIFY(run.Install());
    run.SetVariable(QStringLiteral("XDG_STATE_HOME"), state);

    const QString place = cn.app + QStringLiteral("/log/") + name;
    const QString yours = cn.root.path() + QStringLiteral("/yours.txt");
    const QString nothing = cn.root.path() + QStringLiteral("/nothing");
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

    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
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

void TestE2eRepair::removalWhereWritesMayPassUnseen_data()
{
    QTest::addColumn<QString>("fileSystem"); // "overlay" or "fuse", as the tool's log names it
    QTest::addColumn<bool>("rewritten");     // the corrupt part made intact past the mount once moved aside

    QTest::newRow("overlay: corrupt part read again and removed, intact part kept")
        << QStringLiteral("overlay") << false;
    QTest::newRow("overlay: part made intact in the upper layer during its removal: kept")
        << QStringLiteral("overlay") << true;
    QTest::newRow("FUSE: corrupt part read again and removed, intact part kept") << QStringLiteral("fuse") << false;
    QTest::newRow("FUSE: part made intact in the backing folder during its removal: kept")
        << QStringLiteral("fuse") << true;
}

// The game folder on a mount whose watchers miss what is written to the
// files it keeps elsewhere (an overlay's upper layer, a FUSE daemon's
// backing folder): a part proven corrupt is read a second time once moved
// aside, and removed only when that read proves it corrupt again. The part
// rewritten behind the mount in the meantime, its times set back, so that
// it is the intact part now, stays under its name; an intact part is never
// touched.
void TestE2eRepair::removalWhereWritesMayPassUnseen()
{
    QFETCH(QString, fileSystem);
    QFETCH(bool, rewritten);

    CnMachine cn;
    QVERIFY(cn.Prepare());
    const QString backing = cn.root.path() + QStringLiteral("/backing");
    QVERIFY(cn.machine.AddPart(backing, CnPart(1), kPartSize)); // exact size, zeros: corrupt
    if (!rewritten)
        QVERIFY(AddStandIn(cn.machine, backing, CnPart(2)));
    const QString why = MountOver(fileSystem, backing, cn.root.path(), cn.game);
    const auto unmount = qScopeGuard([&cn] {
        const QByteArray target = QFile::encodeName(cn.game);
        if (::umount2(target.constData(), 0) != 0)
            ::umount2(target.constData(), MNT_DETACH);
    });
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("this machine cannot mount the game folder: ") + why));

    ToolRun run(session_, cn.app);
    if (rewritten) {
        Preload(run, {QStringLiteral(KELVOY_STAND_IN_DIGEST_LIB), QStringLiteral(KELVOY_WRITE_PAST_MOUNT_LIB)});
        UseStandInFor(run, kCnPart1Md5);
        run.SetVariable(QStringLiteral("KELVOY_E2E_BACKING_DIR"), backing);
        run.SetVariable(QStringLiteral("KELVOY_E2E_REWRITE_NAME"), CnPart(1));
    } else {
        Preload(run, {QStringLiteral(KELVOY_STAND_IN_DIGEST_LIB)});
        UseStandInFor(run, kCnPart2Md5);
    }
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, kRunTimeoutMs);
    if (QTest::currentTestFailed())
        return;

    const QString part1 = cn.game + QLatin1Char('/') + CnPart(1);
    const QString part2 = cn.game + QLatin1Char('/') + CnPart(2);
    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    QStringList expected{Warning(part1 + QStringLiteral(" md5 not match, remove this file")),
                         Warning(part1 + QStringLiteral(" is on ") + fileSystem +
                                 QStringLiteral(", where a write can pass unseen; reading it once more before it "
                                                "is removed"))};
    if (rewritten) {
        // The second read finds the intact part's bytes.
        expected << Warning(part1 + QStringLiteral(" md5 matched"))
                 << Warning(part1 + QStringLiteral(" not removed: it was not proven corrupt once more on ") +
                            fileSystem + QStringLiteral(", where a write can pass unseen"));
    } else {
        expected << Info(QStringLiteral("File: ") + part1 + QStringLiteral(" deleted successfully"))
                 << Warning(part2 + QStringLiteral(" md5 matched"));
    }
    expected << Info(QStringLiteral("[repair res issues] finished"));
    const QString missing = FirstMissingInOrder(messages, expected);
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral("\n--- not in this order in:\n") + messages.join(QLatin1Char('\n'))));
    QVERIFY2(HiddenIn(backing).isEmpty(), qPrintable(HiddenIn(backing).join(QLatin1Char(' '))));
    if (rewritten) {
        QVERIFY(messages.filter(QStringLiteral(" deleted successfully")).isEmpty());
        QCOMPARE(FilesIn(backing), QStringList{CnPart(1)});
        QCOMPARE(QFileInfo(part1).size(), kPartSize);
        QCOMPARE(FirstByte(part1), 0x01);
    } else {
        QCOMPARE(FilesIn(backing), QStringList{CnPart(2)});
        QCOMPARE(QFileInfo(part2).size(), kPartSize);
        QCOMPARE(FirstByte(part2), 0x01);
    }
}

void TestE2eRepair::leftoverOfInterruptedRemoval_data()
{
    QTest::addColumn<QString>("underName");  // the file under the part's name: "corrupt", "shorter" or "intact"
    QTest::addColumn<QStringList>("lines");  // the log's, in order, <leftover> and <part> for their paths
    QTest::addColumn<bool>("copyUnderName"); // the intact leftover ends under the part's name
    QTest::addColumn<bool>("copyAside");     // ... or still under its private name

    const QString checking =
        QStringLiteral("warning|<leftover> was left by an interrupted removal of <part>; checking it");
    const QString matched = QStringLiteral("warning|<leftover> md5 matched");
    const QString held =
        QStringLiteral("warning|<leftover> not put back yet: <part> exists; kept until that file is checked");
    QTest::newRow("a corrupt part under its name: removed, the leftover put back")
        << QStringLiteral("corrupt")
        << QStringList{checking,
                       matched,
                       held,
                       QStringLiteral("warning|<part> md5 not match, remove this file"),
                       QStringLiteral("info|File: <part> deleted successfully"),
                       QStringLiteral("warning|<leftover> put back as <part>")}
        << true << false;
    QTest::newRow("a shorter file under its name: the leftover kept under its private name")
        << QStringLiteral("shorter")
        << QStringList{checking, matched, held, QStringLiteral("info|<part> size not match, 5384437759 != 5384437760"),
                       QStringLiteral(
                           "warning|<leftover> is intact and kept under this name: <part> holds another file that "
                           "was not proven intact or corrupt")}
        << false << true;
    QTest::newRow("an intact part under its name: the leftover removed as its duplicate")
        << QStringLiteral("intact")
        << QStringList{checking,
                       matched,
                       held,
                       QStringLiteral("warning|<part> md5 matched"),
                       QStringLiteral("warning|<leftover> is a second intact copy of <part>; removing it"),
                       QStringLiteral("info|File: <leftover> deleted successfully")}
        << false << false;
}

// An intact part left under its private name by a removal that was killed
// half way, beside another file under the part's name: no intact copy is
// lost. It goes back under the name once the corrupt file there is removed,
// stays under its private name while that file proves nothing, and goes as
// the duplicate of an intact file there.
void TestE2eRepair::leftoverOfInterruptedRemoval()
{
    QFETCH(QString, underName);
    QFETCH(QStringList, lines);
    QFETCH(bool, copyUnderName);
    QFETCH(bool, copyAside);

    CnMachine cn;
    QVERIFY(cn.Prepare());
    const QString asideName = QLatin1Char('.') + CnPart(1) + QStringLiteral(".kelvoy-0123456789abcdef");
    const QString aside = cn.game + QLatin1Char('/') + asideName;
    const QString part = cn.game + QLatin1Char('/') + CnPart(1);
    QVERIFY(AddStandIn(cn.machine, cn.game, asideName));
    if (underName == QLatin1String("intact"))
        QVERIFY(AddStandIn(cn.machine, cn.game, CnPart(1)));
    else
        QVERIFY(
            cn.machine.AddPart(cn.game, CnPart(1), underName == QLatin1String("shorter") ? kPartSize - 1 : kPartSize));

    ToolRun run(session_, cn.app);
    Preload(run, {QStringLiteral(KELVOY_STAND_IN_DIGEST_LIB)});
    UseStandInFor(run, kCnPart1Md5);
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, kRunTimeoutMs);
    if (QTest::currentTestFailed())
        return;

    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    QStringList expected;
    for (const QString &line : lines)
        expected << QString(line).replace(QStringLiteral("<leftover>"), aside).replace(QStringLiteral("<part>"), part);
    expected << Info(QStringLiteral("[repair res issues] finished"));
    const QString missing = FirstMissingInOrder(messages, expected);
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing + QStringLiteral("\n--- not in this order in:\n") + messages.join(QLatin1Char('\n'))));
    QCOMPARE(HiddenIn(cn.game), copyAside ? QStringList{asideName} : QStringList());
    if (copyAside)
        QCOMPARE(FirstByte(aside), 0x01);
    QCOMPARE(FilesIn(cn.game), QStringList{CnPart(1)});
    if (copyUnderName || underName == QLatin1String("intact"))
        QCOMPARE(FirstByte(part), 0x01);
    QCOMPARE(QFileInfo(part).size(), underName == QLatin1String("shorter") ? kPartSize - 1 : kPartSize);
}

// Hashing threads whose buffers cannot be had (every large allocation off
// the main thread refused, as at the process's memory limit): each part
// they held is kept with the reason, the run goes on to its end, its box
// and exit code 0.
void TestE2eRepair::hashingThreadsWithoutMemoryKeepParts()
{
    CnMachine cn;
    QVERIFY(cn.Prepare());
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(1), kPartSize));
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize));

    ToolRun run(session_, cn.app);
    Preload(run, {QStringLiteral(KELVOY_FAIL_LARGE_NEW_LIB)});
    // A read block of a part hashed together; smaller than any buffer of a
    // hashing thread.
    run.SetVariable(QStringLiteral("KELVOY_E2E_FAIL_NEW_FROM"), QString::number(256 * 1024));
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, kRunTimeoutMs);
    if (QTest::currentTestFailed())
        return;

    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    for (int n : {1, 2}) {
        const QString line = Warning(cn.game + QLatin1Char('/') + CnPart(n) +
                                     QStringLiteral(" read failed: its hashing thread failed: out of memory"));
        QVERIFY2(messages.contains(line),
                 qPrintable(line + QStringLiteral("\n--- not in:\n") + messages.join(QLatin1Char('\n'))));
        QCOMPARE(QFileInfo(cn.game + QLatin1Char('/') + CnPart(n)).size(), kPartSize);
    }
    QVERIFY(messages.filter(QStringLiteral("remove this file")).isEmpty());
    QVERIFY(messages.contains(Info(QStringLiteral("[repair res issues] finished"))));
    QCOMPARE(messages.last(), Info(QStringLiteral("********************* Log End *********************")));
}

void TestE2eRepair::refusedThread_data()
{
    QTest::addColumn<QString>("variable"); // the preloaded library's: which thread it refuses
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line"); // the log's message saying so
    QTest::addColumn<int>("at");       // its place among the messages, -1 anywhere
    QTest::addColumn<bool>("checked"); // the check itself ran to its end

    QTest::newRow("the worker's thread")
        << QStringLiteral("KELVOY_E2E_REFUSE_QTHREAD") << QStringLiteral("kelvoy::GameResWorker")
        << QStringLiteral("error|[repair res issues] not started: the system refused a thread for the worker") << -1
        << false;
    QTest::newRow("the log's own thread")
        << QStringLiteral("KELVOY_E2E_REFUSE_THREAD_OF") << QStringLiteral("libspdlog")
        << Warning(QStringLiteral("the log's own thread could not start (Resource temporarily unavailable): this run "
                                  "writes its log without it"))
        << 1 << true;
}

// A thread the system refuses (EAGAIN, as at the process's thread limit):
// the worker's, so that no check runs, or the log's own, so that the log is
// written without it. Either way the log says so, and the run ends as any
// run does: its box, exit code 0, the log's last line.
void TestE2eRepair::refusedThread()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, line);
    QFETCH(int, at);
    QFETCH(bool, checked);

    CnMachine cn;
    QVERIFY(cn.Prepare());
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize - 1));

    ToolRun run(session_, cn.app);
    Preload(run, {QStringLiteral(KELVOY_REFUSE_THREAD_LIB)});
    run.SetVariable(variable, value);
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, 60000);
    if (QTest::currentTestFailed())
        return;

    const LogFile log = LogFile::Read(run.LogPath());
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    const QStringList messages = log.Messages();
    const int found = messages.indexOf(line);
    QVERIFY2(found >= 0 && (at < 0 || found == at),
             qPrintable(line + QStringLiteral("\n--- not in its place in:\n") + messages.join(QLatin1Char('\n'))));
    QCOMPARE(messages.contains(Info(QStringLiteral("[repair res issues] finished"))), checked);
    QCOMPARE(messages.contains(Info(cn.game + QLatin1Char('/') + CnPart(2) +
                                    QStringLiteral(" size not match, 5384437759 != 5384437760"))),
             checked);
    QCOMPARE(messages.last(), Info(QStringLiteral("********************* Log End *********************")));
    QCOMPARE(QFileInfo(cn.game + QLatin1Char('/') + CnPart(2)).size(), kPartSize - 1);
}

// A system bus that accepts the connection and never says a word: the
// window shows, the check runs to its box, and closing the window ends the
// tool at once with code 0, its bus thread still waiting.
void TestE2eRepair::silentSystemBus()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString bus = root.path() + QStringLiteral("/bus");
    const int silent = ListenSilently(bus);
    QVERIFY(silent >= 0);
    const auto closeBus = qScopeGuard([silent] { ::close(silent); });
    MachineLayout machine(root.path());
    const QString cnGame = machine.Games() + QStringLiteral("/cn");
    QVERIFY(machine.AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(machine.AddPart(cnGame, CnPart(2), kPartSize - 1));

    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/app")));
    ToolRun run(session_, root.path() + QStringLiteral("/app"));
    run.SetVariable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
    QVERIFY(run.Start(machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, 60000);
    if (QTest::currentTestFailed())
        return;

    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    QVERIFY(messages.contains(Info(QStringLiteral("[repair res issues] finished"))));
    QVERIFY2(!messages.filter(QStringLiteral("the system bus has not answered in ")).isEmpty(),
             qPrintable(messages.join(QLatin1Char('\n'))));
    QCOMPARE(messages.last(), Info(QStringLiteral("********************* Log End *********************")));
}

void TestE2eRepair::recordAsFound_data()
{
    QTest::addColumn<QByteArray>("head"); // the record's bytes up to its entries
    QTest::addColumn<qint64>("hole");     // then so many zero bytes (a hole) and a line end
    QTest::addColumn<QByteArray>("tail"); // then these
    QTest::addColumn<QByteArray>("kept"); // what the run keeps of it before its own entries
    QTest::addColumn<QString>("line");    // the log's line on it, after the record's path

    const QByteArray header("# dunmarrow part record 1\n");
    const QByteArray entries("2026-01-02T03:04:05Z\tOrvex_1_1_cn\ttamsbrook_1.0.0_V.zip.001\t5384437760\tcorrupt\t1\n"
                             "2026-01-02T03:04:06Z\tOrvex_1_1_cn\ttamsbrook_1.0.0_V.zip.002\t5384437760\tintact\t0\n");
    const QByteArray torn("2026-01-02T03:04:07Z\tOrvex_1_1_cn\ttamsbrook_1.0.0_V.zip.0");
    QTest::newRow("its last line torn") << header << qint64(-1) << entries + torn << header + entries + torn + '\n'
                                        << QStringLiteral(": its last line has no line end (a run ended while "
                                                          "writing it): skipped");
    // Far more than is ever read of it: only its end is.
    const qint64 hole = qint64(768) << 20;
    const qint64 size = header.size() + hole + 1 + entries.size();
    QTest::newRow("hundreds of MB") << header << hole << entries << header + entries
                                    << QStringLiteral(" is %1 bytes, more than the record grows to: its newest 2 "
                                                      "entries kept")
                                           .arg(size);
}

// The record of parts as a crash or a long life leaves it: a last line
// without its line end, or hundreds of MB. The run takes no longer for it;
// the torn line gets its line end before the run's first entry, and every
// whole entry is kept.
void TestE2eRepair::recordAsFound()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, hole);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, kept);
    QFETCH(QString, line);

    CnMachine cn;
    QVERIFY(cn.Prepare());
    QVERIFY(cn.machine.AddPart(cn.game, CnPart(2), kPartSize - 1));
    QVERIFY(QDir().mkpath(cn.app + QStringLiteral("/log")));
    const QString record = cn.app + QStringLiteral("/log/parts.tsv");
    {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(head), qint64(head.size()));
        if (hole >= 0) {
            QVERIFY(file.resize(head.size() + hole)); // a hole: no disk taken
            QVERIFY(file.seek(head.size() + hole));
            QCOMPARE(file.write("\n", 1), qint64(1));
        }
        QCOMPARE(file.write(tail), qint64(tail.size()));
    }

    ToolRun run(session_, cn.app);
    QVERIFY(run.Start(cn.machine.AppData(), QStringLiteral("en_US.UTF-8")));
    CompleteEnglishRun(run, 60000);
    if (QTest::currentTestFailed())
        return;

    const QStringList messages = LogFile::Read(run.LogPath()).Messages();
    QVERIFY2(messages.contains(Info(record + line)), qPrintable(messages.join(QLatin1Char('\n'))));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY2(after.startsWith(kept), after.left(kept.size() + 200).constData());
    const QList<QByteArray> added = after.mid(kept.size()).split('\n');
    QCOMPARE(added.size(), 11); // one entry per part of the edition, and the last line end
    QVERIFY(added.last().isEmpty());
    for (int n = 1; n <= 10; ++n) {
        const QList<QByteArray> fields = added.at(n - 1).split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(1), QByteArray("Orvex_1_1_cn"));
        QCOMPARE(fields.at(2), CnPart(n).toUtf8());
    }
}

QTEST_MAIN(TestE2eRepair)
#include "test_e2e_repair.moc"

// The Windows build of kelvoy_ui under Wine on a real X server (Xvfb with
// openbox), in a throw-away Wine prefix: the machine sits in that prefix's
// AppData\Roaming with stores written by the Windows fixture writer
// (win_store_writer.exe) and Windows install paths with Chinese characters
// and spaces; the executable lives in a folder with Chinese characters too.
//
// Environment (set by the Windows build's CTest):
//   KELVOY_WIN_UI_EXE        the built kelvoy_ui.exe
//   KELVOY_WIN_STORE_WRITER  the built win_store_writer.exe
//   KELVOY_E2E_ARTIFACTS     optional: a folder for screenshots
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "directory_state.h"
#include "e2e_machine.h"
#include "log_file.h"
#include "x_session.h"

using namespace e2e;

namespace {

constexpr int kRunTimeoutMs = 300000;

// Folders below the prefix's drive C:, as Windows names them.
const QString kAppFolder = QStringLiteral("Dunmarrow 工具");
const QString kGamesFolder = QStringLiteral("Program Files\\奥维 游戏");

} // namespace

class TestE2eWine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void repairsPreparedMachine_data();
    void repairsPreparedMachine();
    void exitWhileHashingEndsRunAtOnce();

private:
    // The Unix path of a path below drive C: given as Windows names it.
    QString Unix(const QString &windowsBelowC) const
    {
        return prefix_.path() + QStringLiteral("/drive_c/") +
               QString(windowsBelowC).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    QString AppDataWin() const { return QStringLiteral("C:\\users\\") + user_ + QStringLiteral("\\AppData\\Roaming"); }
    QString AppDataUnix() const { return Unix(QStringLiteral("users/") + user_ + QStringLiteral("/AppData/Roaming")); }
    QString DataDirWin(const QString &edition) const
    {
        return AppDataWin() + QLatin1Char('/') + edition + QStringLiteral("/data");
    }
    QString GameWin(const QString &name) const
    {
        return QStringLiteral("C:\\") + kGamesFolder + QLatin1Char('\\') + name;
    }

    QProcessEnvironment WineEnvironment(const QString &locale) const;
    // Runs a Windows program to its end; its exit code, or -1.
    int RunWine(const QStringList &arguments, const QString &locale = QStringLiteral("C.UTF-8")) const;
    bool AddLauncher(const QString &edition, const QByteArray &key, const QString &installWin);
    bool AddPart(const QString &installWin, const QString &name, qint64 size);
    // Starts the copy of kelvoy_ui.exe in the application folder under the locale.
    bool StartTool(QProcess &tool, const QString &locale);
    QString LogPath() const { return Unix(kAppFolder + QStringLiteral("/log/kelvoy.log")); }

    XSession session_;
    QTemporaryDir prefix_;
    QString user_;
};

QProcessEnvironment TestE2eWine::WineEnvironment(const QString &locale) const
{
    QProcessEnvironment environment = session_.Environment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix_.path());
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    for (const char *name : {"LANG", "LC_MESSAGES", "LANGUAGE", "APPDATA"})
        environment.remove(QString::fromLatin1(name));
    // Wine takes the Windows user locale, and the charset of Unix file names,
    // from this one.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

int TestE2eWine::RunWine(const QStringList &arguments, const QString &locale) const
{
    QProcess process;
    process.setProcessEnvironment(WineEnvironment(locale));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("wine"), arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (process.exitCode() != 0)
        qWarning().noquote() << arguments.join(QLatin1Char(' ')) << ":" << process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool TestE2eWine::AddLauncher(const QString &edition, const QByteArray &key, const QString &installWin)
{
    const QString dataWin = AppDataWin() + QLatin1Char('\\') +
                            QString(edition).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("\\data");
    const QString installUnix = Unix(installWin.mid(3));
    if (!QDir().mkpath(Unix(dataWin.mid(3))) || !QDir().mkpath(installUnix))
        return false;
    QByteArray value = "{\"persistentInstallPath\":\"";
    value += installWin.toUtf8().replace("\\", "\\\\");
    value += "\"}";
    return RunWine({qEnvironmentVariable("KELVOY_WIN_STORE_WRITER"), QStringLiteral("write"), dataWin,
                    QStringLiteral("gamedata.dat"), QString::fromLatin1(key), QString::fromLatin1(value.toHex())}) == 0;
}

bool TestE2eWine::AddPart(const QString &installWin, const QString &name, qint64 size)
{
    QFile part(Unix(installWin.mid(3)) + QLatin1Char('/') + name);
    // resize() extends with a hole: a 5 GB part takes no disk.
    return part.open(QIODevice::WriteOnly) && part.resize(size);
}

bool TestE2eWine::StartTool(QProcess &tool, const QString &locale)
{
    const QString exe = Unix(kAppFolder + QStringLiteral("/kelvoy_ui.exe"));
    tool.setProcessEnvironment(WineEnvironment(locale));
    tool.setWorkingDirectory(Unix(kAppFolder));
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardOutputFile(prefix_.path() + QStringLiteral("/console-") + locale + QStringLiteral(".txt"));
    tool.start(QStringLiteral("wine"), {exe});
    return tool.waitForStarted(10000);
}

void TestE2eWine::initTestCase()
{
    const QString exe = qEnvironmentVariable("KELVOY_WIN_UI_EXE");
    QVERIFY2(QFileInfo(exe).isFile(), qPrintable(QStringLiteral("KELVOY_WIN_UI_EXE: ") + exe));
    QVERIFY2(QFileInfo(qEnvironmentVariable("KELVOY_WIN_STORE_WRITER")).isFile(), "KELVOY_WIN_STORE_WRITER");
    QVERIFY(prefix_.isValid());
    QString error;
    QVERIFY2(session_.Start(&error), qPrintable(error));

    QCOMPARE(RunWine({QStringLiteral("wineboot"), QStringLiteral("--init")}), 0);
    user_ = qEnvironmentVariable("USER", QStringLiteral("root"));
    if (!QFileInfo(AppDataUnix()).isDir()) {
        const QStringList users = QDir(Unix(QStringLiteral("users"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &u : users) {
            if (u != QStringLiteral("Public"))
                user_ = u;
        }
    }
    QVERIFY2(QFileInfo(AppDataUnix()).isDir(), qPrintable(AppDataUnix()));
    QVERIFY(QDir().mkpath(Unix(kAppFolder)));
    QVERIFY(QFile::copy(exe, Unix(kAppFolder + QStringLiteral("/kelvoy_ui.exe"))));
}

void TestE2eWine::cleanupTestCase()
{
    // This prefix's server only; other prefixes on the machine are left alone.
    QProcess server;
    server.setProcessEnvironment(WineEnvironment(QStringLiteral("C.UTF-8")));
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(30000);
    session_.Stop();
}

// Each case starts from a machine without launchers, parts or log.
void TestE2eWine::init()
{
    for (const QString &company : {QStringLiteral("Pellwick"), QStringLiteral("Larksett")})
        QDir(AppDataUnix() + QLatin1Char('/') + company).removeRecursively();
    QDir(Unix(kGamesFolder)).removeRecursively();
    QDir(Unix(kAppFolder + QStringLiteral("/log"))).removeRecursively();
}

void TestE2eWine::repairsPreparedMachine_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("languageLine");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<bool>("corruptPart"); // hashing 5 GB costs time; one run shows it

    QTest::newRow("English") << QStringLiteral("C.UTF-8") << QStringLiteral(" use en language") << kEnglishBoxTitle
                             << true;
    QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN.UTF-8") << QStringLiteral(" use zh simple language")
                                        << kChineseBoxTitle << false;
}

// A full run: both editions found, the corrupt exact-size part deleted, the
// wrong-size and missing parts left alone, every step in the log (CR LF) in
// order, the completion box titled in the system language, the launcher's
// stores byte-identical.
void TestE2eWine::repairsPreparedMachine()
{
    QFETCH(QString, locale);
    QFETCH(QString, languageLine);
    QFETCH(QString, boxTitle);
    QFETCH(bool, corruptPart);

    const QString cnGame = GameWin(QStringLiteral("cn 国服"));
    const QString globalGame = GameWin(QStringLiteral("global"));
    QVERIFY(AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(QDir().mkpath(AppDataUnix() + QLatin1Char('/') + kCn12Edition + QStringLiteral("/data")));
    QVERIFY(AddLauncher(kGlobalEdition, "zund_global", globalGame));
    if (corruptPart)
        QVERIFY(AddPart(cnGame, CnPart(1), kPartSize));         // exact size, zeros: corrupt
    QVERIFY(AddPart(cnGame, CnPart(2), kPartSize - 1));         // one byte short
    QVERIFY(AddPart(globalGame, GlobalPart(1), kPartSize + 1)); // one byte long
    const DirectoryState cnData = DirectoryState::Capture(AppDataUnix() + QStringLiteral("/Pellwick"));
    const DirectoryState globalData = DirectoryState::Capture(AppDataUnix() + QStringLiteral("/Larksett"));

    QProcess tool;
    QElapsedTimer startUp;
    startUp.start();
    QVERIFY(StartTool(tool, locale));
    const QString mainWindow = session_.WaitForWindow(kMainTitle, 60000);
    QVERIFY2(!mainWindow.isEmpty(), "the main window titled Dunmarrow did not appear");
    qInfo("start-up under Wine (wine started to window shown): %lld ms", static_cast<long long>(startUp.elapsed()));
    const QString box = session_.WaitForWindow(boxTitle, kRunTimeoutMs);
    QVERIFY2(!box.isEmpty(), qPrintable(QStringLiteral("no completion box titled ") + boxTitle));
    // The end of the run with the summary below the box's sentence: the
    // README's Windows picture (docs/screenshot-windows.png is this English
    // row's). A window can be on the screen before it has drawn its text, so
    // the box gets a second first, as scripts/screenshots.sh gives the Linux
    // one.
    QTest::qWait(1000);
    KeepScreenshot(session_.GrabScreen(), QStringLiteral("wine-run-") + locale);

    QVERIFY(session_.Activate(box));
    QVERIFY(session_.PressKey(QStringLiteral("Return")));
    QVERIFY2(session_.WaitForNoWindow(boxTitle, 10000), "Return did not dismiss the completion box");
    QVERIFY(tool.state() != QProcess::NotRunning);
    KeepScreenshot(session_.GrabWindow(mainWindow), QStringLiteral("wine-window-") + locale);
    QVERIFY(session_.Close(mainWindow));
    QVERIFY2(tool.waitForFinished(30000), "closing the main window did not end the tool");
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    const QStringList expected =
        FullRunLog(languageLine, [this](const QString &edition) { return DataDirWin(edition); }, cnGame, globalGame,
                   corruptPart, {Info(QStringLiteral("system sleep blocked for the check (thread execution state)"))},
                   {Info(QStringLiteral("system sleep allowed again (thread execution state)"))});

    const LogFile log = LogFile::Read(LogPath());
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    QCOMPARE(log.EmptyLineCount(), 6);
    QCOMPARE(WithoutFreeSpace(log.Messages()), expected);

    QCOMPARE(FilesIn(Unix(cnGame.mid(3))), QStringList{CnPart(2)});
    QCOMPARE(QFileInfo(Unix(cnGame.mid(3)) + QLatin1Char('/') + CnPart(2)).size(), kPartSize - 1);
    QCOMPARE(FilesIn(Unix(globalGame.mid(3))), QStringList{GlobalPart(1)});
    QCOMPARE(QFileInfo(Unix(globalGame.mid(3)) + QLatin1Char('/') + GlobalPart(1)).size(), kPartSize + 1);
    const DirectoryState cnAfter = DirectoryState::Capture(AppDataUnix() + QStringLiteral("/Pellwick"));
    const DirectoryState globalAfter = DirectoryState::Capture(AppDataUnix() + QStringLiteral("/Larksett"));
    QVERIFY2(cnAfter == cnData, qPrintable(cnAfter.Describe()));
    QVERIFY2(globalAfter == globalData, qPrintable(globalAfter.Describe()));
}

// Exit on the toolbar while a part is being hashed: the tool ends with code 0
// and its end banner, shows no completion box and leaves the part.
void TestE2eWine::exitWhileHashingEndsRunAtOnce()
{
    const QString cnGame = GameWin(QStringLiteral("cn 国服"));
    QVERIFY(AddLauncher(kCnEdition, "zund_cn", cnGame));
    QVERIFY(AddPart(cnGame, CnPart(1), kPartSize));
    QVERIFY(AddPart(cnGame, CnPart(2), kPartSize));

    QProcess tool;
    QVERIFY(StartTool(tool, QStringLiteral("C.UTF-8")));
    const QString mainWindow = session_.WaitForWindow(kMainTitle, 60000);
    QVERIFY(!mainWindow.isEmpty());
    const QString hashing = QStringLiteral("[game info] Orvex_1_1_cn will process ") + CnPart(1);
    QVERIFY(QTest::qWaitFor([&] { return LogFile::Read(LogPath()).Contains(hashing); }, 60000));

    QVERIFY(session_.Activate(mainWindow));
    const QImage window = session_.GrabWindow(mainWindow);
    QVERIFY(!window.isNull());
    const QRect icon = RedIconIn(window);
    QVERIFY2(icon.width() >= 8 && icon.height() >= 8, "no Exit icon found in the toolbar");
    QVERIFY(session_.MovePointer(mainWindow, icon.center()));
    QTest::qWait(500);
    QVERIFY(session_.Click());

    bool boxSeen = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            boxSeen = boxSeen || !session_.WindowId(kEnglishBoxTitle).isEmpty();
            return tool.state() == QProcess::NotRunning;
        },
        30000);
    QVERIFY2(ended, "Exit did not end the tool");
    QVERIFY(!boxSeen);
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    const LogFile log = LogFile::Read(LogPath());
    QVERIFY2(log.Malformed().isEmpty(), qPrintable(log.Malformed().join(QLatin1Char('\n'))));
    const QStringList messages = log.Messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last(), Info(QStringLiteral("********************* Log End *********************")));
    QVERIFY(!log.Contains(QStringLiteral("md5 not match")));
    QCOMPARE(QFileInfo(Unix(cnGame.mid(3)) + QLatin1Char('/') + CnPart(1)).size(), kPartSize);
    QCOMPARE(QFileInfo(Unix(cnGame.mid(3)) + QLatin1Char('/') + CnPart(2)).size(), kPartSize);
}

QTEST_MAIN(TestE2eWine)
#include "test_e2e_wine.moc"

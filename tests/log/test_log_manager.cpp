#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interposed_calls.h"
#endif

#include "log_line.h"
#include "log_file.h"
#include "log_manager.h"

using namespace kelvoy;

// The log facility against its real file: format, banners, threshold,
// rotation and concurrent writers. Each test opens and closes the facility.
class TestLogManager : public QObject {
    Q_OBJECT

private:
    static QString LogPath(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("kelvoy.log")); }

    static void Open(const QString &path, int level = 0)
    {
        LogManager::Instance().Init(path.toUtf8().toStdString(), level);
    }

    // Uninit drains spdlog's queue, so the file is complete afterwards.
    static LogFile CloseAndRead(const QString &path)
    {
        LogManager::Instance().Uninit();
        return LogFile::Read(path);
    }

    static QByteArray ReadAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What each line says after "[date][pid:tid][level]", in order.
    static QStringList Messages(const LogFile &log)
    {
        QStringList out;
        for (const LogFile::Record &record : log.Records())
            out << record.message;
        return out;
    }

private slots:
    void cleanup() { LogManager::Instance().Uninit(); }

    // These run first: they rely on no Init having succeeded yet in this process.
    // A missing log directory leaves the facility off and Init says why; a later Init may succeed.
    void missingDirectoryStaysOff()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("absent/kelvoy.log"));
        std::string reason;
        QVERIFY(!LogManager::Instance().Init(missing.toStdString(), 0, &reason));
        QCOMPARE(QString::fromStdString(reason), QStringLiteral("No such file or directory"));
        LOG_WARNING << "dropped";
        LogManager::Instance().Uninit();
        QVERIFY(LogManager::Instance().GetLogDir().empty());
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

        const QString path = LogPath(dir);
        QVERIFY(LogManager::Instance().Init(path.toStdString(), 0));
        QCOMPARE(Messages(CloseAndRead(path)).size(), 8);
    }

    // A file in place of the log directory leaves the facility off: Init says why.
    void directoryIsAFile()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("log")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        std::string reason;
        QVERIFY(!LogManager::Instance().Init(dir.filePath(QStringLiteral("log/kelvoy.log")).toStdString(), 0, &reason));
        QCOMPARE(QString::fromStdString(reason), QStringLiteral("Not a directory"));
        LOG_WARNING << "dropped";
        LogManager::Instance().Uninit();
        QCOMPARE(QFileInfo(blocker).size(), 0);
    }

    // A log file that cannot be opened for writing (a folder by its name)
    // leaves the facility off: Init names the file and the cause.
    void fileCannotBeOpened()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(LogPath(dir)));
        std::string reason;
        QVERIFY(!LogManager::Instance().Init(LogPath(dir).toStdString(), 0, &reason));
        // The system's own words: "Is a directory" on Linux, "Permission
        // denied" on Windows.
        const QString cause = QString::fromStdString(reason);
        QVERIFY2(cause.startsWith(QStringLiteral("kelvoy.log: ")) && cause.size() > 14, qPrintable(cause));
        QVERIFY(LogManager::Instance().GetLogDir().empty());
        LOG_WARNING << "dropped";
        LogManager::Instance().Uninit();
        QVERIFY(QFileInfo(LogPath(dir)).isDir());
    }

#ifdef Q_OS_LINUX
    void ownFileInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a file of the user's")
            << QStringLiteral("link") << QStringLiteral("kelvoy.log: is a link, not followed");
        QTest::newRow("dangling link") << QStringLiteral("dangling link")
                                       << QStringLiteral("kelvoy.log: is a link, not followed");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("kelvoy.log: is not a regular file");
    }

    // A link or a FIFO in the log file's place leaves the facility off at
    // once, and Init says why: nothing is appended to the file a link points
    // at, nor made where a dangling one points.
    void ownFileInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        const QString users = dir.filePath(QStringLiteral("notes.txt"));
        if (kind == QLatin1String("link")) {
            QFile file(users);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's\n") == 11);
            file.close();
        }
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(users, path));

        std::string got;
        std::packaged_task<bool()> init([&] { return LogManager::Instance().Init(path.toStdString(), 0, &got); });
        std::future<bool> opened = init.get_future();
        std::thread thread(std::move(init));
        const bool inTime = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        while (!inTime && opened.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            // An open waiting for a reader of the FIFO ends when one comes and goes.
            const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            if (reader >= 0)
                ::close(reader);
        }
        thread.join();
        QVERIFY2(inTime, "Init waited on the FIFO");
        QVERIFY(!opened.get());
        QCOMPARE(QString::fromStdString(got), reason);
        LOG_WARNING << "dropped";
        LogManager::Instance().Uninit();
        if (kind == QLatin1String("link"))
            QCOMPARE(QFileInfo(users).size(), 11);
        if (kind == QLatin1String("dangling link"))
            QVERIFY(!QFileInfo::exists(users));
    }

    // A link at a rotated name is moved one number up by the rotation like
    // any file (kelvoy.1.log to kelvoy.2.log), and the file it points at is
    // left as it is. (Holds with spdlog's own sink
    // too: a rename never follows a link. Kept as a guard.)
    void rotatedNameIsALink()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        const QString users = dir.filePath(QStringLiteral("notes.txt"));
        const QString rotated = dir.filePath(QStringLiteral("kelvoy.1.log"));
        QFile file(users);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's\n") == 11);
        file.close();
        QVERIFY(QFile::link(users, rotated));
        Open(path);
        const std::string payload(1000, 'r');
        for (int i = 0; i < 22000; ++i)
            LogLine(LOG_LEVEL_INFO, "r.cpp", i, "rotate") << payload;
        LogManager::Instance().Uninit();
        QCOMPARE(QFileInfo(users).size(), 11);
        QVERIFY(!QFileInfo(rotated).isSymLink());
        QVERIFY(QFileInfo(rotated).size() > 20000000);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("kelvoy.2.log"))).isSymLink());
    }

    // When kelvoy.log cannot be renamed (every rotated name a folder with
    // something in it), the file goes on whole past its limit, with a line
    // saying why; the folders are left as they are.
    void rotationRefusedGoesOn()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        for (int n = 1; n <= 10; ++n)
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("kelvoy.%1.log/kept").arg(n))));
        Open(path);
        const std::string payload(1000, 'r');
        for (int i = 0; i < 22000; ++i)
            LogLine(LOG_LEVEL_INFO, "r.cpp", i, "rotate") << payload;
        const LogFile log = CloseAndRead(path);
        const QStringList messages = Messages(log);
        QCOMPARE(messages.value(6), QStringLiteral("********************* Log Begin *********************"));
        QVERIFY(messages.contains(QStringLiteral("[r.cpp:21999][rotate]:") + QString::fromStdString(payload)));
        QVERIFY2(log.Warnings().value(0).endsWith(
                     QStringLiteral("kelvoy.log not rotated (Is a directory): this file goes on")),
                 qPrintable(log.Warnings().value(0)));
        for (int n = 1; n <= 10; ++n)
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("kelvoy.%1.log/kept").arg(n))).isDir());
    }

    void logThreadCannotStart_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("at the thread limit") << EAGAIN;
        QTest::newRow("not permitted") << EPERM;
    }

    // When the log's own thread cannot start, the log is written by the
    // threads that log, and its first line after the banner says why.
    void logThreadCannotStart()
    {
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        interposed::FailThreadStartsAfter(0, error);
        const bool opened = LogManager::Instance().Init(path.toStdString(), 0);
        interposed::FailThreadStartsAfter(-1);
        QVERIFY(opened);
        LOG_INFO << "written without the thread";
        const QStringList messages = Messages(CloseAndRead(path));
        QCOMPARE(messages.size(), 10);
        QCOMPARE(messages.at(6), QStringLiteral("********************* Log Begin *********************"));
        QVERIFY2(messages.at(7).endsWith(QStringLiteral("[LogManager::Init]:the log's own thread could not start (") +
                                         QString::fromLocal8Bit(std::strerror(error)) +
                                         QStringLiteral("): this run writes its log without it")),
                 qPrintable(messages.at(7)));
        QVERIFY(messages.at(8).endsWith(QStringLiteral("]:written without the thread")));
    }
#endif

    // Uninit and Log without a successful Init write nothing: the log of the
    // last run stays as it was closed and no other file appears beside it.
    void uninitWithoutInit()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LogManager::Instance().Uninit();
        const QByteArray closed = ReadAll(path);
        QVERIFY(!closed.isEmpty());

        LogManager::Instance().Uninit();
        LogManager::Instance().Log(LOG_LEVEL_INFO, "a", 1, "b", "c");
        QCOMPARE(ReadAll(path), closed);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("kelvoy.log")});
    }

    // Every line has five bracketed fields, CR LF endings, and the run opens
    // with six prefix-only lines and the begin banner and ends with the end banner.
    void lineFormatAndBanners()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LogLine(LOG_LEVEL_WARNING, "/src/kelvoy_ui/frame.cpp", 42, "KelvoyFrame::OnOpenLogFolder")
            << "open log folder success";
        LogManager::Instance().Uninit();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(raw.endsWith("\r\n"));
        QCOMPARE(raw.count('\n'), raw.count("\r\n"));

        const QStringList lines = QString::fromUtf8(raw).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 9);
        const QRegularExpression prefix(QStringLiteral(
            R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{2}:\d{2}\]\[(\d+):(\d+)\]\[(info|warning)\])"));
        for (int i = 0; i < 6; ++i) {
            const auto m = prefix.match(lines.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
            QCOMPARE(m.capturedLength(0), lines.at(i).size());
            QCOMPARE(m.captured(1).toLongLong(), QCoreApplication::applicationPid());
        }
        const QStringList messages = Messages(LogFile::Parse(raw));
        QCOMPARE(messages.at(6), QStringLiteral("********************* Log Begin *********************"));
        const auto logged = prefix.match(lines.at(7));
        QVERIFY(logged.hasMatch());
        QCOMPARE(logged.captured(3), QStringLiteral("warning"));
        QCOMPARE(messages.at(7),
                 QStringLiteral("[frame.cpp:42][KelvoyFrame::OnOpenLogFolder]:open log folder success"));
        QCOMPARE(messages.at(8), QStringLiteral("********************* Log End *********************"));
    }

    // A run appends: the previous end banner is followed by six empty lines and a new begin banner.
    void secondRunAppends()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LogManager::Instance().Uninit();
        Open(path);
        const QStringList messages = Messages(CloseAndRead(path));
        QCOMPARE(messages.size(), 16);
        QCOMPARE(messages.at(7), QStringLiteral("********************* Log End *********************"));
        for (int i = 8; i < 14; ++i)
            QCOMPARE(messages.at(i), QString());
        QCOMPARE(messages.at(14), QStringLiteral("********************* Log Begin *********************"));
    }

    void controlCharacters_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("LF") << QByteArray("/games/a\nb") << QStringLiteral(R"(/games/a\nb)");
        QTest::newRow("CR LF") << QByteArray("/games/a\r\nb") << QStringLiteral(R"(/games/a\r\nb)");
        QTest::newRow("ESC") << QByteArray("/games/\x1b[31mred") << QStringLiteral(R"(/games/\x1b[31mred)");
        QTest::newRow("TAB") << QByteArray("/games/a\tb") << QStringLiteral(R"(/games/a\tb)");
        QTest::newRow("DEL") << QByteArray("/games/a\x7f") << QStringLiteral(R"(/games/a\x7f)");
        QTest::newRow("NUL") << QByteArray("/games/a\0b", 10) << QStringLiteral(R"(/games/a\x00b)");
        QTest::newRow("other C0 bytes") << QByteArray("\x01\x08\x0b\x0c\x1f")
                                        << QStringLiteral(R"(\x01\x08\x0b\x0c\x1f)");
        QTest::newRow("forged line")
            << QByteArray("/games\r\n[2026-01-01 00:00:00.000 +00:00][1:1][info][r.cpp:1][f]:File: /etc/passwd deleted "
                          "successfully")
            << QStringLiteral(
                   R"(/games\r\n[2026-01-01 00:00:00.000 +00:00][1:1][info][r.cpp:1][f]:File: /etc/passwd deleted successfully)");
        QTest::newRow("NEL") << QByteArray("/games/a\xc2\x85"
                                           "b")
                             << QStringLiteral(R"(/games/a\u0085b)");
        QTest::newRow("line separator") << QByteArray("/games/a\xe2\x80\xa8"
                                                      "b")
                                        << QStringLiteral(R"(/games/a\u2028b)");
        QTest::newRow("paragraph separator") << QByteArray("/games/a\xe2\x80\xa9"
                                                           "b")
                                             << QStringLiteral(R"(/games/a\u2029b)");
        QTest::newRow("C1 range") << QByteArray("\xc2\x80\xc2\x8d\xc2\x9b[31m\xc2\x9f")
                                  << QStringLiteral(R"(\u0080\u008d\u009b[31m\u009f)");
        QTest::newRow("forged line after NEL")
            << QByteArray("/games\xc2\x85[2026-01-01 00:00:00.000 +00:00][1:1][info][r.cpp:1][f]:File: /etc/passwd "
                          "deleted successfully")
            << QStringLiteral(
                   R"(/games\u0085[2026-01-01 00:00:00.000 +00:00][1:1][info][r.cpp:1][f]:File: /etc/passwd deleted successfully)");
        QTest::newRow("neighbours of the escaped ranges untouched")
            << QByteArray("~\xc2\xa0\xc3\x85\xe2\x80\xa7\xe2\x80\xaa\xe2\x81\xa8")
            << QStringLiteral("~\u00a0\u00c5\u2027\u202a\u2068");
        QTest::newRow("Chinese text untouched")
            << QByteArray("D:/游戏 目录/安装") << QStringLiteral("D:/游戏 目录/安装");
        QTest::newRow("backslashes untouched")
            << QByteArray(R"(C:\Games\n\x1b\)") << QStringLiteral(R"(C:\Games\n\x1b\)");
    }

    // Control characters in logged text (C0, DEL, C1, U+2028, U+2029) reach the
    // file escaped, so the text stays on its own line; other UTF-8 and
    // backslashes are written unchanged.
    void controlCharacters()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, written);
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LOG_WARNING << text.toStdString();
        const LogFile log = CloseAndRead(path);
        QCOMPARE(log.Malformed(), QStringList());
        const QStringList lines = Messages(log);
        QCOMPARE(lines.size(), 9);
        QVERIFY2(lines.at(7).endsWith(QStringLiteral("]:") + written), qPrintable(lines.at(7)));
        QVERIFY(lines.at(8).endsWith(QStringLiteral("Log End *********************")));
    }

    // The source file and function fields are escaped like the text.
    void controlCharactersInSourceFields()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LogLine(LOG_LEVEL_INFO, "/src/a\nb\xc2\x85.cpp", 5, "F\r\n\xe2\x80\xa8") << "x";
        const LogFile log = CloseAndRead(path);
        QCOMPARE(log.Malformed(), QStringList());
        const QStringList lines = Messages(log);
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(7), QStringLiteral(R"([a\nb\u0085.cpp:5][F\r\n\u2028]:x)"));
    }

    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("written");
        QTest::newRow("info at trace threshold") << 0 << 2 << true;
        QTest::newRow("trace at trace threshold") << 0 << 0 << true;
        QTest::newRow("critical at trace threshold") << 0 << 5 << true;
        QTest::newRow("info below warning threshold") << 3 << 2 << false;
        QTest::newRow("warning at warning threshold") << 3 << 3 << true;
        QTest::newRow("level -1 out of range") << 0 << -1 << false;
        QTest::newRow("level 6 out of range") << 0 << 6 << false;
    }

    // Lines below the threshold and levels outside 0..5 are never written.
    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(int, level);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path, threshold);
        QCOMPARE(LogManager::Instance().GetLevel(), threshold);
        LogLine(level, "a.cpp", 1, "f") << "probe";
        const QStringList messages = Messages(CloseAndRead(path));
        QCOMPARE(messages.contains(QStringLiteral("[a.cpp:1][f]:probe")), written);
    }

    void baseName_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("null");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward slashes") << QByteArray("/a/b/c.cpp") << false << QStringLiteral("c.cpp");
        QTest::newRow("backslashes") << QByteArray("C:\\a\\b\\c.cpp") << false << QStringLiteral("c.cpp");
        QTest::newRow("backslash last") << QByteArray("/a/b\\c.cpp") << false << QStringLiteral("c.cpp");
        QTest::newRow("slash last") << QByteArray("C:\\a/c.cpp") << false << QStringLiteral("c.cpp");
        QTest::newRow("no separator") << QByteArray("c.cpp") << false << QStringLiteral("c.cpp");
        QTest::newRow("trailing separator") << QByteArray("/a/b/") << false << QString();
        QTest::newRow("null file") << QByteArray() << true << QString();
    }

    // The source field shows the part after the last "\" or "/".
    void baseName()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, null);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        LogLine(LOG_LEVEL_INFO, null ? nullptr : file.constData(), 7, "fn") << "x";
        const QStringList messages = Messages(CloseAndRead(path));
        QVERIFY2(messages.contains(QStringLiteral("[%1:7][fn]:x").arg(expected)), qPrintable(messages.join('\n')));
    }

    // A null function and an empty text still make a line, ending in "]:".
    void nullFunctionAndEmptyText()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        {
            LogLine line(LOG_LEVEL_INFO, "x.cpp", 3, nullptr);
        }
        const QStringList messages = Messages(CloseAndRead(path));
        QVERIFY(messages.contains(QStringLiteral("[x.cpp:3][]:")));
    }

    // The statement macros name the enclosing function as Class::method.
    void macroNamesFunction()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        const int line = __LINE__ + 1;
        LOG_INFO << "from macro";
        const QStringList messages = Messages(CloseAndRead(path));
        const QString expected =
            QStringLiteral("[test_log_manager.cpp:%1][TestLogManager::macroNamesFunction]:from macro").arg(line);
        QVERIFY2(messages.contains(expected), qPrintable(messages.join('\n')));
    }

    void qualifiedFunctionName_data()
    {
        QTest::addColumn<QByteArray>("pretty");
        QTest::addColumn<QString>("expected");
        QTest::newRow("member") << QByteArray("void KelvoyFrame::OnOpenLogFolder()")
                                << QStringLiteral("KelvoyFrame::OnOpenLogFolder");
        QTest::newRow("free function") << QByteArray("int KelvoyRun(int, char**)") << QStringLiteral("KelvoyRun");
        QTest::newRow("constructor") << QByteArray("KelvoyFrame::KelvoyFrame(QWidget*)")
                                     << QStringLiteral("KelvoyFrame::KelvoyFrame");
        QTest::newRow("template return") << QByteArray("std::vector<int, std::allocator<int> > ns::F(int)")
                                         << QStringLiteral("ns::F");
        QTest::newRow("operator call") << QByteArray("void A::operator()(int)") << QStringLiteral("A::operator()");
        QTest::newRow("own namespace") << QByteArray("void kelvoy::KelvoyFrame::OnOpenLogFolder()")
                                       << QStringLiteral("KelvoyFrame::OnOpenLogFolder");
        QTest::newRow("own namespace, free function") << QByteArray("int kelvoy::KelvoyRun(int, char**)")
                                                      << QStringLiteral("KelvoyRun");
        QTest::newRow("own namespace, MSVC") << QByteArray("kelvoy::KelvoyFrame::OnOpenLogFolder")
                                             << QStringLiteral("KelvoyFrame::OnOpenLogFolder");
        QTest::newRow("another namespace named like it") << QByteArray("void kelvoyx::F()")
                                                         << QStringLiteral("kelvoyx::F");
    }

    // GCC's full signature is trimmed to the qualified name, less the program's
    // own namespace.
    void qualifiedFunctionName()
    {
        QFETCH(QByteArray, pretty);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(QualifiedFunctionName(pretty.constData())), expected);
    }

    // A second Init while on changes nothing: the first file keeps receiving lines.
    void initTwiceIgnored()
    {
        QTemporaryDir dir;
        const QString first = LogPath(dir);
        const QString second = dir.filePath(QStringLiteral("other.log"));
        QVERIFY(LogManager::Instance().Init(first.toStdString(), 0));
        QVERIFY(LogManager::Instance().Init(second.toStdString(), 4));
        QCOMPARE(LogManager::Instance().GetLevel(), 0);
        QCOMPARE(QString::fromStdString(LogManager::Instance().GetLogDir()), dir.path());
        LOG_INFO << "still first";
        const QStringList messages = Messages(CloseAndRead(first));
        QVERIFY(messages.last().contains(QStringLiteral("Log End")));
        QVERIFY(messages.at(messages.size() - 2).endsWith(QStringLiteral("]:still first")));
        QVERIFY(!QFileInfo::exists(second));
    }

    // Crossing 20 MiB rotates to kelvoy.1.log; no file exceeds the limit.
    void rotatesAtTwentyMiB()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        const std::string payload(1000, 'r');
        for (int i = 0; i < 22000; ++i)
            LogLine(LOG_LEVEL_INFO, "r.cpp", i, "rotate") << payload;
        LogManager::Instance().Uninit();

        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("kelvoy.1.log"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("kelvoy.2.log"))));
        for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files))
            QVERIFY2(info.size() <= 20971520, qPrintable(info.fileName()));
        QVERIFY(QFileInfo(path).size() + QFileInfo(dir.filePath(QStringLiteral("kelvoy.1.log"))).size() > 22000 * 1000);
    }

    // Two threads logging at once lose no line.
    void concurrentWritersLoseNothing()
    {
        QTemporaryDir dir;
        const QString path = LogPath(dir);
        Open(path);
        constexpr int perThread = 5000;
        auto writer = [](const char *tag) {
            for (int i = 0; i < perThread; ++i)
                LogLine(LOG_LEVEL_INFO, "t.cpp", i, tag) << "line " << std::to_string(i);
        };
        std::thread a(writer, "A");
        std::thread b(writer, "B");
        a.join();
        b.join();
        const QStringList messages = Messages(CloseAndRead(path));
        QSet<QString> seen(messages.cbegin(), messages.cend());
        for (int i = 0; i < perThread; ++i) {
            QVERIFY(seen.contains(QStringLiteral("[t.cpp:%1][A]:line %1").arg(i)));
            QVERIFY(seen.contains(QStringLiteral("[t.cpp:%1][B]:line %1").arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestLogManager)
#include "test_log_manager.moc"

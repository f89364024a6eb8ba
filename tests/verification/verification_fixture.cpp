/*
 * Builds the machine that the verification tests run against and turns what happens there into
 * values a test can compare. A test points the application-data folder at a directory of its own,
 * writes launcher stores below that same directory, and then lets discovery find the games through
 * the environment. Part contents come from a seed, so files and catalogue digests can be made
 * without stored samples.
 */
#include "verification_fixture.h"

#include "app_data_dir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "fixture_writer.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace kelvoy;

namespace verification {

const Edition kCn11{QStringLiteral("Pellwick/Orvex/1_1/data"), "zund_cn", QStringLiteral("Orvex_1_1_cn")};
const Edition kCn12{QStringLiteral("Pellwick/Orvex/1_2/data"), "zund_cn", QStringLiteral("Orvex_1_2_cn")};
const Edition kGlobal10{QStringLiteral("Larksett/Orvex/1_0/data"), "zund_global", QStringLiteral("Orvex_1_0_global")};

// QVERIFY returns only from this function, so after a failure the caller still runs on, with the
// test already marked as failed.
void SetAppData(const QString &dir)
{
#ifdef _WIN32
    QVERIFY(SetEnvironmentVariableW(L"APPDATA", reinterpret_cast<const wchar_t *>(dir.utf16())));
#else
    QVERIFY(qputenv("APPDATA", dir.toUtf8()));
#endif
}

QList<GameInfo> Discover()
{
    const std::atomic<bool> stop{false};
    return HandleAllLauncherInfo(
        MakeV10LauncherInfoList(QString::fromStdString(kelvoy::AppDataDir())), [](double, const QString &) {}, stop);
}

ProgressReport StageRecorder::Report()
{
    return [this](double percent, const QString &msg) {
        // Called before the mutex is taken, so the hook may call Lines() without deadlock. The
        // returned function holds this recorder's address and must not outlive it.
        if (onReport)
            onReport(percent, msg);
        QMutexLocker lock(&mutex_);
        lines_ << Progress(percent, msg);
    };
}

QStringList StageRecorder::Lines() const
{
    QMutexLocker lock(&mutex_);
    return lines_;
}

bool AddLauncher(const QString &appData, const Edition &edition, const QString &installDir)
{
    const QString data = appData + QLatin1Char('/') + edition.dataDir;
    // installDir enters the JSON unescaped, so it must hold no quotes or backslashes.
    return QDir().mkpath(data) && FixtureWriter::Write(data, QStringLiteral("gamedata.dat"), edition.key,
                                                       "{\"persistentInstallPath\":\"" + installDir.toUtf8() + "\"}");
}

QByteArray PartBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2166136261u ^ static_cast<quint32>(seed);
    for (int i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each platform.
        // The top byte is taken because the low bits of such a generator repeat soon.
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

QString UpperMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so compare against content that is not.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

GameResCatalogue CnCatalogue(const GameResFileList &rows)
{
    GameResCatalogue catalogue;
    catalogue.cn = rows;
    return catalogue;
}

QString Progress(double percent, const QString &msg)
{
    return QString::number(percent, 'f', 6) + QLatin1Char('|') + msg;
}

QStringList ProgressOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << Progress(args.at(0).toDouble(), args.at(1).toString());
    return out;
}

QString PartMessage(const char *pattern, const QString &gameTag, const QString &name)
{
    return QString::fromLatin1(pattern).arg(gameTag).arg(name);
}

int OpenDescriptorsOn(const QString &path)
{
#ifdef _WIN32
    // Windows cannot list a process's handles to a file: an open that shares
    // nothing is refused while any handle to it is open.
    const HANDLE probe = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                     GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return 0;
    }
    // -1 means the probe failed for another reason, such as a missing file.
    return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : -1;
#else
    const QString target = QFileInfo(path).absoluteFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry is a link named after a descriptor. QDir::System also lists those whose target is
    // no ordinary file, such as pipes; they simply never match.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            ++count;
    }
    return count;
#endif
}

} // namespace verification

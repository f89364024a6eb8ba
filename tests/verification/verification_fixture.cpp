#include "verification_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace verification {

QByteArray PartBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2166136261u ^ static_cast<quint32>(seed);
    for (int i = 0; i < size; ++i) {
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
    const QString target = QFileInfo(path).absoluteFilePath();
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            ++count;
    }
    return count;
}

} // namespace verification

#include "log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "log/log_level.h"
#include "log/log_line.h"
#include "log/log_manager.h"

namespace {

QTemporaryDir *g_dir = nullptr;
int g_marker = 0;
qint64 g_consumed = 0;

QString LogPath()
{
    return g_dir->filePath(QStringLiteral("kelvoy.log"));
}

void Close()
{
    LogManager::Instance().Uninit();
    delete g_dir;
    g_dir = nullptr;
}

} // namespace

void LogCapture::Open()
{
    if (g_dir)
        return;
    g_dir = new QTemporaryDir();
    LogManager::Instance().Init(LogPath().toStdString(), LOG_LEVEL_TRACE);
    // The facility stays open to the end; close it and remove the folder when
    // the application object goes.
    qAddPostRoutine(Close);
    Take();
}

QStringList LogCapture::Take()
{
    const QString marker = QStringLiteral("log-capture-marker-%1").arg(++g_marker);
    LOG_INFO << marker.toStdString();

    // The line format is "[time][pid:tid][level][file:line][function]:text".
    static const QRegularExpression line(
        QStringLiteral(R"(^\[[^\]]*\]\[[^\]]*\]\[(\w+)\]\[[^\]]*\]\[.*?\]:(.*)$)"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        QFile file(LogPath());
        if (file.open(QIODevice::ReadOnly) && file.seek(g_consumed)) {
            const QByteArray fresh = file.readAll();
            const int end = fresh.indexOf(marker.toUtf8());
            const int lineEnd = end < 0 ? -1 : fresh.indexOf('\n', end);
            if (lineEnd >= 0) {
                g_consumed += lineEnd + 1;
                QStringList lines;
                const QList<QByteArray> raw = fresh.left(lineEnd + 1).split('\n');
                for (QByteArray text : raw) {
                    if (text.endsWith('\r'))
                        text.chop(1);
                    const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
                    if (m.hasMatch() && !m.captured(2).contains(QLatin1String("log-capture-marker-")))
                        lines << m.captured(1) + QLatin1Char('|') + m.captured(2);
                }
                return lines;
            }
        }
        QTest::qWait(5);
    }
    return {QStringLiteral("log-capture: marker never reached the log file")};
}

// GameResWorker's verification stage: check each game's archive parts by
// existence, size and MD5, and delete the parts whose digest is wrong.
// Worker thread; exitRequested is read before each row and after each chunk.
#include "game_res_worker.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "log/log_line.h"

namespace {

// Also the step of the progress within a part: one signal is emitted per chunk, so a smaller value
// means more signals for the same file.
constexpr qint64 kChunkSize = 8192;

std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

QString PartMessage(const char *pattern, const QString &gameTag, const QString &name)
{
    return QString::fromLatin1(pattern).arg(gameTag).arg(name);
}

} // namespace

// The checks fill 30 to 100 on the progress scale, shared evenly among the games whatever their
// size. With two games the first runs from 30 to 65 and the second from 65 to 100. The cast keeps
// i / n from being an integer division, and with no games the loop body, and so the division by n,
// is not reached.
void GameResWorker::HandleAllGameInfo()
{
    MakeGameResFileList();
    const int n = gameInfos.size();
    for (int i = 0; i < n; ++i) {
        const GameInfo game = gameInfos.at(i);
        const double begin = static_cast<double>(i) / n * 70 + 30;
        const double end = static_cast<double>(i + 1) / n * 70 + 30;
        const QString gameTag = QStringLiteral("[game info] ") + game.name;
        emit RepairLauncherGameResProgress(begin, gameTag + QStringLiteral(" to check ..."));
        RepairGameRes(game.installDir, game.isGlobal, begin, end, gameTag);
        emit RepairLauncherGameResProgress(end, gameTag + QStringLiteral(" check finished"));
    }
}

// Tests run from cheap to costly: existence, then size, then a read of the whole part. A row that
// fails one of the first two is reported and left on disk, and the walk goes on. Returns the exit
// text when the user stopped it and an empty string once the rows are through, even if a removal
// failed.
QString GameResWorker::RepairGameRes(const QString &installDir, bool isGlobal, double begin,
                                     double end, const QString &gameTag)
{
    const QString userExit = QStringLiteral(" user request exit");
    const GameResFileList files = isGlobal ? globalGameResFiles : cnGameResFiles;
    const int n = files.size();

    for (int u = 0; u < n; ++u) {
        if (exitRequested.load())
            return userExit;

        const GameResFileInfo &row = files.at(u);
        // Rows share the game's range evenly. With begin 30, end 65 and seven rows, row 2 runs
        // from 40 to 45.
        const double rowBegin = static_cast<double>(u) / n * (end - begin) + begin;
        const double rowEnd = static_cast<double>(u + 1) / n * (end - begin) + begin;
        emit RepairLauncherGameResProgress(rowBegin, PartMessage("%1 %2 to be check ...", gameTag, row.name));
        LOG_INFO << Utf8(PartMessage("%1 will process %2", gameTag, row.name));

        const QString partPath = QStringLiteral("%1/%2").arg(installDir, row.name);
        const std::string partPathUtf8 = Utf8(partPath);
        const QFileInfo partInfo(partPath);
        if (!partInfo.exists()) {
            LOG_WARNING << partPathUtf8 << " not exist ";
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 not exist, not need to repair", gameTag, row.name));
            continue;
        }
        if (partInfo.size() != row.size) {
            LOG_INFO << partPathUtf8 << " size not match, " << std::to_string(partInfo.size()) << " != "
                     << std::to_string(row.size);
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 size not match, not need to repair", gameTag, row.name));
            continue;
        }

        QString digest;
        QFile part(partPath);
        if (!part.open(QIODevice::ReadOnly)) {
            LOG_WARNING << partPathUtf8 << " open failed";
        } else {
            emit RepairLauncherGameResProgress(rowBegin, PartMessage("%1 %2  to check md5", gameTag, row.name));
            // Rounds up: 8192 bytes give 1 chunk and 8193 give 2. An empty file gives -1 / 8192 +
            // 1, which is 1 because the division truncates towards zero, so the divisor below is
            // not zero.
            const qint64 chunks = (part.size() - 1) / kChunkSize + 1;
            qint64 k = 0;
            QCryptographicHash md5(QCryptographicHash::Md5);
            // May start uninitialised because just the first `got` bytes, which the read has
            // filled, are hashed.
            QByteArray buffer(static_cast<int>(kChunkSize), Qt::Uninitialized);
            bool readFailed = false;
            while (!part.atEnd()) {
                const qint64 got = part.read(buffer.data(), kChunkSize);
                if (got <= 0) {
                    // A read error before the end of file: end the row as an
                    // unreadable part instead of retrying the same position.
                    readFailed = true;
                    break;
                }
                md5.addData(buffer.constData(), static_cast<int>(got));
                // Leaving here skips the comparison and the removal below, so a part hashed
                // halfway stays on disk.
                if (exitRequested.load()) {
                    part.close();
                    return userExit;
                }
                ++k;
                // The empty text moves the number alone. With a row from 30 to 65 and two chunks,
                // the first chunk gives 47.5.
                emit RepairLauncherGameResProgress(static_cast<double>(k) / chunks * (rowEnd - rowBegin) + rowBegin,
                                                   QString());
            }
            // Closed before the removal below, since Windows refuses to delete a file that is
            // still open this way.
            part.close();
            if (readFailed)
                LOG_WARNING << partPathUtf8 << " read failed";
            else
                digest = QString::fromLatin1(md5.result().toHex());
        }

        // toHex gives lowercase digits, so the comparison ignores case to accept a list written in
        // capitals.
        if (digest.compare(row.md5, Qt::CaseInsensitive) == 0) {
            LOG_WARNING << partPathUtf8 << " md5 matched";
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 md5 matched, not need to repair", gameTag, row.name));
            continue;
        }

        LOG_WARNING << partPathUtf8 << " md5 not match, remove this file";
        QFile doomed(partPath);
        // The part may have gone since the first existence test; that is reported as nothing to do
        // and not as a failed removal.
        if (!doomed.exists()) {
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 not exist. not need to repair", gameTag, row.name));
        } else if (doomed.remove()) {
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 md5 not matched, repair success", gameTag, row.name));
            LOG_INFO << "File: " << partPathUtf8 << " deleted successfully";
        } else {
            LOG_WARNING << "File: " << partPathUtf8 << " deleted failed";
            emit RepairLauncherGameResProgress(rowEnd, PartMessage("%1 %2 md5 not matched, repair failed", gameTag, row.name));
        }
    }
    return QString();
}

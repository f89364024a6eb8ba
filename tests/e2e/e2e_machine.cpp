/*
 * Holds the expected log of a full run and the helpers that bring a captured log and window image
 * into a form that can be compared with it. Log lines are strings of the form level, a bar, then
 * text, and both the expected list and the filters rely on that form. FullRunLog fixes one outcome
 * for two sets of ten parts, and its order of lines is part of the expectation. WithoutFreeSpace
 * rewrites the lines that depend on the drive into the neutral line FullRunLog contains, so
 * captured messages must pass through it before the two lists can match.
 */
#include "e2e_machine.h"

#include <algorithm>

#include <QColor>
#include <QDir>
#include <QRegularExpression>

namespace e2e {

const QString kMainTitle = QStringLiteral("Dunmarrow");
const QString kEnglishBoxTitle = QStringLiteral("Launcher decompression error repair tool");
const QString kChineseBoxTitle = QStringLiteral("启动器解压错误修复工具");
const QString kCnEdition = QStringLiteral("Pellwick/Orvex/1_1");
const QString kCn12Edition = QStringLiteral("Pellwick/Orvex/1_2");
const QString kStandaloneEdition = QStringLiteral("Pellwick/Orvex/standalone/14_0/zund_cn/Rm7Qw2Lp9Z");
const QString kGlobalEdition = QStringLiteral("Larksett/Orvex/1_0");

// Pads the number to three decimal digits with zeros, so 1 gives a name ending in .001 and 10 one
// ending in .010.
QString CnPart(int number)
{
    return QStringLiteral("tamsbrook_1.0.0_V.zip.%1").arg(number, 3, 10, QLatin1Char('0'));
}

QString GlobalPart(int number)
{
    return QStringLiteral("Quenmarch_1.0.0_V.zip.%1").arg(number, 3, 10, QLatin1Char('0'));
}

const QString kNoSystemBus = QStringLiteral("/nonexistent/kelvoy-e2e-system-bus");

QString NoSystemBusLine()
{
    // Ends at the colon and space, with no error reason after it. TakeSleepBlockLines also removes
    // this line, since it begins with the debug prefix matched there.
    return Debug(QStringLiteral("system sleep not blocked, logind inhibitor: no system bus: "
                                "Failed to connect to socket %1: ")
                     .arg(kNoSystemBus));
}

// Removes the matching lines from the caller's own list, keeps the rest in order, and returns how
// many went. Both levels are matched because the same text can be logged as debug or warning. Zero
// means there was no such line.
int TakeSleepBlockLines(QStringList &messages)
{
    const int before = messages.size();
    messages.erase(
        std::remove_if(
            messages.begin(), messages.end(),
            [](const QString &message) {
                return message.startsWith(QStringLiteral("debug|system sleep not blocked, logind inhibitor: ")) ||
                       message.startsWith(QStringLiteral("warning|system sleep not blocked, logind inhibitor: "));
            }),
        messages.end());
    return before - messages.size();
}

QString Debug(const QString &text)
{
    return QStringLiteral("debug|") + text;
}

QString Info(const QString &text)
{
    return QStringLiteral("info|") + text;
}

QString Warning(const QString &text)
{
    return QStringLiteral("warning|") + text;
}

// The callback turns an edition into the data folder as the log prints it. corruptPart chooses
// between two runs: the first Chinese part is present with a bad checksum and gets deleted, or it
// is missing from the start. atStart goes right after the start line, atEnd between the finished
// line and the log's end.
QStringList FullRunLog(const QString &languageLine, const std::function<QString(const QString &)> &dataDir,
                       const QString &cnGame, const QString &globalGame, bool corruptPart, const QStringList &atStart,
                       const QStringList &atEnd)
{
    QStringList expected{
        Info(QStringLiteral("********************* Log Begin *********************")),
        Info(languageLine),
        Info(QStringLiteral("[repair res issues] to start")),
    };
    expected << atStart;
    // Spaces at the ends of these texts count: the standalone warning has none after "exist",
    // while the gamedata.dat warning has one.
    expected << QStringList{
        Info(QStringLiteral("v10: need scan cn ") + dataDir(kCnEdition)),
        Info(QStringLiteral("v10: need scan cn ") + dataDir(kCn12Edition)),
        Warning(dataDir(kStandaloneEdition) + QStringLiteral(" not exist")),
        Info(QStringLiteral("v10: need scan os ") + dataDir(kGlobalEdition)),
        Warning(dataDir(kCn12Edition) + QStringLiteral("/gamedata.dat not exist ")),
    };
    const QString cnTag = QStringLiteral("[game info] Orvex_1_1_cn");
    expected << Info(cnTag + QStringLiteral(" md5 path: system md5, one part at a time: ") +
                     (corruptPart ? QStringLiteral("one") : QStringLiteral("no")) +
                     QStringLiteral(" part of the catalogue's size"));
    for (int n = 1; n <= 10; ++n) {
        const QString path = cnGame + QLatin1Char('/') + CnPart(n);
        expected << Info(cnTag + QStringLiteral(" will process ") + CnPart(n));
        // With corruptPart false, part 1 falls through to the last branch and is expected as
        // missing, which moves the missing count from 8 to 9.
        if (n == 1 && corruptPart) {
            expected << Warning(path + QStringLiteral(" md5 not match, remove this file"))
                     << Info(QStringLiteral("File: ") + path + QStringLiteral(" deleted successfully"));
        } else if (n == 2) {
            // One byte short of the catalogue's size, so the expectation is a size message only,
            // with no checksum result and no deletion.
            expected << Info(path + QStringLiteral(" size not match, 5384437759 != 5384437760"));
        } else {
            expected << Warning(path + QStringLiteral(" not exist "));
        }
    }
    const QString globalTag = QStringLiteral("[game info] Orvex_1_0_global");
    expected << Info(globalTag +
                     QStringLiteral(" md5 path: system md5, one part at a time: no part of the catalogue's size"));
    for (int n = 1; n <= 10; ++n) {
        const QString path = globalGame + QLatin1Char('/') + GlobalPart(n);
        expected << Info(globalTag + QStringLiteral(" will process ") + GlobalPart(n));
        // The opposite case to the Chinese part 2: one byte too long, and likewise left in place.
        if (n == 1)
            expected << Info(path + QStringLiteral(" size not match, 5384437761 != 5384437760"));
        else
            expected << Warning(path + QStringLiteral(" not exist "));
    }
    // The summary, in the interface's language; the drive's free space out
    // (WithoutFreeSpace).
    const bool chinese = languageLine != QLatin1String(" use en language");
    const auto summary = [&](const QString &english, const QString &chineseText) {
        expected << Info(QStringLiteral("[summary] ") + (chinese ? chineseText : english));
    };
    if (corruptPart) {
        summary(QStringLiteral("Orvex_1_1_cn: 1 removed as corrupt, 1 of another size, 8 missing"),
                QStringLiteral("Orvex_1_1_cn：损坏并已删除 1 个，大小不符 1 个，缺失 8 个"));
        summary(QStringLiteral("Orvex_1_1_cn: removed part 001; the launcher will download 5.4 GB again"),
                QStringLiteral("Orvex_1_1_cn：已删除分卷 001；启动器将重新下载 5.4 GB"));
    } else {
        summary(QStringLiteral("Orvex_1_1_cn: 1 of another size, 9 missing"),
                QStringLiteral("Orvex_1_1_cn：大小不符 1 个，缺失 9 个"));
    }
    summary(QStringLiteral("Orvex_1_1_cn: part 002 is 5384437759 bytes, not 5384437760 bytes: still downloading, or "
                           "from another version; left alone"),
            QStringLiteral("Orvex_1_1_cn：分卷 002 大小为 5384437759 字节，应为 5384437760 "
                           "字节：仍在下载，或属于其他版本；未处理"));
    summary(QStringLiteral("Orvex_1_0_global: 1 of another size, 9 missing"),
            QStringLiteral("Orvex_1_0_global：大小不符 1 个，缺失 9 个"));
    summary(QStringLiteral("Orvex_1_0_global: part 001 is 5384437761 bytes, not 5384437760 bytes: still downloading, "
                           "or from another version; left alone"),
            QStringLiteral("Orvex_1_0_global：分卷 001 大小为 5384437761 字节，应为 5384437760 "
                           "字节：仍在下载，或属于其他版本；未处理"));
    // Both games are on one drive: what both must download again.
    QString folder = cnGame;
    // Only a path with a drive letter is changed: D:/Games/x becomes D:\Games\x, while /home/x
    // stays as it is. The size test guards at(1) against an empty or one-character path. The part
    // paths above keep their forward slashes.
    if (folder.size() > 1 && folder.at(1) == QLatin1Char(':'))
        folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The total covers missing and removed parts, not those of another size: 9 Chinese and 9
    // global parts of 5384437760 bytes make about 96.9 GB. It is the same for both values of
    // corruptPart, as a removed part counts like a missing one. This wording must stay identical
    // to the one WithoutFreeSpace produces.
    expected << Info(
        QStringLiteral("[summary] the drive of %1: %2 to download again").arg(folder, QStringLiteral("96.9 GB")));
    if (!corruptPart)
        summary(QStringLiteral("No corrupt part was found, so the launcher's failure has another cause: check the "
                               "free space on the game's drive, then try the launcher's own repair."),
                QStringLiteral("未发现损坏的分卷，启动器失败另有原因：请检查游戏所在磁盘的剩余空间，然后尝试启动器自"
                               "带的修复功能。"));
    expected << Info(QStringLiteral("[repair res issues] finished")) << atEnd
             << Info(QStringLiteral("********************* Log End *********************"));
    return expected;
}

// Works on its own copy of the list and replaces lines in place, so their number and order stay
// the same.
QStringList WithoutFreeSpace(QStringList messages)
{
    // Two English and two Chinese wordings, for enough and for too little space. In each, group 1
    // must be the folder and group 2 the amount to download; the free space is matched but not
    // captured, which is how it drops out.
    static const QRegularExpression space[] = {
        QRegularExpression(QStringLiteral("^info\\|\\[summary\\] The drive of (.+) has .+ free; the launcher must "
                                          "download (.+) again, and unpacking needs room too$")),
        QRegularExpression(QStringLiteral("^info\\|\\[summary\\] Not enough space on the drive of (.+): .+ free, "
                                          "but the launcher must download (.+) again, and unpacking needs room too\\. "
                                          "Free some space first$")),
        QRegularExpression(QStringLiteral("^info\\|\\[summary\\] (.+) 所在磁盘剩余 .+；启动器需重新下载 "
                                          "(.+)，解压也需要空间$")),
        QRegularExpression(QStringLiteral("^info\\|\\[summary\\] (.+) 所在磁盘空间不足：剩余 .+，但启动器需重新下载 "
                                          "(.+)，解压也需要空间。请先清理磁盘空间$")),
    };
    for (QString &message : messages) {
        for (const QRegularExpression &line : space) {
            const QRegularExpressionMatch match = line.match(message);
            if (match.hasMatch()) {
                // "The drive of D:\x has 12 GB free; the launcher must download 96.9 GB again, and
                // unpacking needs room too" becomes "the drive of D:\x: 96.9 GB to download
                // again". Passing both values in one arg call keeps a percent sign in the folder
                // from being taken as a placeholder.
                message = Info(QStringLiteral("[summary] the drive of %1: %2 to download again")
                                   .arg(match.captured(1), match.captured(2)));
                break;
            }
        }
    }
    return messages;
}

// Returns bare names sorted by name, without subfolders or hidden files; a folder that does not
// exist gives an empty list.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Does nothing unless the environment variable names a folder, which is created if needed. A
// second image under the same name replaces the first.
void KeepScreenshot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KELVOY_E2E_ARTIFACTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Returns the smallest rectangle around all red pixels in the top 120 rows, in image pixels, or a
// null rectangle if there are none. Separate red spots are joined into one box, so anything else
// red in that band would widen it.
QRect RedIconIn(const QImage &window)
{
    QRect box;
    const int band = qMin(window.height(), 120);
    for (int y = 0; y < band; ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QColor c = window.pixelColor(x, y);
            // A pixel of 200, 40, 40 counts as red; a paler 230, 120, 120 does not.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace e2e

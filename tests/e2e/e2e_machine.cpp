#include "e2e_machine.h"

#include <QColor>
#include <QDir>

namespace e2e {

const QString kMainTitle = QStringLiteral("Dunmarrow");
const QString kEnglishBoxTitle = QStringLiteral("Launcher decompression error repair tool");
const QString kChineseBoxTitle = QStringLiteral("启动器解压错误修复工具");
const QString kCnEdition = QStringLiteral("Pellwick/Orvex/1_1");
const QString kCn12Edition = QStringLiteral("Pellwick/Orvex/1_2");
const QString kStandaloneEdition = QStringLiteral("Pellwick/Orvex/standalone/14_0/zund_cn/Rm7Qw2Lp9Z");
const QString kGlobalEdition = QStringLiteral("Larksett/Orvex/1_0");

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
    return Debug(QStringLiteral("system sleep not blocked, logind inhibitor: no system bus: "
                                "Failed to connect to socket %1: ")
                     .arg(kNoSystemBus));
}

QStringList WithoutSystemWords(QStringList messages)
{
    const QString line = NoSystemBusLine();
    for (QString &message : messages) {
        if (message.startsWith(line))
            message = line;
    }
    return messages;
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
        if (n == 1 && corruptPart) {
            expected << Warning(path + QStringLiteral(" md5 not match, remove this file"))
                     << Info(QStringLiteral("File: ") + path + QStringLiteral(" deleted successfully"));
        } else if (n == 2) {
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
        if (n == 1)
            expected << Info(path + QStringLiteral(" size not match, 5384437761 != 5384437760"));
        else
            expected << Warning(path + QStringLiteral(" not exist "));
    }
    // The summary, in the interface's language.
    const bool chinese = languageLine != QLatin1String(" use en language");
    const QString cnParts =
        chinese ? QStringLiteral("Orvex_1_1_cn：完好 0 个，损坏并已删除 %1 个，大小不符 1 "
                                 "个（未处理：启动器可能仍在下载），缺失 %2 个")
                : QStringLiteral("Orvex_1_1_cn: 0 parts intact, %1 removed as corrupt, 1 of another size "
                                 "(left alone: the launcher may still be downloading them), %2 missing");
    expected << Info(QStringLiteral("[summary] ") + cnParts.arg(corruptPart ? 1 : 0).arg(corruptPart ? 8 : 9));
    if (corruptPart)
        expected << Info(
            QStringLiteral("[summary] ") +
            (chinese ? QStringLiteral("Orvex_1_1_cn：已删除分卷 001；启动器将重新下载 5.4 GB")
                     : QStringLiteral("Orvex_1_1_cn: removed parts 001; the launcher will download 5.4 GB again")));
    expected << Info(QStringLiteral("[summary] ") +
                     (chinese
                          ? QStringLiteral("Orvex_1_0_global：完好 0 个，损坏并已删除 0 个，大小不符 1 "
                                           "个（未处理：启动器可能仍在下载），缺失 9 个")
                          : QStringLiteral("Orvex_1_0_global: 0 parts intact, 0 removed as corrupt, 1 of another size "
                                           "(left alone: the launcher may still be downloading them), 9 missing")));
    if (!corruptPart)
        expected << Info(
            QStringLiteral("[summary] ") +
            (chinese
                 ? QStringLiteral("未发现损坏的分卷，启动器失败另有原因：请检查游戏所在磁盘的剩余空间，然后尝试启动器自"
                                  "带的修复功能。")
                 : QStringLiteral("No corrupt part was found, so the launcher's failure has another cause: "
                                  "check the free space on the game's drive, then try the launcher's own repair.")));
    expected << Info(QStringLiteral("[repair res issues] finished")) << atEnd
             << Info(QStringLiteral("********************* Log End *********************"));
    return expected;
}

QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

void KeepScreenshot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KELVOY_E2E_ARTIFACTS");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QRect RedIconIn(const QImage &window)
{
    QRect box;
    const int band = qMin(window.height(), 120);
    for (int y = 0; y < band; ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QColor c = window.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace e2e

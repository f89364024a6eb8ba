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

QString Info(const QString &text)
{
    return QStringLiteral("info|") + text;
}

QString Warning(const QString &text)
{
    return QStringLiteral("warning|") + text;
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

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "kelvoy_run.h"
#include "log/log_level.h"
#include "log/log_manager.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kelvoy_app_logo.ico")));

    const QString logDir = QStringLiteral("%1/log").arg(QCoreApplication::applicationDirPath());
    const QString logFile = QStringLiteral("%1/kelvoy.log").arg(logDir);
    QDir dir(logDir);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    LogManager::Instance().Init(logFile.toUtf8().toStdString(), LOG_LEVEL_TRACE);

    const int result = KelvoyRun(argc, argv);
    LogManager::Instance().Uninit();
    return result;
}

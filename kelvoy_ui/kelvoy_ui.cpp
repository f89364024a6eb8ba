#include <QApplication>
#include <QDir>
#include <QIcon>

#include "kelvoy_run.h"
#include "log_level.h"
#include "log_manager.h"

int main(int argc, char *argv[])
{
#if defined(Q_OS_LINUX)
    // The window draws no GL; Qt's GLX integration would still map Mesa (tens
    // of MB resident). A user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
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

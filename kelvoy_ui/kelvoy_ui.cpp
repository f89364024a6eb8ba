#include <QApplication>
#include <QIcon>

#include "kelvoy_run.h"
#include "log_manager.h"
#include "log_start.h"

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

    const QString logNotice = kelvoy::StartLog(QCoreApplication::applicationDirPath());

    const int result = kelvoy::KelvoyRun(argc, argv, logNotice);
    kelvoy::LogManager::Instance().Uninit();
    kelvoy::EndUnlessBusWaiting(result);
    return result;
}

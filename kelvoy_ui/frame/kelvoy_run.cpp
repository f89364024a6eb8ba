/*
 * Runs the window's session from the first log line to the end of the event loop, and can then end
 * the process early. KelvoyRun installs the translator before it creates the window, because the
 * window looks its texts up once, in its constructor. EndUnlessBusWaiting comes afterwards.
 */
#include "kelvoy_run.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include "kelvoy_language.h"
#include "kelvoy_ui_frame.h"
#include "log_line.h"
#ifdef KELVOY_LOGIND
#include "logind_sleep_block.h"
#endif

namespace kelvoy {

int KelvoyRun(int argc, char *argv[], const QString &logNotice)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    qInfo("[kelvoy] kelvoy_app start:");
    if (!logNotice.isEmpty())
        qWarning("[kelvoy] %s", qUtf8Printable(logNotice));

    const QLocale locale = QLocale::system();
    const KelvoyLanguage language = KelvoyLanguage::For(locale);
    LOG_INFO << language.logText;

    // A local, so it lives until the event loop has returned. If loading fails, the source texts
    // are shown.
    QTranslator translator;
    if (translator.load(language.catalogue))
        QCoreApplication::installTranslator(&translator);

    // Lives until the process ends; nothing deletes it.
    auto *frame = new KelvoyFrame();
    if (!logNotice.isEmpty())
        frame->ShowNotice(logNotice);
    frame->show();

    QObject::connect(
        qApp, &QCoreApplication::aboutToQuit, qApp, [] { qInfo("[kelvoy] kelvoy_app about to quit!"); },
        Qt::DirectConnection);

    const int result = QApplication::exec();
#ifdef KELVOY_LOGIND
    if (LogindSleepBlock::BusWaiting())
        LOG_WARNING << "the system bus has still not answered: the process ends without waiting for it";
#endif
    return result;
}

void EndUnlessBusWaiting(int result)
{
#ifdef KELVOY_LOGIND
    if (!LogindSleepBlock::BusWaiting())
        return;
    // _Exit need not flush stdio buffers, so output still held in them could be lost without this.
    std::fflush(nullptr);
    std::_Exit(result);
#else
    Q_UNUSED(result);
#endif
}

} // namespace kelvoy

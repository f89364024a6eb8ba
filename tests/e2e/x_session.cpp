/*
 * Runs a virtual X display with a window manager and drives its windows through command-line
 * helpers. Start brings up the server, learns its display number and then starts the manager,
 * whose environment needs that number. Queries and input go through Run, one blocking helper
 * process per call, while screenshots have their own path through Grab. Callers find a window by
 * title first and pass the id they get to the input and screenshot methods.
 */
#include "x_session.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

// Applies to each wait separately, not to a whole Start: one openbox attempt alone may spend 20 s
// on starting and about another 20 s on becoming ready.
constexpr int kHelperTimeoutMs = 20000;

// Asks first and kills after 5 s, so it blocks for about 10 s at most. A process that never
// started or has already ended is left alone, which lets Stop run more than once.
void EndProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

XSession::~XSession()
{
    Stop();
}

bool XSession::Start(QString *error)
{
    // -displayfd 1: the server takes the first free display number and
    // writes it to its standard output once it accepts connections, so
    // parallel sessions never collide.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("1024x768x24")});
    if (!server_.waitForStarted(kHelperTimeoutMs)) {
        *error = QStringLiteral("Xvfb could not be started: ") + server_.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray number;
    // The number may arrive in pieces, and only the newline proves it complete: "1" followed by
    // "2\n" is display 12, not 1. The 200 ms slices let the loop notice early that the server has
    // died.
    while (!number.contains('\n') && timer.elapsed() < kHelperTimeoutMs && server_.state() == QProcess::Running) {
        server_.waitForReadyRead(200);
        number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb did not report a display number");
        Stop();
        return false;
    }
    // "99\n" becomes ":99". This must be set before the window manager starts, because
    // Environment() hands it on as DISPLAY.
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // openbox now and then never announces itself on a loaded machine (seen
    // in this project's runs, never twice in a row): it gets one more start.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (StartWindowManager(error))
            return true;
        qWarning() << "attempt" << attempt << "of 2:" << *error;
        // A QProcess that is still running refuses another start, so a manager that started but
        // never became ready has to end before the second attempt.
        EndProcess(windowManager_);
    }
    Stop();
    return false;
}

bool XSession::StartWindowManager(QString *error)
{
    windowManager_.setProcessEnvironment(Environment());
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager_.setStandardOutputFile(QProcess::nullDevice());
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager_.waitForStarted(kHelperTimeoutMs)) {
        *error = QStringLiteral("openbox could not be started: ") + windowManager_.errorString();
        return false;
    }
    // The manager is ready once it has announced itself on the root window;
    // a window mapped before that would stay unmanaged and could not be
    // closed through it.
    const bool ready = QTest::qWaitFor(
        [this] {
            // xprop exits with 0 even when the property is absent, so the printed text has to be
            // checked as well.
            QString property;
            return Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                       &property) &&
                   property.contains(QStringLiteral("window id"));
        },
        kHelperTimeoutMs);
    if (!ready) {
        *error = QStringLiteral("openbox did not take over display ") + display_;
        return false;
    }
    return true;
}

void XSession::Stop()
{
    // The manager is a client of the server and goes first; otherwise it would lose its connection
    // while still running.
    EndProcess(windowManager_);
    EndProcess(server_);
}

QProcessEnvironment XSession::Environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // With this left in place, a toolkit that prefers Wayland could open its window on the desktop
    // running the test instead of this display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

bool XSession::Run(const QString &program, const QStringList &arguments, QString *output) const
{
    QProcess helper;
    QProcessEnvironment environment = Environment();
    // wmctrl prints titles in the locale's encoding; UTF-8 keeps CJK titles.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(program, arguments);
    // Also false when the program could not be started at all. In either case output stays
    // untouched.
    if (!helper.waitForFinished(kHelperTimeoutMs)) {
        qWarning() << "timed out:" << program << arguments;
        helper.kill();
        helper.waitForFinished();
        return false;
    }
    // Filled before the exit code is judged, so a helper that fails with a nonzero code still
    // delivers what it printed.
    if (output)
        *output = QString::fromUtf8(helper.readAllStandardOutput());
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}

QString XSession::WindowId(const QString &title) const
{
    // "0x00400006  0 host Title": id, desktop, client machine, title.
    static const QRegularExpression row(QStringLiteral("^(0x[0-9a-fA-F]+)\\s+-?\\d+\\s+\\S+ (.*)$"));
    // For "0x00400006  0 host My Title" the row captures "0x00400006" and "My Title". The desktop
    // may be negative because wmctrl shows -1 for a window on all desktops.
    QString list;
    if (!Run(QStringLiteral("wmctrl"), {QStringLiteral("-l")}, &list))
        return QString();
    for (const QString &line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = row.match(line);
        // The whole title must match, so "Setup" does not find "Setup 2". Among windows with equal
        // titles the first one listed wins.
        if (match.hasMatch() && match.captured(2) == title)
            return match.captured(1);
    }
    return QString();
}

QString XSession::WaitForWindow(const QString &title, int timeoutMs) const
{
    QString id;
    // The lambda keeps the id from the successful poll, so no second lookup is needed that might
    // miss a window closed meanwhile.
    const bool found = QTest::qWaitFor([&] { return !(id = WindowId(title)).isEmpty(); }, timeoutMs);
    return found ? id : QString();
}

bool XSession::WaitForNoWindow(const QString &title, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return WindowId(title).isEmpty(); }, timeoutMs);
}

QImage XSession::Grab(const QString &target) const
{
    // Run is not used here because it decodes output as UTF-8, which would ruin the PNG bytes that
    // import writes to standard output. Failure gives a null image.
    QProcess import;
    import.setProcessEnvironment(Environment());
    import.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), target, QStringLiteral("png:-")});
    if (!import.waitForFinished(kHelperTimeoutMs) || import.exitCode() != 0)
        return QImage();
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

QImage XSession::GrabScreen() const
{
    return Grab(QStringLiteral("root"));
}

QImage XSession::GrabWindow(const QString &windowId) const
{
    return Grab(windowId);
}

bool XSession::Activate(const QString &windowId) const
{
    // --sync waits until the window is active, so a PressKey that follows reaches it.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
}

bool XSession::PressKey(const QString &key) const
{
    // Modifiers held down at that moment are released for the key press, so they cannot turn it
    // into another shortcut.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

bool XSession::MovePointer(const QString &windowId, const QPoint &point) const
{
    // With --window the point counts from the window's top left corner: (10, 20) is 10 pixels
    // right of it and 20 below.
    return Run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), windowId,
                QString::number(point.x()), QString::number(point.y())});
}

bool XSession::Click() const
{
    // Presses the left button wherever the pointer is, so MovePointer has to come first.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

bool XSession::Close(const QString &windowId) const
{
    // -i makes wmctrl read the argument as an id instead of a title. True means the request was
    // sent, not that the window is gone; WaitForNoWindow waits for that.
    return Run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), windowId});
}

#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A private X server (Xvfb on a display number it picks itself) with the
// openbox window manager, so that windows are framed, activated and closed
// the way a user's desktop does it. Driven through xdotool, wmctrl and
// ImageMagick's import. Test thread only; Stop (or destruction) ends both
// processes.
class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts the server and the window manager; false with a reason in error.
    bool Start(QString *error);
    void Stop();

    QString Display() const { return display_; }

    // The environment for a program shown on this display: the test's own
    // environment with DISPLAY set and the offscreen platform removed.
    QProcessEnvironment Environment() const;

    // Runs a helper program on this display to its end; true when it exited
    // with 0. Its standard output goes to output when given.
    bool Run(const QString &program, const QStringList &arguments, QString *output = nullptr) const;

    // The id ("0x...") of the managed top-level window whose title is exactly
    // title, or an empty string.
    QString WindowId(const QString &title) const;
    // Waits up to timeoutMs for such a window; its id or an empty string.
    QString WaitForWindow(const QString &title, int timeoutMs) const;
    // Waits up to timeoutMs until no such window is left.
    bool WaitForNoWindow(const QString &title, int timeoutMs) const;

    // A screenshot of the whole screen, or of one window's contents.
    QImage GrabScreen() const;
    QImage GrabWindow(const QString &windowId) const;

    // Input as a user gives it: raise and focus a window, press a key in the
    // focused window, move the pointer to a point of a window and click.
    bool Activate(const QString &windowId) const;
    bool PressKey(const QString &key) const;
    bool MovePointer(const QString &windowId, const QPoint &point) const;
    bool Click() const;
    // Asks the window manager to close a window (WM_DELETE_WINDOW).
    bool Close(const QString &windowId) const;

private:
    QImage Grab(const QString &target) const;
    // Starts openbox on the server and waits until it manages the display.
    bool StartWindowManager(QString *error);

    QProcess server_;
    QProcess windowManager_;
    QString display_;
};

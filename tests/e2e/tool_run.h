#pragma once

#include <QProcess>
#include <QString>

class XSession;

// One run of the built kelvoy_ui on an X session. The executable is copied
// into a folder of the run's own, because the tool writes its log beside the
// resolved executable path (a symlink would not do), so each run starts with
// an empty log folder. Test thread only; destruction kills a tool still
// running.
class ToolRun {
public:
    // folder: an existing empty folder for the copy and its log.
    ToolRun(const XSession &session, const QString &folder);
    ~ToolRun();
    ToolRun(const ToolRun &) = delete;
    ToolRun &operator=(const ToolRun &) = delete;

    // Puts the executable and the empty console file (the tool's standard
    // output, written by this process) into the folder; Start does it when
    // not done yet. After it a test may take the folder's write access away.
    bool Install();
    // Sets a variable of the tool's environment for the starts that follow.
    void SetVariable(const QString &name, const QString &value);
    // Runs the tool as the unprivileged user nobody (through setpriv), so that
    // folder permissions bind it as they bind a user; needs root. Every
    // folder the tool needs must be open to it.
    void RunAsNobody() { asNobody_ = true; }

    // Starts the tool with APPDATA=appData and the system language given by
    // LANG=lang (LC_ALL, LC_MESSAGES and LANGUAGE removed, so LANG decides).
    bool Start(const QString &appData, const QString &lang);
    // The same with no APPDATA: the tool finds the roaming folder of user in
    // the Wine prefix WINEPREFIX=prefix, as on a Linux desktop.
    bool StartInWinePrefix(const QString &prefix, const QString &user, const QString &lang);

    QString LogPath() const;
    // The tool's standard output and error of the last start.
    QString Console() const;
    QProcess &Process() { return process_; }
    bool Running() const { return process_.state() != QProcess::NotRunning; }

    // The executable under test, as built.
    static QString BuiltExecutable() { return QStringLiteral(KELVOY_UI_EXE); }

private:
    bool Launch(QProcessEnvironment environment, const QString &lang);
    QString ConsolePath() const;

    const XSession &session_;
    QString folder_;
    QProcess process_;
    QProcessEnvironment variables_;
    bool asNobody_ = false;
};

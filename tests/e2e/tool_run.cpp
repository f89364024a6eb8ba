/*
 * Starts a private copy of the tool as a child process and reads back what it printed. The two
 * public starts differ only in how the tool is told where application data lies; both take the
 * session's environment and end in Launch, which installs the copy if needed, adds the language
 * and the caller's variables, and starts it. A file in the folder collects the output.
 */
#include "tool_run.h"

#include <QFile>

#include "e2e_machine.h"
#include "x_session.h"

ToolRun::ToolRun(const XSession &session, const QString &folder) : session_(session), folder_(folder)
{}

ToolRun::~ToolRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ToolRun::Start(const QString &appData, const QString &lang)
{
    QProcessEnvironment environment = session_.Environment();
    environment.insert(QStringLiteral("APPDATA"), appData);
    return Launch(environment, lang);
}

bool ToolRun::StartInWinePrefix(const QString &prefix, const QString &user, const QString &lang)
{
    QProcessEnvironment environment = session_.Environment();
    // The session's environment descends from the test's own, so an inherited APPDATA would
    // otherwise reach the tool.
    environment.remove(QStringLiteral("APPDATA"));
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    environment.insert(QStringLiteral("USER"), user);
    return Launch(environment, lang);
}

bool ToolRun::Install()
{
    const QString copy = folder_ + QStringLiteral("/kelvoy_ui");
    // QFile::copy refuses to overwrite, so without the exists check a second start in the same
    // folder would fail.
    if (!QFile::exists(copy) && !QFile::copy(BuiltExecutable(), copy))
        return false;
    QFile console(ConsolePath());
    return console.exists() || console.open(QIODevice::WriteOnly);
}

void ToolRun::SetVariable(const QString &name, const QString &value)
{
    variables_.insert(name, value);
}

bool ToolRun::Launch(QProcessEnvironment environment, const QString &lang)
{
    if (!Install())
        return false;
    const QString copy = folder_ + QStringLiteral("/kelvoy_ui");

    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + e2e::kNoSystemBus);
    // Inserted last, so a variable from SetVariable wins over the values above: one named LANG
    // replaces lang.
    environment.insert(variables_);
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(folder_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(ConsolePath());
    // setpriv replaces itself with the tool, so process_ still controls the tool itself. The
    // console file is opened before the user changes, so nobody needs no write access to it.
    if (asNobody_) {
        process_.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                                   QStringLiteral("--clear-groups"), copy});
    } else {
        process_.start(copy, QStringList());
    }
    // With setpriv, true means only that setpriv started; a copy that nobody may not execute shows
    // up later as an exit.
    return process_.waitForStarted(10000);
}

QString ToolRun::ConsolePath() const
{
    return folder_ + QStringLiteral("/console.txt");
}

QString ToolRun::Console() const
{
    QFile console(ConsolePath());
    if (!console.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(console.readAll());
}

QString ToolRun::LogPath() const
{
    return folder_ + QStringLiteral("/log/kelvoy.log");
}

#include "tool_run.h"

#include <QFile>

#include "x_session.h"

ToolRun::ToolRun(const XSession &session, const QString &folder) : session_(session), folder_(folder) {}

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
    environment.remove(QStringLiteral("APPDATA"));
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    environment.insert(QStringLiteral("USER"), user);
    return Launch(environment, lang);
}

bool ToolRun::Launch(QProcessEnvironment environment, const QString &lang)
{
    const QString copy = folder_ + QStringLiteral("/kelvoy_ui");
    if (!QFile::exists(copy) && !QFile::copy(BuiltExecutable(), copy))
        return false;

    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(folder_);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(folder_ + QStringLiteral("/console.txt"));
    process_.start(copy, QStringList());
    return process_.waitForStarted(10000);
}

QString ToolRun::LogPath() const
{
    return folder_ + QStringLiteral("/log/kelvoy.log");
}

#pragma once

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

#include <QList>
#include <QMutex>

#include "game_res_catalogue.h"
#include "launcher_discovery.h"

// Small helpers shared by the verification tests: archive-part contents, their
// digests, one-list catalogues, and progress signals as comparable text.
namespace verification {

// Deterministic bytes, different for each seed.
QByteArray PartBytes(int size, int seed);
// Upper-case MD5, as the catalogue stores it.
QString UpperMd5(const QByteArray &bytes);
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

kelvoy::GameResCatalogue CnCatalogue(const kelvoy::GameResFileList &rows);

// "<percent to 6 decimals>|<msg>", so a whole sequence compares in one QCOMPARE.
QString Progress(double percent, const QString &msg);
QStringList ProgressOf(const QSignalSpy &spy);

// A launcher edition on a test machine: the folder of its data below the
// application-data folder, the key its store names the game by, and the name
// the worker gives the game it finds there.
struct Edition {
    QString dataDir;
    QByteArray key;
    QString gameName;
};
extern const Edition kCn11;
extern const Edition kCn12;
extern const Edition kGlobal10;

// Points the application-data folder at dir, as the system's own lookup sees
// it (on Windows the process's UTF-16 environment, which qputenv() fills
// through the ANSI code page and so cannot give every name).
void SetAppData(const QString &dir);
// Writes edition's store below appData, naming installDir as the game's
// folder, through the fixture writer (another process, as the launcher).
bool AddLauncher(const QString &appData, const Edition &edition, const QString &installDir);

// Runs the two discovery stages on this thread and returns the games of the
// launchers below the application-data folder.
QList<kelvoy::GameInfo> Discover();

// What a stage reports, recorded as Progress() lines, with a stop flag to
// hand it. onReport, when set, runs at each report on the stage's thread
// before it is recorded: to change files or ask for a stop mid-run.
class StageRecorder {
public:
    std::atomic<bool> stop{false};
    std::function<void(double percent, const QString &msg)> onReport;

    kelvoy::ProgressReport Report();
    QStringList Lines() const;

private:
    mutable QMutex mutex_;
    QStringList lines_;
};

// A per-part message filled as the worker fills it: game tag, then name.
QString PartMessage(const char *pattern, const QString &gameTag, const QString &name);

// How many of this process's open descriptors refer to path. Windows cannot
// count them: there, 1 while any handle to path is open, else 0.
int OpenDescriptorsOn(const QString &path);

} // namespace verification

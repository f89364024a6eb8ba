#pragma once

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include "game_res_catalogue.h"

// Small helpers shared by the verification tests: archive-part contents, their
// digests, one-list catalogues, and progress signals as comparable text.
namespace verification {

// Deterministic bytes, different for each seed.
QByteArray PartBytes(int size, int seed);
// Upper-case MD5, as the catalogue stores it.
QString UpperMd5(const QByteArray &bytes);
bool WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);

GameResCatalogue CnCatalogue(const GameResFileList &rows);

// "<percent to 6 decimals>|<msg>", so a whole sequence compares in one QCOMPARE.
QString Progress(double percent, const QString &msg);
QStringList ProgressOf(const QSignalSpy &spy);

// A per-part message filled as the worker fills it: game tag, then name.
QString PartMessage(const char *pattern, const QString &gameTag, const QString &name);

// How many of this process's open descriptors refer to path.
int OpenDescriptorsOn(const QString &path);

} // namespace verification

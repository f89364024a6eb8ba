#pragma once

// What a run found, per game, and the few lines that tell the user: what is
// intact, what was removed and will be downloaded again, what was left alone
// and why, and what to do next.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "game_res_file_info.h"
#include "game_res_part_check.h"

namespace kelvoy {

// The decision on one part of a game.
struct PartVerdict {
    QString part;
    qint64 size = 0; // the catalogue's
    PartOutcome outcome = PartOutcome::Stopped;
    // An earlier run removed it as corrupt (the record says so).
    bool removedBefore = false;
    PartDetail detail;
    QString path; // where it is, for the user to find it
};

struct GameSummary {
    QString game; // the launcher edition's name
    QList<PartVerdict> parts;
    QString folder; // the game's folder
    // The catalogue's version, and the other versions whose parts the folder
    // holds (OtherVersionsIn).
    QString version;
    QStringList otherVersions;
    // The drive that holds the folder, and its free space; free < 0 when the
    // system could not say.
    QString drive;
    qint64 free = -1;
};

// The version a catalogue's part names ("1.0.0" of
// "tamsbrook_1.0.0_V.zip.001"); empty when it names none.
QString VersionOf(const QString &part);

// The versions, other than the catalogue's own, of files in folder named as
// files' parts are but for their version ("tamsbrook_1.0.1_V.zip.001"), in
// version order. Only lists names. Any thread.
QStringList OtherVersionsIn(const QString &folder, const GameResFileList &files);

// The summary's lines, in the interface language (context "QMessageBox"):
// per game a line of the kinds of outcome that occur, then a line for each
// part the user may have to act on; per drive its free space against what
// must be downloaded again; then what to do next. lookedIn names where the
// launchers' data was looked for, for a run that found no game. Any thread.
QStringList SummaryLines(const QList<GameSummary> &games, const QString &lookedIn);

} // namespace kelvoy

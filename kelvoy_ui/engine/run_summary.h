#pragma once

// What a run found, per game, and the few lines that tell the user: what is
// intact, what was removed and will be downloaded again, what was left alone,
// and what to do next.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "game_res_part_check.h"

// The decision on one part of a game.
struct PartVerdict {
    QString part;
    qint64 size = 0;
    PartOutcome outcome = PartOutcome::Stopped;
    // An earlier run removed it as corrupt (the record says so).
    bool removedBefore = false;
};

struct GameSummary {
    QString game; // the launcher edition's name
    QList<PartVerdict> parts;
};

// The summary's lines, in the interface language (context "QMessageBox"):
// one or two per game, then what to do next. lookedIn names where the
// launchers' data was looked for, for a run that found no game. Any thread.
QStringList SummaryLines(const QList<GameSummary> &games, const QString &lookedIn);

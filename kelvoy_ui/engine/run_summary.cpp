#include "run_summary.h"

#include <QCoreApplication>

namespace {

QString Text(const char *key)
{
    return QCoreApplication::translate("QMessageBox", key);
}

// "001" of "tamsbrook_1.0.0_V.zip.001".
QString PartNumber(const QString &part)
{
    const int dot = part.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? part : part.mid(dot + 1);
}

bool Corrupt(PartOutcome outcome)
{
    return outcome == PartOutcome::Removed || outcome == PartOutcome::RemoveFailed;
}

} // namespace

QStringList SummaryLines(const QList<GameSummary> &games, const QString &lookedIn)
{
    QStringList lines;
    if (games.isEmpty())
        return {lookedIn.isEmpty() ? Text("summary no app data") : Text("summary no launcher data").arg(lookedIn)};
    bool corruptAny = false;
    bool uncheckedAny = false;
    bool again = false;
    for (const GameSummary &game : games) {
        int intact = 0, otherSize = 0, missing = 0, unchecked = 0;
        QStringList removed;
        QStringList corruptAgain;
        qint64 removedBytes = 0;
        for (const PartVerdict &verdict : game.parts) {
            switch (verdict.outcome) {
            case PartOutcome::Matched:
                ++intact;
                break;
            case PartOutcome::Removed:
                removed << PartNumber(verdict.part);
                removedBytes += verdict.size;
                break;
            case PartOutcome::SizeDiffers:
                ++otherSize;
                break;
            case PartOutcome::Missing:
            case PartOutcome::Vanished:
                ++missing;
                break;
            case PartOutcome::RemoveFailed:
            case PartOutcome::Unproven:
            case PartOutcome::Stopped:
                ++unchecked;
                break;
            }
            corruptAny = corruptAny || Corrupt(verdict.outcome);
            if (Corrupt(verdict.outcome) && verdict.removedBefore)
                corruptAgain << PartNumber(verdict.part);
        }
        lines << Text("summary game").arg(game.game).arg(intact).arg(removed.size()).arg(otherSize).arg(missing);
        if (!removed.isEmpty()) {
            lines << Text("summary removed")
                         .arg(game.game, removed.join(QStringLiteral(", ")),
                              QString::number(removedBytes / 1e9, 'f', 1));
        }
        if (unchecked > 0) {
            uncheckedAny = true;
            lines << Text("summary unchecked").arg(game.game).arg(unchecked);
        }
        if (!corruptAgain.isEmpty()) {
            again = true;
            lines << Text("summary corrupt again").arg(game.game, corruptAgain.join(QStringLiteral(", ")));
        }
    }
    if (again)
        lines << Text("summary check this machine");
    else if (!corruptAny && !uncheckedAny)
        lines << Text("summary nothing removed");
    return lines;
}

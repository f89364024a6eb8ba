/*
 * Turns the verdicts of a run into the translated lines that sum it up. SummaryLines walks the
 * games once: CountsLine totals each game's outcomes, PartLine explains single parts, and the
 * flags and per-drive sums gathered on the way decide the drive lines and the closing hint.
 * VersionOf and OtherVersionsIn read versions out of part names through the one pattern in
 * PartName. Texts are looked up by key, so the order of the arguments given to each must fit the
 * placeholders of its translation.
 */
#include "run_summary.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QVersionNumber>

#include "byte_amount.h"

#ifdef Q_OS_WIN
#include "wine_host_win.h"
#endif

namespace kelvoy {

namespace {

QString Text(const char *key)
{
    return QCoreApplication::translate("QMessageBox", key);
}

// A key with plural forms: %n is count.
QString Counted(const char *key, int count)
{
    return QCoreApplication::translate("QMessageBox", key, nullptr, count);
}

// "001" of "tamsbrook_1.0.0_V.zip.001".
QString PartNumber(const QString &part)
{
    const int dot = part.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? part : part.mid(dot + 1);
}

// A part's name as its stem, version and tail: "tamsbrook", "1.0.0",
// "V.zip.001".
const QRegularExpression &PartName()
{
    // The stem is matched lazily, so the first piece that looks like a version wins: "a_1.0_2.0_b"
    // splits into "a", "1.0" and "2.0_b". Digits without a dot count as a version too.
    static const QRegularExpression name(QStringLiteral("^(.+?)_([0-9]+(?:\\.[0-9]+)*)_(.+)$"));
    return name;
}

// Two sizes told apart: as amounts, or in bytes where those read the same.
QPair<QString, QString> TwoSizes(qint64 found, qint64 expected)
{
    if (ByteAmount(found) != ByteAmount(expected))
        return {ByteAmount(found), ByteAmount(expected)};
    return {Text("summary bytes").arg(found), Text("summary bytes").arg(expected)};
}

// True whether or not the removal worked. Downloaded takes only Removed of these two, as a part
// that could not be removed is still in place.
bool Corrupt(PartOutcome outcome)
{
    return outcome == PartOutcome::Removed || outcome == PartOutcome::RemoveFailed;
}

// What the launcher must download again for a part.
bool Downloaded(PartOutcome outcome)
{
    return outcome == PartOutcome::Removed || outcome == PartOutcome::Missing || outcome == PartOutcome::Vanished;
}

QString JoinedNumbers(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

// The line for a part the user may have to act on, or empty.
QString PartLine(const QString &game, const PartVerdict &verdict)
{
    const QString number = PartNumber(verdict.part);
    const QString reason = QString::fromStdString(verdict.detail.reason);
    const QString path = QDir::toNativeSeparators(verdict.path);
    switch (verdict.outcome) {
    case PartOutcome::RemoveFailed:
        switch (verdict.detail.cause) {
        case PartCause::InUse:
            // One arg call with all the strings fills the placeholders in a single pass; chained
            // calls would also replace a "%1" that happens to stand in a name or path.
            return Text("summary kept in use").arg(game, number, reason, path);
        case PartCause::AccessDenied:
            return Text("summary kept access denied").arg(game, number, reason, path);
        default:
            return Text("summary kept refused").arg(game, number, reason, path);
        }
    case PartOutcome::Unproven:
        switch (verdict.detail.cause) {
        case PartCause::Unopened:
            return Text("summary unopened").arg(game, number, reason);
        case PartCause::ReadError:
            return Text("summary read error").arg(game, number, reason);
        case PartCause::Changed:
            return Text("summary changed").arg(game, number);
        case PartCause::Unconfirmed:
            return Text("summary unconfirmed").arg(game, number, reason);
        default:
            return Text("summary unchecked part").arg(game, number);
        }
    case PartOutcome::SizeDiffers: {
        const QPair<QString, QString> sizes = TwoSizes(verdict.detail.found, verdict.size);
        return Text("summary other size").arg(game, number, sizes.first, sizes.second);
    }
    // Stopped ends here too, so a part the run did not get to shows only in the counts.
    default:
        return QString();
    }
}

// The kinds of outcome a game's parts have, in a fixed order, with their
// counts; only those that occur.
QString CountsLine(const GameSummary &game)
{
    int intact = 0, removed = 0, kept = 0, unread = 0, changed = 0, otherSize = 0, missing = 0;
    for (const PartVerdict &verdict : game.parts) {
        switch (verdict.outcome) {
        case PartOutcome::Matched:
            ++intact;
            break;
        case PartOutcome::Removed:
            ++removed;
            break;
        case PartOutcome::RemoveFailed:
            ++kept;
            break;
        case PartOutcome::Unproven:
        case PartOutcome::Stopped:
            // Only the Changed cause has a count of its own; the other causes add to unread,
            // whether the part is Unproven or Stopped.
            if (verdict.detail.cause == PartCause::Changed)
                ++changed;
            else
                ++unread;
            break;
        case PartOutcome::SizeDiffers:
            ++otherSize;
            break;
        case PartOutcome::Missing:
        case PartOutcome::Vanished:
            ++missing;
            break;
        }
    }
    // The order of this table is the order in the line. Three intact parts and one removed give
    // two pieces, and the five zero counts are left out.
    const struct {
        int count;
        const char *key;
    } kinds[] = {{intact, "summary count intact"},     {removed, "summary count removed"},
                 {kept, "summary count kept corrupt"}, {unread, "summary count unread"},
                 {changed, "summary count changed"},   {otherSize, "summary count other size"},
                 {missing, "summary count missing"}};
    QStringList counts;
    for (const auto &kind : kinds) {
        if (kind.count > 0)
            counts << Counted(kind.key, kind.count);
    }
    return Text("summary game").arg(game.game, counts.join(Text("summary separator")));
}

QString MachineHint()
{
#ifdef Q_OS_WIN
    // A Windows build under Wine falls through to the Linux text, since the machine to check is
    // the host.
    if (!RunningUnderWine())
        return Text("summary check this machine");
#endif
    return Text("summary check this machine linux");
}

} // namespace

QString VersionOf(const QString &part)
{
    const QRegularExpressionMatch match = PartName().match(part);
    return match.hasMatch() ? match.captured(2) : QString();
}

QStringList OtherVersionsIn(const QString &folder, const GameResFileList &files)
{
    QStringList versions;
    // QDir::System also lists entries that Files alone leaves out, such as broken links on Linux;
    // only their names matter here.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name);
    for (const GameResFileInfo &row : files) {
        const QRegularExpressionMatch known = PartName().match(row.name);
        if (!known.hasMatch())
            continue;
        for (const QString &entry : entries) {
            const QRegularExpressionMatch found = PartName().match(entry);
            // Stem and tail must both match a catalogue part. With "tamsbrook_1.0.0_V.zip.001" in
            // files, "tamsbrook_1.0.1_V.zip.001" adds "1.0.1", while a tail of "V.zip.009" adds
            // nothing unless the catalogue has that part. Further parts of the same version do not
            // add it twice.
            if (found.hasMatch() && found.captured(1) == known.captured(1) && found.captured(3) == known.captured(3) &&
                found.captured(2) != known.captured(2) && !versions.contains(found.captured(2)))
                versions << found.captured(2);
        }
    }
    // Compared by number, so 1.9.0 comes before 1.10.0; as plain text they would be the other way
    // round.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
    });
    return versions;
}

QStringList SummaryLines(const QList<GameSummary> &games, const QString &lookedIn)
{
    QStringList lines;
    if (games.isEmpty())
        return {lookedIn.isEmpty() ? Text("summary no app data") : Text("summary no launcher data").arg(lookedIn)};
    bool corruptAny = false;
    bool keptAny = false;
    bool again = false;
    // Per drive, in the order first met: a folder on it, and what must come again.
    QStringList drives;
    // A QMap iterates in key order, so drives is kept beside it to preserve the order in which the
    // drives were met.
    QMap<QString, QPair<QString, qint64>> needs;
    QMap<QString, qint64> free;
    for (const GameSummary &game : games) {
        lines << CountsLine(game);
        QStringList removed;
        QStringList corruptAgain;
        qint64 removedBytes = 0;
        qint64 need = 0;
        QStringList partLines;
        for (const PartVerdict &verdict : game.parts) {
            if (verdict.outcome == PartOutcome::Removed) {
                removed << PartNumber(verdict.part);
                removedBytes += verdict.size;
            }
            // Wider than removedBytes: with a 2 GB part removed and a 3 GB part missing,
            // removedBytes is 2 GB and need is 5 GB.
            if (Downloaded(verdict.outcome))
                need += verdict.size;
            corruptAny = corruptAny || Corrupt(verdict.outcome);
            keptAny = keptAny || verdict.outcome == PartOutcome::RemoveFailed ||
                      verdict.outcome == PartOutcome::Unproven || verdict.outcome == PartOutcome::Stopped;
            if (Corrupt(verdict.outcome) && verdict.removedBefore)
                corruptAgain << PartNumber(verdict.part);
            const QString line = PartLine(game.game, verdict);
            if (!line.isEmpty())
                partLines << line;
        }
        if (!removed.isEmpty()) {
            lines << Counted("summary removed", removed.size())
                         .arg(game.game, JoinedNumbers(removed), ByteAmount(removedBytes));
        }
        lines << partLines;
        if (!game.otherVersions.isEmpty()) {
            lines << Text("summary other version")
                         .arg(game.game, game.otherVersions.join(Text("summary separator")), game.version);
        }
        if (!corruptAgain.isEmpty()) {
            again = true;
            lines << Counted("summary corrupt again", corruptAgain.size()).arg(game.game, JoinedNumbers(corruptAgain));
        }
        // A game whose free space or drive is unknown adds nothing to the drive lines.
        if (game.free >= 0 && !game.drive.isEmpty()) {
            if (!drives.contains(game.drive)) {
                drives << game.drive;
                // The first game on a drive supplies the folder and the free space shown; later
                // ones only add to the need.
                needs.insert(game.drive, {QDir::toNativeSeparators(game.folder), 0});
                free.insert(game.drive, game.free);
            }
            needs[game.drive].second += need;
        }
    }
    for (const QString &drive : drives) {
        const QPair<QString, qint64> &need = needs.value(drive);
        if (need.second <= 0)
            continue;
        // The need is summed over the drive's games: with 6 GB free, games needing 3 GB and 5 GB
        // are short together, though each alone would fit. Exactly enough space does not count as
        // short.
        const char *key = free.value(drive) < need.second ? "summary space short" : "summary space";
        lines << Text(key).arg(need.first, ByteAmount(free.value(drive)), ByteAmount(need.second));
    }
    // A repeated corruption takes precedence over the other closing line. That one appears only
    // when no part was corrupt, unproven or stopped; missing parts and parts of another size do
    // not suppress it.
    if (again)
        lines << MachineHint();
    else if (!corruptAny && !keptAny)
        lines << Text("summary nothing removed");
    return lines;
}

} // namespace kelvoy

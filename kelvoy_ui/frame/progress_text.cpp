/*
 * Turns timed byte counts into the progress bar's format string. Sample keeps a sliding window of
 * points, and Format compares its oldest and newest to get a speed and, over a long enough span, a
 * time left.
 */
#include "progress_text.h"

#include <QMessageBox>

#include "byte_amount.h"

#include <cmath>

namespace kelvoy {

namespace {

QString Duration(double seconds)
{
    // Rounded up, so a remainder above zero never shows as 0:00. 3725 seconds gives "2:05", padded
    // to "02:05" behind the hour: "1:02:05".
    const qint64 whole = static_cast<qint64>(std::ceil(seconds));
    const qint64 hours = whole / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(whole / 60 % 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return minutesSeconds;
    return QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds.rightJustified(5, QLatin1Char('0')));
}

} // namespace

void ProgressText::Sample(qint64 msecs, qint64 bytes, qint64 total, bool hashing)
{
    if (!hashing) {
        points_.clear();
        return;
    }
    points_.append({msecs, bytes, total});
    // Keep the newest sample at or before the span's start, so the span is full.
    while (points_.size() > 2 && points_.at(1).msecs <= msecs - kSpeedSpanMs)
        points_.removeFirst();
}

QString ProgressText::Format() const
{
    const QString percent = QStringLiteral("%p%");
    if (points_.size() < 2)
        return percent;
    const Point &first = points_.first();
    const Point &last = points_.last();
    const qint64 span = last.msecs - first.msecs;
    if (span < kFirstSpeedMs)
        return percent;
    const double bytesPerSecond = (last.bytes - first.bytes) / (span / 1000.0);
    const QString speed = ByteAmount(bytesPerSecond);
    // Also keeps a zero speed out of the division below, and a negative remainder out of the text.
    if (span < kSteadyMs || bytesPerSecond <= 0 || last.total < last.bytes)
        return QMessageBox::tr("progress speed").arg(speed);
    // 400 bytes over 4000 ms is 100 a second; with a total of 1000, 600 are left: "0:06".
    return QMessageBox::tr("progress time left").arg(speed, Duration((last.total - last.bytes) / bytesPerSecond));
}

} // namespace kelvoy

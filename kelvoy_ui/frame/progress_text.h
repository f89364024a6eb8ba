#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace kelvoy {

// The progress bar's text: the percentage, and while parts are hashed the
// speed over the last seconds and, once that has been steady for a few
// seconds, the time left for the whole run ("37% - 2.1 GB/s - 0:18 left").
// Fed with samples that carry their own time, from whatever clock the
// caller keeps. GUI thread.
class ProgressText {
public:
    // The speed is taken over the samples of this span.
    static constexpr qint64 kSpeedSpanMs = 5000;
    // Shortest span before a speed is shown, and before a time left is.
    static constexpr qint64 kFirstSpeedMs = 1000;
    static constexpr qint64 kSteadyMs = 3000;

    // At msecs: the bytes hashed so far, the bytes the run is to hash as far
    // as known, and whether parts are hashed now. A sample with nothing
    // hashed now starts afresh.
    void Sample(qint64 msecs, qint64 bytes, qint64 total, bool hashing);

    // The bar's format: "%p%" (the bar's own percentage), then what is known.
    QString Format() const;

private:
    struct Point {
        qint64 msecs;
        qint64 bytes;
        qint64 total;
    };
    QVector<Point> points_;
};

} // namespace kelvoy

// The progress bar's text from a table of samples, each at a time of the
// test's own clock, under the English catalogue.
#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

#include "progress_text.h"

using namespace kelvoy;

namespace {

// One reading passed to ProgressText::Sample: a time in milliseconds, the bytes hashed so far (a
// running total, not a step), the bytes known in all, and whether hashing is under way. The byte
// counts are doubles so that rows can write 10e9; format() casts them to qint64.
struct Point {
    qint64 msecs;
    double bytes;
    double total;
    bool hashing;
};

} // namespace

// QTest data columns go through the meta-type system, so addColumn and QFETCH need this type
// declared before they use it.
Q_DECLARE_METATYPE(QVector<Point>)

class TestProgressText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(translator_.load(QStringLiteral(":/translations/ui_en_US.qm")));
        // Installing does not pass ownership, so the translator is a member and outlives every
        // row.
        QVERIFY(QCoreApplication::installTranslator(&translator_));
    }

    void format_data()
    {
        QTest::addColumn<QVector<Point>>("points");
        QTest::addColumn<QString>("format");
        QTest::newRow("nothing hashed") << QVector<Point>{{0, 0, 10e9, false}} << QStringLiteral("%p%");
        QTest::newRow("one sample") << QVector<Point>{{0, 0, 10e9, true}} << QStringLiteral("%p%");
        QTest::newRow("under a second") << QVector<Point>{{0, 0, 10e9, true}, {500, 1e8, 10e9, true}}
                                        << QStringLiteral("%p%");
        // 1e9 bytes in 2 s is 500 MB/s in decimal units; 2 s is still short of the three needed
        // for a time left.
        QTest::newRow("a speed, not yet steady")
            << QVector<Point>{{0, 0, 10e9, true}, {2000, 1e9, 10e9, true}} << QStringLiteral("%p% - 500 MB/s");
        // 4.4e9 bytes in 4 s is 1.1 GB/s; the other 5.6e9 need about 5.09 s, shown rounded up as
        // 0:06.
        QTest::newRow("steady: the time left")
            << QVector<Point>{{0, 0, 10e9, true}, {2000, 1e9, 10e9, true}, {4000, 4.4e9, 10e9, true}}
            << QStringLiteral("%p% - 1.1 GB/s - 0:06 left");
        // From the sample at 4 s, 6e9 bytes in 6 s give 1.0 GB/s, where the whole run would
        // average 0.64; 3.6e9 bytes left round up to 0:04.
        QTest::newRow("only the last seconds count")
            << QVector<Point>{{0, 0, 10e9, true}, {4000, 0.4e9, 10e9, true}, {10000, 6.4e9, 10e9, true}}
            << QStringLiteral("%p% - 1.0 GB/s - 0:04 left");
        // 999e9 bytes at 1e8 a second take 9990 s, which is 2:46:30.
        QTest::newRow("hours left") << QVector<Point>{{0, 0, 1e12, true}, {10000, 1e9, 1e12, true}}
                                    << QStringLiteral("%p% - 100 MB/s - 2:46:30 left");
        QTest::newRow("more to hash than known: no time left")
            << QVector<Point>{{0, 0, 1e9, true}, {4000, 2e9, 1e9, true}} << QStringLiteral("%p% - 500 MB/s");
        QTest::newRow("hashing over: the percentage only")
            << QVector<Point>{{0, 0, 10e9, true}, {4000, 4.4e9, 10e9, true}, {5000, 4.4e9, 10e9, false}}
            << QStringLiteral("%p%");
        // The sample at 5.5 s stands alone after the break, so it gives no speed yet.
        QTest::newRow("hashing again: afresh") << QVector<Point>{{0, 0, 10e9, true},
                                                                 {4000, 4.4e9, 10e9, true},
                                                                 {5000, 4.4e9, 10e9, false},
                                                                 {5500, 4.5e9, 10e9, true}}
                                               << QStringLiteral("%p%");
    }

    // The percentage always; a speed over the last seconds once a second of
    // hashing is seen; the time left for the bytes still to hash once three
    // are.
    void format()
    {
        QFETCH(QVector<Point>, points);
        QFETCH(QString, format);
        ProgressText text;
        for (const Point &point : points)
            text.Sample(point.msecs, static_cast<qint64>(point.bytes), static_cast<qint64>(point.total), point.hashing);
        // The %p stays literal here, as QProgressBar replaces it with the percentage when drawing.
        QCOMPARE(text.Format(), format);
    }

private:
    QTranslator translator_;
};

QTEST_GUILESS_MAIN(TestProgressText)
#include "test_progress_text.moc"

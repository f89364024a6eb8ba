// The level-2 cache of the CPU as the system reports it: the sysfs reading on
// a copy of the tree, and the whole answer against getconf.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cpu_cache.h"

class TestCpuCache : public QObject {
    Q_OBJECT

private slots:
    void sizeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("kibibytes") << QStringLiteral("512K") << qint64(512 * 1024);
        QTest::newRow("a mebibyte in kibibytes") << QStringLiteral("1024K") << qint64(1024 * 1024);
        QTest::newRow("mebibytes") << QStringLiteral("32M") << qint64(32 * 1024 * 1024);
        QTest::newRow("bytes") << QStringLiteral("65536") << qint64(65536);
        QTest::newRow("a trailing newline") << QStringLiteral("2048K\n") << qint64(2048 * 1024);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("no number") << QStringLiteral("K") << qint64(0);
        QTest::newRow("another unit") << QStringLiteral("512X") << qint64(0);
        QTest::newRow("a number too large") << QStringLiteral("99999999999999999999K") << qint64(0);
    }

    // Linux writes a cache's size in kibibytes with a K, or larger units.
    void sizeText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QCOMPARE(qint64(kelvoy::CacheSizeText(text.toStdString())), bytes);
    }

    void sysfsTree_data()
    {
        QTest::addColumn<QStringList>("indexes"); // "level type size" of index0, index1, ...
        QTest::addColumn<qint64>("bytes");
        const QStringList epyc = {QStringLiteral("1 Data 32K"), QStringLiteral("1 Instruction 32K"),
                                  QStringLiteral("2 Unified 512K"), QStringLiteral("3 Unified 16384K")};
        QTest::newRow("an EPYC's four caches") << epyc << qint64(512 * 1024);
        QTest::newRow("a level-2 data cache")
            << QStringList{QStringLiteral("1 Data 64K"), QStringLiteral("2 Data 2M")} << qint64(2 * 1024 * 1024);
        QTest::newRow("only an instruction cache at level 2")
            << QStringList{QStringLiteral("1 Data 32K"), QStringLiteral("2 Instruction 256K")} << qint64(0);
        QTest::newRow("level 1 only") << QStringList{QStringLiteral("1 Unified 32K")} << qint64(0);
        QTest::newRow("nothing described") << QStringList() << qint64(0);
    }

    // cpu0's caches are index0, index1, ...: the level-2 one that holds data
    // gives its size.
    void sysfsTree()
    {
        QFETCH(QStringList, indexes);
        QFETCH(qint64, bytes);
        QTemporaryDir sysfs;
        QVERIFY(sysfs.isValid());
        for (int i = 0; i < indexes.size(); ++i) {
            const QStringList fields = indexes.at(i).split(QLatin1Char(' '));
            const QString folder = sysfs.filePath(QStringLiteral("devices/system/cpu/cpu0/cache/index%1").arg(i));
            QVERIFY(QDir().mkpath(folder));
            const char *names[] = {"level", "type", "size"};
            for (int f = 0; f < 3; ++f) {
                QFile file(folder + QLatin1Char('/') + QLatin1String(names[f]));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(fields.at(f).toUtf8() + '\n');
            }
        }
        QCOMPARE(qint64(kelvoy::Level2CacheBytesIn(QFile::encodeName(sysfs.path()).toStdString())), bytes);
    }

    // The answer is the system's own: getconf's, or the sysfs tree's where
    // getconf has none.
    void asTheSystemSaysIt()
    {
        QProcess getconf;
        getconf.start(QStringLiteral("getconf"), {QStringLiteral("LEVEL2_CACHE_SIZE")});
        const bool ran = getconf.waitForFinished(10000) && getconf.exitCode() == 0;
        const qint64 reported = ran ? getconf.readAllStandardOutput().trimmed().toLongLong() : 0;
        const qint64 expected = reported > 0 ? reported : qint64(kelvoy::Level2CacheBytesIn("/sys"));
        QCOMPARE(qint64(kelvoy::Level2CacheBytes()), expected);
    }
};

QTEST_GUILESS_MAIN(TestCpuCache)
#include "test_cpu_cache.moc"

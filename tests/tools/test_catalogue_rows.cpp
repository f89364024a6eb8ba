// catalogue_rows on prepared folders: the rows of one version's parts, in
// name order, as the compiled catalogue spells them; nothing for a version
// that is not there.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

QString Part(const QString &version, int number)
{
    return QStringLiteral("tamsbrook_%1_V.zip.%2").arg(version).arg(number, 3, 10, QLatin1Char('0'));
}

// The tool's run on folder for version: exit code and standard output, its
// line ends as "\n" (on Windows the console's text mode writes CR LF).
QPair<int, QString> Run(const QString &folder, const QString &version)
{
    QProcess tool;
    tool.start(QStringLiteral(CATALOGUE_ROWS_EXE), {folder, version});
    if (!tool.waitForFinished(60000))
        return {-1, QString()};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput().replace("\r\n", "\n"))};
}

} // namespace

class TestCatalogueRows : public QObject {
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("exitCode");
        // Ten parts: a group of eight lanes, then one of two.
        QTest::newRow("ten parts of 1.0.1") << 10 << QStringLiteral("1.0.1") << 0;
        QTest::newRow("a version not there") << 10 << QStringLiteral("2.0.0") << 1;
    }

    // Beside the ten parts of 1.0.1 lies one of 1.0.0, which is not printed.
    void rows()
    {
        QFETCH(int, parts);
        QFETCH(QString, version);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString expected;
        for (int n = 1; n <= parts; ++n) {
            // Sizes across the tool's 4 MiB reads; part 003 is exactly one.
            const QByteArray bytes = PartBytes(n == 3 ? 4 * 1024 * 1024 : 1000 * n + 8191, n);
            QVERIFY(WriteFile(dir.filePath(Part(QStringLiteral("1.0.1"), n)), bytes));
            expected += QStringLiteral("            {QStringLiteral(\"%1\"), Q_INT64_C(%2),\n"
                                       "             QStringLiteral(\"%3\")},\n")
                            .arg(Part(QStringLiteral("1.0.1"), n))
                            .arg(bytes.size())
                            .arg(UpperMd5(bytes));
        }
        QVERIFY(WriteFile(dir.filePath(Part(QStringLiteral("1.0.0"), 1)), PartBytes(100, 99)));

        const QPair<int, QString> run = Run(dir.path(), version);
        QCOMPARE(run.first, exitCode);
        QCOMPARE(run.second, exitCode == 0 ? expected : QString());
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRows)
#include "test_catalogue_rows.moc"

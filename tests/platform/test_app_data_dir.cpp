/*
 * Builds a throwaway home and Wine prefix for each row, points the environment at them and
 * compares the folder kelvoy::AppDataDir returns with the expected one. The environment belongs to
 * the whole process, so each row sets or clears USER, HOME, APPDATA and WINEPREFIX before the
 * call, and nothing carries over from the row before.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "app_data_dir.h"

// The application-data folder off Windows: APPDATA first, then the default
// Wine prefix's roaming folder when it exists, else nothing.
class TestAppDataDir : public QObject {
    Q_OBJECT

private slots:
    void resolution_data()
    {
        QTest::addColumn<QString>("appData"); // "<unset>" leaves APPDATA unset
        QTest::addColumn<QString>("prefix");  // "prefix", "home" or "none": where a Wine prefix lives
        QTest::addColumn<bool>("roamingExists");
        QTest::addColumn<QString>("expected"); // "appdata", "prefix", "home" or empty
        QTest::newRow("APPDATA set wins over a prefix")
            << QStringLiteral("/data/Roaming Dir") << QStringLiteral("prefix") << true << QStringLiteral("appdata");
        // A null QString is written as an empty variable, which must count the same as an unset
        // one.
        QTest::newRow("APPDATA empty, WINEPREFIX roaming")
            << QString() << QStringLiteral("prefix") << true << QStringLiteral("prefix");
        QTest::newRow("APPDATA unset, WINEPREFIX roaming")
            << QStringLiteral("<unset>") << QStringLiteral("prefix") << true << QStringLiteral("prefix");
        QTest::newRow("APPDATA unset, ~/.wine roaming")
            << QStringLiteral("<unset>") << QStringLiteral("home") << true << QStringLiteral("home");
        QTest::newRow("APPDATA unset, prefix without roaming")
            << QStringLiteral("<unset>") << QStringLiteral("prefix") << false << QString();
        QTest::newRow("APPDATA empty, no prefix") << QString() << QStringLiteral("none") << false << QString();
    }

    void resolution()
    {
        QFETCH(QString, appData);
        QFETCH(QString, prefix);
        QFETCH(bool, roamingExists);
        QFETCH(QString, expected);

        QTemporaryDir home;
        QTemporaryDir winePrefix;
        const QString user = QStringLiteral("gamer");
        qputenv("USER", user.toUtf8());
        // An empty temporary home keeps a real ~/.wine on the machine from changing the result.
        qputenv("HOME", home.path().toUtf8());
        if (appData == QLatin1String("<unset>"))
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", appData.toUtf8());

        QString prefixPath;
        if (prefix == QLatin1String("prefix")) {
            prefixPath = winePrefix.path();
            qputenv("WINEPREFIX", prefixPath.toUtf8());
        } else {
            qunsetenv("WINEPREFIX");
            if (prefix == QLatin1String("home"))
                prefixPath = home.filePath(QStringLiteral(".wine"));
        }
        // With "none" the prefix is empty and this path starts at the filesystem root, so such a
        // row must keep roamingExists false or mkpath would try to create it there.
        const QString roaming =
            prefixPath + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/AppData/Roaming");
        if (roamingExists)
            QVERIFY(QDir().mkpath(roaming));

        // Stays empty when no folder is expected. "prefix" and "home" share one branch because
        // prefixPath already tells them apart.
        QString wanted;
        if (expected == QLatin1String("appdata"))
            wanted = appData;
        else if (!expected.isEmpty())
            wanted = roaming;
        QCOMPARE(QString::fromStdString(kelvoy::AppDataDir()), wanted);
    }
};

QTEST_GUILESS_MAIN(TestAppDataDir)
#include "test_app_data_dir.moc"

/*
 * Checks how kelvoy::ResolveWindowsPath turns a Windows path into a path below a Wine prefix, and
 * how kelvoy::WinePrefixOf finds the prefix a folder lies in. initTestCase builds one prefix with
 * real folders and drive links before the other tests run, and these share it through root_ and
 * prefix_ and only read it. The rows write the prefix as "%P", which each test replaces by the
 * real path.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "wine_path.h"

// Windows install paths of a launcher under Wine, followed through a prepared
// prefix's drive links as `winepath -u` would.
class TestWinePath : public QObject {
    Q_OBJECT

private:
    // A member rather than a local, so the tree lasts until the test object is destroyed.
    QTemporaryDir root_;
    QString prefix_;

    static std::string Std(const QString &text) { return text.toUtf8().toStdString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(root_.isValid());
        prefix_ = root_.filePath(QStringLiteral("wine prefix"));
        const QString elsewhere = root_.filePath(QStringLiteral("other disk"));
        // Data and DATA side by side need a case-sensitive file system; they set up the ambiguous
        // match.
        for (const QString &dir : {QStringLiteral("/dosdevices"), QStringLiteral("/drive_c/Games/Orvex 游戏"),
                                   QStringLiteral("/drive_c/Twin/Data"), QStringLiteral("/drive_c/Twin/DATA"),
                                   QStringLiteral("/drive_c/users/me/AppData/Roaming")})
            QVERIFY(QDir().mkpath(prefix_ + dir));
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/SteamLibrary/Orvex")));
        // A relative target is read from the folder that holds the link, so "../drive_c" leads
        // from dosdevices to the prefix's drive_c. Drive d: has an absolute target outside the
        // prefix instead.
        QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix_ + QStringLiteral("/dosdevices/c:")));
        QVERIFY(QFile::link(elsewhere, prefix_ + QStringLiteral("/dosdevices/d:")));
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("expected"); // "%P" the prefix's dosdevices, "" none

        QTest::newRow("drive C, backslashes")
            << QStringLiteral("C:\\Games\\Orvex 游戏") << QStringLiteral("%P/c:/Games/Orvex 游戏");
        // The trailing slash is dropped from the result.
        QTest::newRow("drive C, forward slashes")
            << QStringLiteral("C:/Games/Orvex 游戏/") << QStringLiteral("%P/c:/Games/Orvex 游戏");
        // The result takes the spelling found on disk, not the one in the request.
        QTest::newRow("lower-case drive, other letter case")
            << QStringLiteral("c:\\GAMES\\orvex 游戏") << QStringLiteral("%P/c:/Games/Orvex 游戏");
        QTest::newRow("second drive linked elsewhere")
            << QStringLiteral("D:\\steamlibrary\\Orvex") << QStringLiteral("%P/d:/SteamLibrary/Orvex");
        // No folder x exists, yet "x\.." cancels out, leaving Games and then the Orvex folder.
        QTest::newRow("dot and dot-dot") << QStringLiteral("C:\\Games\\.\\x\\..\\Orvex 游戏")
                                         << QStringLiteral("%P/c:/Games/Orvex 游戏");
        QTest::newRow("missing component kept as written")
            << QStringLiteral("C:\\Games\\Gone") << QStringLiteral("%P/c:/Games/Gone");
        // "data" equals neither Data nor DATA exactly and matches both when case is ignored, so no
        // choice is made.
        QTest::newRow("ambiguous case match") << QStringLiteral("C:\\Twin\\data") << QString();
        QTest::newRow("drive without a link") << QStringLiteral("E:\\Games") << QString();
        QTest::newRow("UNC path") << QStringLiteral("\\\\server\\share\\Games") << QString();
        QTest::newRow("relative path") << QStringLiteral("Games\\Orvex") << QString();
        // Without a separator after the colon, Windows reads the path from the drive's current
        // folder, which is not known here.
        QTest::newRow("drive-relative path") << QStringLiteral("C:Games") << QString();
        QTest::newRow("Unix path") << QStringLiteral("/srv/games") << QString();
    }

    // Drive links, separators and Windows' case-insensitive names; anything
    // that is no drive-letter path, or cannot be matched, resolves to nothing.
    void resolve()
    {
        QFETCH(QString, windowsPath);
        QFETCH(QString, expected);
        expected.replace(QStringLiteral("%P"), prefix_ + QStringLiteral("/dosdevices"));
        // Expected paths keep the link name, as in "%P/c:/Games", instead of the link's target. An
        // empty result equals QString(), since QString's comparison does not tell null from empty.
        QCOMPARE(QString::fromStdString(kelvoy::ResolveWindowsPath(Std(prefix_), Std(windowsPath))), expected);
    }

    void prefixOf_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inPrefix");
        // Five steps up, by way of AppData, me, users and drive_c, reach the folder with
        // dosdevices.
        QTest::newRow("the roaming folder") << QStringLiteral("%P/drive_c/users/me/AppData/Roaming") << true;
        // The search begins with the folder itself, not with its parent.
        QTest::newRow("the prefix itself") << QStringLiteral("%P") << true;
        // Drive d: links to this folder, but a link pointing at it does not make it part of the
        // prefix.
        QTest::newRow("outside any prefix") << root_.filePath(QStringLiteral("other disk")) << false;
        QTest::newRow("empty") << QString() << false;
    }

    // The prefix is the nearest folder up the tree that holds "dosdevices".
    void prefixOf()
    {
        QFETCH(QString, folder);
        QFETCH(bool, inPrefix);
        folder.replace(QStringLiteral("%P"), prefix_);
        QCOMPARE(QString::fromStdString(kelvoy::WinePrefixOf(Std(folder))), inPrefix ? prefix_ : QString());
    }
};

QTEST_GUILESS_MAIN(TestWinePath)
#include "test_wine_path.moc"

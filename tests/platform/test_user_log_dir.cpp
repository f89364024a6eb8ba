/*
 * Checks which folder kelvoy::UserLogDir derives from the process environment, and how
 * kelvoy::MakeDirectories creates a chain of folders or fails to. The resolution test takes its
 * rows from resolution_data and changes XDG_STATE_HOME and HOME of the running process around a
 * single call. The two folder tests work on real files, each below its own QTemporaryDir, which
 * deletes its tree when it goes out of scope, so they depend on no order.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include "make_directories.h"
#include "user_log_dir.h"

// The user's own log folder off Windows, after the XDG base directories, and
// the folders made for it: the user's alone, existing ones left as they are.
class TestUserLogDir : public QObject {
    Q_OBJECT

private:
    static constexpr QFileDevice::Permissions kOwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Together with kOwnerOnly this covers the nine rwx bits of a Unix mode. Masking with the two
    // keeps out the separate User flags that QFile::permissions also reports for the current user.
    static constexpr QFileDevice::Permissions kGroupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                QFileDevice::WriteOther | QFileDevice::ExeOther;

    static QString Unix(const std::string &utf8) { return QString::fromStdString(utf8); }

private slots:
    void resolution_data()
    {
        QTest::addColumn<QString>("stateHome"); // "<unset>" leaves XDG_STATE_HOME unset
        QTest::addColumn<QString>("home");      // "<unset>" leaves HOME unset
        QTest::addColumn<QString>("expected");  // "<passwd>" stands for the password database's home folder

        QTest::newRow("XDG_STATE_HOME absolute") << QStringLiteral("/var/state home") << QStringLiteral("/home/u")
                                                 << QStringLiteral("/var/state home/dunmarrow/log");
        // QString() becomes an empty value, so the variable is set but holds nothing; that is a
        // different state from the unset row below and must give the same fallback.
        QTest::newRow("XDG_STATE_HOME empty")
            << QString() << QStringLiteral("/home/u") << QStringLiteral("/home/u/.local/state/dunmarrow/log");
        QTest::newRow("XDG_STATE_HOME relative") << QStringLiteral("state") << QStringLiteral("/home/u")
                                                 << QStringLiteral("/home/u/.local/state/dunmarrow/log");
        QTest::newRow("XDG_STATE_HOME unset") << QStringLiteral("<unset>") << QStringLiteral("/home/u")
                                              << QStringLiteral("/home/u/.local/state/dunmarrow/log");
        // With neither variable to go by, the home folder can only come from the password
        // database.
        QTest::newRow("HOME unset") << QStringLiteral("<unset>") << QStringLiteral("<unset>")
                                    << QStringLiteral("<passwd>/.local/state/dunmarrow/log");
        QTest::newRow("HOME empty") << QStringLiteral("<unset>") << QString()
                                    << QStringLiteral("<passwd>/.local/state/dunmarrow/log");
    }

    // XDG_STATE_HOME is taken only when set, not empty and absolute; else the home folder's .local/state.
    void resolution()
    {
        QFETCH(QString, stateHome);
        QFETCH(QString, home);
        QFETCH(QString, expected);

        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        // The marker is needed because an empty string already stands for a variable that is set
        // but empty.
        if (stateHome == QLatin1String("<unset>"))
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", stateHome.toUtf8());
        if (home == QLatin1String("<unset>"))
            qunsetenv("HOME");
        else
            qputenv("HOME", home.toUtf8());

        const QString got = Unix(kelvoy::UserLogDir());
        // Written back before the first check, because a failing QVERIFY or QCOMPARE returns from
        // the method at once.
        qputenv("XDG_STATE_HOME", savedState);
        qputenv("HOME", savedHome);

        const passwd *pw = ::getpwuid(::getuid());
        // getpwuid gives null when the user has no entry, so pw is tested before pw_dir is read.
        QVERIFY(pw && pw->pw_dir);
        // Only the two HOME rows contain the marker; in the others the replacement finds nothing
        // and the text is compared as written.
        QCOMPARE(got, expected.replace(QStringLiteral("<passwd>"), QString::fromLocal8Bit(pw->pw_dir)));
    }

    // The missing folders are made for the user alone; a folder that already exists keeps its access.
    void makesUserOnlyFolders()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString existing = root.filePath(QStringLiteral("state"));
        QVERIFY(QDir().mkdir(existing));
        // Mode 0755, set explicitly below so that the umask has no say in the starting state.
        const QFileDevice::Permissions open = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(existing, open));
        const QString dir = existing + QStringLiteral("/dunmarrow/log");

        std::string error;
        QVERIFY2(kelvoy::MakeDirectories(dir.toStdString(), true, error), error.c_str());
        // The second call finds the whole chain in place and must succeed as well: existing
        // folders are no error.
        QVERIFY2(kelvoy::MakeDirectories(dir.toStdString(), true, error), error.c_str());

        // The folder in between is checked too, not just the last one. Access for the owner must
        // be complete, and no bit for group or others may be set.
        for (const QString &made : {existing + QStringLiteral("/dunmarrow"), dir}) {
            const QFileDevice::Permissions got = QFile::permissions(made);
            QVERIFY2((got & kOwnerOnly) == kOwnerOnly && (got & kGroupAndOthers) == 0, qPrintable(made));
        }
        // Still 0755 after both calls: making folders below it must not tighten the parent.
        QCOMPARE(QFile::permissions(existing) & (kOwnerOnly | kGroupAndOthers), open);
    }

    // A file where a folder is needed fails with the system's words, and nothing is made below it.
    void fileInTheWay()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile file(root.filePath(QStringLiteral("dunmarrow")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        std::string error;
        QVERIFY(!kelvoy::MakeDirectories(root.filePath(QStringLiteral("dunmarrow/log")).toStdString(), true, error));
        // The system's wording for ENOTDIR, the error for a path that goes on below a plain file.
        // The comparison is exact, so a path or prefix added to the message would fail here.
        QCOMPARE(Unix(error), QStringLiteral("Not a directory"));
        QVERIFY(QFileInfo(file).isFile());
    }
};

QTEST_GUILESS_MAIN(TestUserLogDir)
#include "test_user_log_dir.moc"

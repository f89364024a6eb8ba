#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "fixture_writer.h"
#include "veskkv_data.h"

using namespace kelvoy;

// Reading while another process keeps writing the same store in
// multi-process mode: no read sees a half-written value, and the writer's
// store stays intact.
class TestKvstoreConcurrency : public QObject {
    Q_OBJECT

private:
    // A churn value of the fixture writer: {"seq":n,"fill":...} whose fill is
    // (n * 131) % 4096 copies of 'a' + n % 26.
    static bool IsCompleteChurnValue(const QByteArray &bytes)
    {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return false;
        const QJsonObject object = document.object();
        const int seq = object.value(QStringLiteral("seq")).toInt(-1);
        if (seq < 0)
            return false;
        const QString expected(int((unsigned(seq) * 131u) % 4096u), QChar(char('a' + seq % 26)));
        return object.value(QStringLiteral("fill")).toString() == expected;
    }

private slots:
    // A few hundred reads during continuous writes each return a complete value or empty; the final value is intact.
    void readsDuringWrites()
    {
        QTemporaryDir launcher;
        QTemporaryDir scratch;
        const QByteArray finalValue("{\"persistentInstallPath\":\"/games/zund\",\"seq\":\"final\"}");
        const QString finalFile = scratch.filePath(QStringLiteral("final.json"));
        {
            QFile file(finalFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(finalValue);
        }

        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(FixtureWriter::WriterPath(),
                     {QStringLiteral("--churn"), launcher.path(), QStringLiteral("gamedata.dat"),
                      QStringLiteral("zund_cn"), finalFile});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

        const std::string root = launcher.path().toUtf8().toStdString();
        int complete = 0;
        for (int i = 0; i < 300; ++i) {
            const std::string value = VeskkvData::GetDataValue("gamedata.dat", root, "zund_cn");
            if (value.empty())
                continue;
            const QByteArray bytes(value.data(), int(value.size()));
            QVERIFY2(IsCompleteChurnValue(bytes), bytes.left(80).constData());
            ++complete;
        }
        QVERIFY(writer.state() == QProcess::Running);
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        qInfo("%d of 300 reads returned a value", complete);
        QVERIFY(complete > 0);

        const std::string last = VeskkvData::GetDataValue("gamedata.dat", root, "zund_cn");
        QCOMPARE(QByteArray(last.data(), int(last.size())), finalValue);
    }
};

QTEST_GUILESS_MAIN(TestKvstoreConcurrency)
#include "test_kvstore_concurrency.moc"

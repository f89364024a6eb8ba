/*
 * Loads each compiled catalogue from the resources and compares its answers with the tables of
 * expected_texts.h. The _data methods turn each table row into one test per language, and the test
 * methods then load the catalogue named by the row into a translator of their own. Lookups through
 * QCoreApplication need that translator installed first. It is a local object whose destructor
 * uninstalls it, so no language carries over into the next row.
 */
#include <QCoreApplication>
#include <QResource>
#include <QTranslator>
#include <QtTest>

#include "expected_texts.h"

// The two embedded translation catalogues answer exactly the
// messages of expected_texts.h in the context "QMessageBox", those with
// plural forms by their count, and nothing else.
class TestCatalogues : public QObject {
    Q_OBJECT

private slots:
    void catalogueLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        QTest::newRow("zh_CN") << expected::kZhCatalogue << QStringLiteral("zh_CN");
        QTest::newRow("en_US") << expected::kEnCatalogue << QStringLiteral("en_US");
    }

    // Each catalogue is embedded uncompressed and declares its language.
    void catalogueLoads()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        QResource resource(path);
        QVERIFY(resource.isValid());
        // Fails if the resource build starts to compress the catalogues.
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        QTranslator translator;
        QVERIFY(translator.load(path));
        // The language is read from inside the catalogue, not from its file name, so two files
        // swapped by mistake are noticed here.
        QCOMPARE(translator.language(), language);
        QVERIFY(!translator.isEmpty());
    }

    void message_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("text");
        for (const expected::Message &m : expected::Messages()) {
            // The null text of the "help content" row is never made into a string; the help
            // function supplies the expected text instead.
            const bool help = m.zh == nullptr;
            // The language in front of the key keeps the row names distinct, since both catalogues
            // have the same keys.
            QTest::addRow("zh_CN %s", m.key) << expected::kZhCatalogue << QByteArray(m.key)
                                             << QString::fromUtf8(help ? expected::HelpTextZh() : QByteArray(m.zh));
            QTest::addRow("en_US %s", m.key) << expected::kEnCatalogue << QByteArray(m.key)
                                             << QString::fromUtf8(help ? expected::HelpTextEn() : QByteArray(m.en));
        }
    }

    // Every key of the table gives its translation under the installed catalogue.
    void message()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, key);
        QFETCH(QString, text);
        QTranslator translator;
        QVERIFY(translator.load(path));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // No count is passed, so markers such as %1 come back untouched, just as the table has
        // them.
        QCOMPARE(QCoreApplication::translate("QMessageBox", key.constData()), text);
    }

    void countedMessage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        for (const expected::CountedMessage &m : expected::CountedMessages()) {
            // The count is part of the name because each key occurs with 1 and with 2.
            QTest::addRow("zh_CN %s, %d", m.key, m.count)
                << expected::kZhCatalogue << QByteArray(m.key) << m.count << QString::fromUtf8(m.zh);
            QTest::addRow("en_US %s, %d", m.key, m.count)
                << expected::kEnCatalogue << QByteArray(m.key) << m.count << QString::fromUtf8(m.en);
        }
    }

    // Every key with plural forms gives the form of its count, %n filled in.
    void countedMessage()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, key);
        QFETCH(int, count);
        QFETCH(QString, text);
        QTranslator translator;
        QVERIFY(translator.load(path));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The lookup picks the plural form for count and replaces %n itself, so the expected text
        // gets the same replacement. For "summary count intact" with 2, both sides read "2
        // intact".
        QCOMPARE(QCoreApplication::translate("QMessageBox", key.constData(), nullptr, count),
                 QString(text).replace(QStringLiteral("%n"), QString::number(count)));
    }

    void unknownLookup_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("key");
        for (const QString &path : {expected::kZhCatalogue, expected::kEnCatalogue}) {
            // In ":/translations/ui_zh_CN.qm" the last underscore stands between zh and CN; two
            // characters back and five long gives "zh_CN".
            const QByteArray lang = path.mid(path.lastIndexOf(QLatin1Char('_')) - 2, 5).toLatin1();
            QTest::addRow("%s key outside the table", lang.constData())
                << path << QByteArray("QMessageBox") << QByteArray("not in the table");
            // "about" is in the table, so this row fails if lookups ever ignore letter case.
            QTest::addRow("%s key differing in case", lang.constData())
                << path << QByteArray("QMessageBox") << QByteArray("About");
            // The key exists, but under "QMessageBox"; a match on the key alone would return a
            // translation here.
            QTest::addRow("%s known key, context KelvoyFrame", lang.constData())
                << path << QByteArray("KelvoyFrame") << QByteArray("about");
            QTest::addRow("%s known key, context QDialog", lang.constData())
                << path << QByteArray("QDialog") << QByteArray("help content");
            QTest::addRow("%s window title", lang.constData())
                << path << QByteArray("KelvoyFrame") << QByteArray("Dunmarrow");
            QTest::addRow("%s log label", lang.constData()) << path << QByteArray("KelvoyFrame") << QByteArray("Log:");
        }
    }

    // A lookup that misses the context or the key yields the key itself.
    void unknownLookup()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, key);
        QTranslator translator;
        QVERIFY(translator.load(path));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // translate falls back to the source text when no installed translator knows it, so
        // getting the key back means nothing was found.
        QCOMPARE(QCoreApplication::translate(context.constData(), key.constData()), QString::fromUtf8(key));
    }

    void helpTextBytes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zh_CN") << expected::kZhCatalogue << expected::HelpTextZh();
        QTest::newRow("en_US") << expected::kEnCatalogue << expected::HelpTextEn();
    }

    // The help text survives compilation byte for byte: leading line feed,
    // eight-space indents, trailing eight spaces.
    void helpTextBytes()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        QTranslator translator;
        QVERIFY(translator.load(path));
        // Asks the translator directly, without installing it. A miss then gives a null string
        // rather than the key, and cannot be mistaken for a text.
        const QByteArray actual = translator.translate("QMessageBox", "help content").toUtf8();
        QCOMPARE(actual, bytes);

        const QList<QByteArray> lines = actual.split('\n');
        // One empty piece before the leading line feed, three items, and the blanks after the last
        // line feed.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(0).isEmpty());
        // The index doubles as the item number: piece 1 must begin with eight blanks and "1.",
        // piece 2 with "2.".
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(lines.at(i).startsWith("        " + QByteArray::number(i) + '.'), lines.at(i).constData());
        QCOMPARE(lines.at(4), QByteArray("        "));
    }

    // The double blank in the first English item is kept.
    void helpTextDoubleBlank()
    {
        QTranslator translator;
        QVERIFY(translator.load(expected::kEnCatalogue));
        const QString text = translator.translate("QMessageBox", "help content");
        // Searched for in the loaded catalogue, not in HelpTextEn, so blanks merged in the
        // translation source are noticed on their own.
        QVERIFY(text.contains(QStringLiteral("in Orvex. The retry  download will only download")));
    }
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "test_catalogues.moc"

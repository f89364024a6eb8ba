/*
 * Checks the embedded action images twice over, first by reading the PNG header bytes and then by
 * letting Qt decode the file, with path and edge length taken from image_data.
 */
#include <QFile>
#include <QImage>
#include <QResource>
#include <QtEndian>
#include <QtTest>

// The action images: PNG, 8-bit RGBA, of their fixed sizes, stored as is.
class TestImages : public QObject {
    Q_OBJECT

private slots:
    void image_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("exit") << QStringLiteral(":/images/exit.png") << 48;
        QTest::newRow("info") << QStringLiteral(":/images/info.png") << 48;
        QTest::newRow("create") << QStringLiteral(":/images/create.png") << 48;
        QTest::newRow("open") << QStringLiteral(":/images/open.png") << 128;
    }

    // The PNG header names the size, bit depth 8 and colour type 6 (RGBA).
    void image()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray png = file.readAll();
        QVERIFY(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
        // The eight signature bytes and a four-byte chunk length come first, so the chunk name is
        // at 12, width at 16, height at 20, bit depth at 24 and colour type at 25.
        QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size));
        QCOMPARE(int(png.at(24)), 8);
        QCOMPARE(int(png.at(25)), 6);

        // Decoding the image also covers the pixel data, which the header bytes say nothing about.
        const QImage image(path);
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
    }
};

QTEST_MAIN(TestImages)
#include "test_images.moc"

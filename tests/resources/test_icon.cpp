#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QResource>
#include <QtEndian>
#include <QtTest>

namespace {

const QString kIconPath = QStringLiteral(":/kelvoy_app_logo.ico");
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct IconEntry {
    int width;
    int height;
    int bitCount;
    QByteArray data;
};

quint16 U16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 U32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Reads an ICO directory; an empty list when the header or an entry's bounds
// are wrong.
QVector<IconEntry> ParseIco(const QByteArray &ico)
{
    QVector<IconEntry> entries;
    if (ico.size() < 6 || U16(ico, 0) != 0 || U16(ico, 2) != 1)
        return entries;
    const int count = U16(ico, 4);
    if (ico.size() < 6 + 16 * count)
        return entries;
    for (int i = 0; i < count; ++i) {
        const int at = 6 + 16 * i;
        const quint32 length = U32(ico, at + 8);
        const quint32 offset = U32(ico, at + 12);
        if (offset + quint64(length) > quint64(ico.size()))
            return {};
        const auto dim = [](char c) { return c == 0 ? 256 : int(quint8(c)); };
        entries.append({dim(ico.at(at)), dim(ico.at(at + 1)), U16(ico, at + 6), ico.mid(int(offset), int(length))});
    }
    return entries;
}

QByteArray IconBytes()
{
    QFile file(kIconPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The application icon: one ICO with thirteen sizes, embedded compressed,
// readable by Qt's ICO plugin.
class TestIcon : public QObject {
    Q_OBJECT

private slots:
    // The directory lists the thirteen sizes, largest first.
    void directorySizes()
    {
        const QVector<IconEntry> entries = ParseIco(IconBytes());
        QVector<int> sizes;
        for (const IconEntry &e : entries) {
            QCOMPARE(e.height, e.width);
            sizes << e.width;
        }
        QCOMPARE(sizes, (QVector<int>{256, 192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16}));
    }

    // The 256-pixel image is PNG-coded, 256 x 256.
    void largestIsPng()
    {
        const QVector<IconEntry> entries = ParseIco(IconBytes());
        QVERIFY(!entries.isEmpty());
        const QByteArray png = entries.first().data;
        QVERIFY(png.startsWith(kPngSignature));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), 256u);
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), 256u);
    }

    void bitmapEntry_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("size");
        const QVector<int> sizes{192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16};
        for (int i = 0; i < sizes.size(); ++i)
            QTest::addRow("%d", sizes.at(i)) << i + 1 << sizes.at(i);
    }

    // Every other image is an uncompressed 32-bit bitmap (colour plus alpha,
    // double height for the AND mask) of its listed size.
    void bitmapEntry()
    {
        QFETCH(int, index);
        QFETCH(int, size);
        const QVector<IconEntry> entries = ParseIco(IconBytes());
        QVERIFY(entries.size() > index);
        const IconEntry &e = entries.at(index);
        QCOMPARE(e.bitCount, 32);
        QVERIFY(!e.data.startsWith(kPngSignature));
        QVERIFY(e.data.size() >= 40);
        QCOMPARE(U32(e.data, 0), 40u);              // BITMAPINFOHEADER
        QCOMPARE(qint32(U32(e.data, 4)), size);     // width
        QCOMPARE(qint32(U32(e.data, 8)), 2 * size); // colour + mask rows
        QCOMPARE(U16(e.data, 14), quint16(32));     // bits per pixel
        QCOMPARE(U32(e.data, 16), 0u);              // BI_RGB
        const int maskStride = (size + 31) / 32 * 4;
        QCOMPARE(e.data.size(), 40 + size * size * 4 + maskStride * size);
    }

    // The icon is stored zlib-compressed in the bundle and expands on open.
    void storedCompressed()
    {
        QResource resource(kIconPath);
        QVERIFY(resource.isValid());
        QCOMPARE(resource.compressionAlgorithm(), QResource::ZlibCompression);
        QVERIFY(resource.size() < resource.uncompressedSize());
        QCOMPARE(qint64(IconBytes().size()), resource.uncompressedSize());
    }

    // Qt's ICO plugin reads all thirteen images, so the window icon loads.
    void loadsThroughIcoPlugin()
    {
        QImageReader reader(kIconPath);
        QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
        QCOMPARE(reader.imageCount(), 13);
        const QIcon icon(kIconPath);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        QVERIFY(icon.pixmap(QSize(32, 32)).toImage().hasAlphaChannel());
    }
};

QTEST_MAIN(TestIcon)
#include "test_icon.moc"

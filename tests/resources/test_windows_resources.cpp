#include <QFile>
#include <QtEndian>
#include <QtTest>

namespace {

constexpr int kRtIcon = 3;
constexpr int kRtGroupIcon = 14;
constexpr int kRtVersion = 16;
constexpr int kRtManifest = 24;

struct Resource {
    int type; // -1 when named by a string
    int id;   // -1 when named by a string
    QByteArray data;
};

quint16 U16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 U32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Reads one type or name field of a resource header: 0xFFFF then an ordinal,
// or a NUL-terminated UTF-16 string. Advances at past it.
int ReadOrdinal(const QByteArray &b, int &at)
{
    if (U16(b, at) == 0xFFFF) {
        const int ordinal = U16(b, at + 2);
        at += 4;
        return ordinal;
    }
    while (U16(b, at) != 0)
        at += 2;
    at += 2;
    return -1;
}

// The entries of a compiled .res file: headers and data, each DWORD-aligned.
QVector<Resource> ParseRes(const QByteArray &res)
{
    QVector<Resource> out;
    int at = 0;
    while (at + 8 <= res.size()) {
        const quint32 dataSize = U32(res, at);
        const quint32 headerSize = U32(res, at + 4);
        int field = at + 8;
        const int type = ReadOrdinal(res, field);
        const int id = ReadOrdinal(res, field);
        const int dataAt = at + int(headerSize);
        if (dataAt + qint64(dataSize) > res.size())
            return {};
        if (dataSize > 0)
            out.append({type, id, res.mid(dataAt, int(dataSize))});
        at = (dataAt + int(dataSize) + 3) & ~3;
    }
    return out;
}

QVector<Resource> OfType(int type)
{
    QFile file(QStringLiteral(KELVOY_UI_RES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVector<Resource> matching;
    for (const Resource &r : ParseRes(file.readAll()))
        if (r.type == type)
            matching.append(r);
    return matching;
}

} // namespace

// The executable's Windows resources, compiled from kelvoy_ui.rc with windres:
// the icon group, the version record and the manifest.
class TestWindowsResources : public QObject {
    Q_OBJECT

private slots:
    // One icon group of thirteen 32-bit images, 256 down to 16 pixels.
    void iconGroup()
    {
        const QVector<Resource> groups = OfType(kRtGroupIcon);
        QCOMPARE(groups.size(), 1);
        const QByteArray g = groups.first().data;
        QCOMPARE(U16(g, 2), quint16(1));
        const int count = U16(g, 4);
        QVector<int> sizes;
        for (int i = 0; i < count; ++i) {
            const int at = 6 + 14 * i;
            sizes << (quint8(g.at(at)) == 0 ? 256 : quint8(g.at(at)));
            QCOMPARE(U16(g, at + 6), quint16(32));
        }
        QCOMPARE(sizes, (QVector<int>{256, 192, 180, 128, 72, 64, 60, 48, 40, 32, 24, 20, 16}));
        QCOMPARE(OfType(kRtIcon).size(), 13);
    }

    // The fixed version record and the string table both give 1.0.3.
    void versionRecord()
    {
        const QVector<Resource> versions = OfType(kRtVersion);
        QCOMPARE(versions.size(), 1);
        const QByteArray v = versions.first().data;
        const int fixed = v.indexOf(QByteArray::fromHex("bd04effe"));
        QVERIFY(fixed > 0);
        QCOMPARE(U32(v, fixed + 8), 0x00010000u);  // file version 1.0
        QCOMPARE(U32(v, fixed + 12), 0x00030000u); // .3.0
        QCOMPARE(U32(v, fixed + 16), 0x00010000u); // product version 1.0
        QCOMPARE(U32(v, fixed + 20), 0x00030000u); // .3.0
        const QString strings = QString::fromUtf16(reinterpret_cast<const char16_t *>(v.constData()), v.size() / 2);
        QVERIFY(strings.contains(QStringLiteral("FileVersion")));
        QVERIFY(strings.contains(QStringLiteral("ProductVersion")));
        QVERIFY(strings.contains(QStringLiteral("1.0.3")));
    }

    // The manifest (id 1) asks for the invoking user's rights.
    void manifestAsInvoker()
    {
        const QVector<Resource> manifests = OfType(kRtManifest);
        QCOMPARE(manifests.size(), 1);
        QCOMPARE(manifests.first().id, 1);
        const QByteArray m = manifests.first().data;
        QVERIFY(m.contains("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
    }
};

QTEST_GUILESS_MAIN(TestWindowsResources)
#include "test_windows_resources.moc"

// Md5Digest gives Qt's digests, whatever the input's size and however
// it is fed.
#include <QCryptographicHash>
#include <QTest>

#include "log_capture.h"
#include "md5_digest.h"
#include "verification_fixture.h"

using namespace kelvoy;

using namespace verification;

namespace {

// The digest, or empty when Finish gives none.
QByteArray Finished(Md5Digest &md5)
{
    unsigned char out[16];
    return md5.Finish(out) ? QByteArray(reinterpret_cast<const char *>(out), 16) : QByteArray();
}

} // namespace

class TestMd5Digest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::Open(); }
    void init() { LogCapture::Take(); }

    void sameAsQt_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        for (const int size : {0, 1, 8191, 8192, 8193, 1024 * 1024 + 1}) {
            for (const int piece : {1000, 8192, 1024 * 1024}) {
                const QByteArray tag = QByteArray::number(size) + " bytes in pieces of " + QByteArray::number(piece);
                QTest::newRow(tag.constData()) << size << piece;
            }
        }
    }

    // Fed in pieces, the digest equals QCryptographicHash's over the whole input.
    void sameAsQt()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        const QByteArray bytes = PartBytes(size, 7);
        Md5Digest md5;
        for (int at = 0; at < size; at += piece)
            md5.Add(bytes.constData() + at, static_cast<std::size_t>(qMin(piece, size - at)));
        QCOMPARE(Finished(md5).toHex(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }

    // Without the system's MD5 the digest comes from the lanes' scalar code,
    // with one warning.
    void fallbackIsLogged()
    {
        if (qEnvironmentVariableIsEmpty("OPENSSL_CONF"))
            QSKIP("runs under the MD5-less OpenSSL configuration (test_md5_digest_fallback)");
        Md5Digest md5;
        md5.Add("abc", 3);
        QCOMPARE(Finished(md5).toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        QCOMPARE(LogCapture::Take(),
                 QStringList{QStringLiteral("warning|system md5 unavailable, using the scalar lane code")});
    }
};

QTEST_GUILESS_MAIN(TestMd5Digest)
#include "test_md5_digest.moc"

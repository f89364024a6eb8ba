// The compiled archive-part catalogue and the lists the worker builds from it.
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "game_res_catalogue.h"

using namespace kelvoy;

class TestGameResCatalogue : public QObject {
    Q_OBJECT

private slots:
    void rowsHoldTheirShape_data();
    void rowsHoldTheirShape();
    void wholeTableIsPinned();
};

void TestGameResCatalogue::rowsHoldTheirShape_data()
{
    QTest::addColumn<bool>("global");
    QTest::addColumn<QString>("game");
    QTest::newRow("CN") << false << QStringLiteral("tamsbrook");
    QTest::newRow("global") << true << QStringLiteral("Quenmarch");
}

// Each edition: ten parts of one game and version, named .001 to .010 in
// order, 32 upper-case hex digits each and no digest twice, the first nine
// of one size and the last no larger.
void TestGameResCatalogue::rowsHoldTheirShape()
{
    QFETCH(bool, global);
    QFETCH(QString, game);

    const GameResFileList &list = global ? GameResCatalogue::Compiled().global : GameResCatalogue::Compiled().cn;
    QCOMPARE(list.size(), 10);
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> digests;
    for (int i = 0; i < list.size(); ++i) {
        const GameResFileInfo &row = list.at(i);
        QCOMPARE(row.name, QStringLiteral("%1_1.0.0_V.zip.%2").arg(game).arg(i + 1, 3, 10, QLatin1Char('0')));
        QVERIFY2(hex.match(row.md5).hasMatch(), qPrintable(row.md5));
        digests.insert(row.md5);
        if (i < list.size() - 1)
            QCOMPARE(row.size, list.at(0).size);
        else
            QVERIFY(row.size > 0 && row.size <= list.at(0).size);
    }
    QCOMPARE(digests.size(), list.size());
}

// Every name, size and digest as released, CN then global, one row a line
// ("name<TAB>size<TAB>MD5"): any change to a single character of the table
// changes this SHA-256.
void TestGameResCatalogue::wholeTableIsPinned()
{
    QByteArray table;
    const GameResCatalogue &catalogue = GameResCatalogue::Compiled();
    for (const GameResFileList *list : {&catalogue.cn, &catalogue.global}) {
        for (const GameResFileInfo &row : *list)
            table += row.name.toUtf8() + '\t' + QByteArray::number(row.size) + '\t' + row.md5.toUtf8() + '\n';
    }
    QCOMPARE(QCryptographicHash::hash(table, QCryptographicHash::Sha256).toHex(),
             QByteArray("3f1ebd85621f10f1d32e103fd6921655b037f58ccd3f842a2a357bf50b5b8343"));
}

QTEST_GUILESS_MAIN(TestGameResCatalogue)
#include "test_game_res_catalogue.moc"

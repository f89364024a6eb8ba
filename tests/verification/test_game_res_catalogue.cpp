// The compiled archive-part catalogue and the lists the worker builds from it.
#include <QTest>

#include "game_res_catalogue.h"
#include "game_res_catalogue.h"

class TestGameResCatalogue : public QObject {
    Q_OBJECT

private slots:
    void rowsEqualTheTable_data();
    void rowsEqualTheTable();
    void tenRowsEachInOrder();
};

void TestGameResCatalogue::rowsEqualTheTable_data()
{
    QTest::addColumn<bool>("global");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("md5");

    struct Row {
        const char *name;
        qint64 size;
        const char *md5;
    };
    const Row cn[] = {
        {"tamsbrook_1.0.0_V.zip.001", Q_INT64_C(5384437760), "A5ED96B4DC2AD834F9D1A8D8906E7DAD"},
        {"tamsbrook_1.0.0_V.zip.002", Q_INT64_C(5384437760), "4E3ADFB4153D77A333DA4D1526F7A9AA"},
        {"tamsbrook_1.0.0_V.zip.003", Q_INT64_C(5384437760), "CA8D2486480BFC7B7ACCBE0C1E83A577"},
        {"tamsbrook_1.0.0_V.zip.004", Q_INT64_C(5384437760), "418789DD6350B4E9D9EF4BDEB8BBB256"},
        {"tamsbrook_1.0.0_V.zip.005", Q_INT64_C(5384437760), "E3ED735C36BDF4E0A4A2232CEB5D5380"},
        {"tamsbrook_1.0.0_V.zip.006", Q_INT64_C(5384437760), "8ABE0F5627715BE97F1BCE568E1E887C"},
        {"tamsbrook_1.0.0_V.zip.007", Q_INT64_C(5384437760), "8EE987C36446474B58C1631C946A524B"},
        {"tamsbrook_1.0.0_V.zip.008", Q_INT64_C(5384437760), "5362613069CCE8C65D27BD61EE242C6F"},
        {"tamsbrook_1.0.0_V.zip.009", Q_INT64_C(5384437760), "A58C80D57D63440C395FEC13547B4F85"},
        {"tamsbrook_1.0.0_V.zip.010", Q_INT64_C(5375110635), "CD43538CC26893F654EB687BEF510DA1"},
    };
    const Row global[] = {
        {"Quenmarch_1.0.0_V.zip.001", Q_INT64_C(5384437760), "E911D956F4815EC0D0448B6AD879DC38"},
        {"Quenmarch_1.0.0_V.zip.002", Q_INT64_C(5384437760), "F3002B7DA8ECA7AA9925B3FDFCDEDEDB"},
        {"Quenmarch_1.0.0_V.zip.003", Q_INT64_C(5384437760), "D7F1CA2613E0BE5A4511CAC9A8A32574"},
        {"Quenmarch_1.0.0_V.zip.004", Q_INT64_C(5384437760), "DFCCCE3BA53AB88AACF7385A6D10B61C"},
        {"Quenmarch_1.0.0_V.zip.005", Q_INT64_C(5384437760), "0C5D6A79C43C42F32572FB9102539263"},
        {"Quenmarch_1.0.0_V.zip.006", Q_INT64_C(5384437760), "C9FE67B1DAF77D42CB9459579F2530C5"},
        {"Quenmarch_1.0.0_V.zip.007", Q_INT64_C(5384437760), "13C72C443D39A697351E89C1821C2BA1"},
        {"Quenmarch_1.0.0_V.zip.008", Q_INT64_C(5384437760), "6BA80D061163B13C3B7CAE11DADF5A04"},
        {"Quenmarch_1.0.0_V.zip.009", Q_INT64_C(5384437760), "189086943581F7264EA86B3A4A3F1655"},
        {"Quenmarch_1.0.0_V.zip.010", Q_INT64_C(5375139728), "8191BB0F8EEAB920E9E4A25A6CF434F6"},
    };
    for (int i = 0; i < 10; ++i) {
        QTest::addRow("CN %03d", i + 1) << false << i << QString::fromLatin1(cn[i].name) << cn[i].size
                                        << QString::fromLatin1(cn[i].md5);
        QTest::addRow("global %03d", i + 1)
            << true << i << QString::fromLatin1(global[i].name) << global[i].size << QString::fromLatin1(global[i].md5);
    }
}

// Each row of the compiled catalogue is exactly the table's row.
void TestGameResCatalogue::rowsEqualTheTable()
{
    QFETCH(bool, global);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, md5);

    const GameResFileList &list = global ? GameResCatalogue::Compiled().global : GameResCatalogue::Compiled().cn;
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.at(index).name, name);
    QCOMPARE(list.at(index).size, size);
    QCOMPARE(list.at(index).md5, md5);
}

// Each edition has ten rows, the parts 001 to 010 in order.
void TestGameResCatalogue::tenRowsEachInOrder()
{
    const GameResCatalogue &catalogue = GameResCatalogue::Compiled();
    QCOMPARE(catalogue.cn.size(), 10);
    QCOMPARE(catalogue.global.size(), 10);
    for (int i = 0; i < 10; ++i) {
        const QString suffix = QStringLiteral(".%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        QVERIFY(catalogue.cn.at(i).name.endsWith(suffix));
        QVERIFY(catalogue.global.at(i).name.endsWith(suffix));
    }
}

QTEST_GUILESS_MAIN(TestGameResCatalogue)
#include "test_game_res_catalogue.moc"

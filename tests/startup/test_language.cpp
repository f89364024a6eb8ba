/*
 * Checks KelvoyLanguage::For on a table of locales. Qt Test fills the table from choice_data, then
 * runs choice once per row, which compares the catalogue path and the log text separately. Both
 * Chinese scripts expect the same catalogue, so only the log text tells them apart.
 */
#include <QtTest>

#include "kelvoy_language.h"

using namespace kelvoy;

// The interface language follows the system locale's language and, for
// Chinese, its script; the country is never looked at.
class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("logText");
        const QString zh = QStringLiteral(":/translations/ui_zh_CN.qm");
        const QString en = QStringLiteral(":/translations/ui_en_US.qm");
        // Names such as zh_CN carry no script; QLocale fills in the likely one, Simplified Han for
        // CN and SG, Traditional Han for TW and HK.
        QTest::newRow("mainland China") << QLocale(QStringLiteral("zh_CN")) << zh
                                        << QStringLiteral(" use zh simple language");
        QTest::newRow("Singapore") << QLocale(QStringLiteral("zh_SG")) << zh
                                   << QStringLiteral(" use zh simple language");
        QTest::newRow("Taiwan") << QLocale(QStringLiteral("zh_TW")) << zh << QStringLiteral(" use zh language");
        QTest::newRow("Hong Kong") << QLocale(QStringLiteral("zh_HK")) << zh << QStringLiteral(" use zh language");
        // Same country as the first row but another script: a choice made from the country would
        // give the simple text and fail here.
        QTest::newRow("Traditional script in China")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China) << zh
            << QStringLiteral(" use zh language");
        QTest::newRow("English") << QLocale(QStringLiteral("en_US")) << en << QStringLiteral(" use en language");
        // The C locale is neither Chinese nor English; like French and Japanese, it pins the
        // fallback to English.
        QTest::newRow("C locale") << QLocale::c() << en << QStringLiteral(" use en language");
        QTest::newRow("French") << QLocale(QStringLiteral("fr_FR")) << en << QStringLiteral(" use en language");
        QTest::newRow("Japanese") << QLocale(QStringLiteral("ja_JP")) << en << QStringLiteral(" use en language");
    }

    void choice()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, catalogue);
        QFETCH(QString, logText);
        const KelvoyLanguage language = KelvoyLanguage::For(locale);
        QCOMPARE(language.catalogue, catalogue);
        QCOMPARE(QString::fromLatin1(language.logText), logText);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"

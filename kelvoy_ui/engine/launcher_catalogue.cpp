// The four launcher editions the tool knows and where their data lives.
#include "launcher_catalogue.h"

namespace kelvoy {

const QVector<LauncherCatalogueRow> &LauncherCatalogue()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. Values are matched to fields by position: reordering the fields of
    // LauncherCatalogueRow or LauncherLocation means reordering each row here.
    static const QVector<LauncherCatalogueRow> rows = {
        {QStringLiteral("Orvex_1_1_cn"),
         {QStringLiteral("Pellwick"), QStringLiteral("Orvex"), QString(), false, QStringLiteral("1"),
          QStringLiteral("1"), QString(), QString()},
         false,
         "v10: need scan cn "},
        {QStringLiteral("Orvex_1_2_cn"),
         {QStringLiteral("Pellwick"), QStringLiteral("Orvex"), QString(), false, QStringLiteral("1"),
          QStringLiteral("2"), QString(), QString()},
         false,
         "v10: need scan cn "},
        {QStringLiteral("Orvex_standalone_14_0_zund_cn_Rm7Qw2Lp9Z"),
         {QStringLiteral("Pellwick"), QStringLiteral("Orvex"), QString(), true, QStringLiteral("14"),
          QStringLiteral("0"), QStringLiteral("zund_cn"), QStringLiteral("Rm7Qw2Lp9Z")},
         false,
         "v10: need scan cn "},
        {QStringLiteral("Orvex_1_0_global"),
         {QStringLiteral("Larksett"), QStringLiteral("Orvex"), QString(), false, QStringLiteral("1"),
          QStringLiteral("0"), QString(), QString()},
         true,
         "v10: need scan os "},
    };
    return rows;
}

// Only joins text and does not look at the disk; MakeV10LauncherInfoList tests whether the folder
// exists, and skips the call when appDataDir is empty. The last row's path ends in /1_0/data, the
// standalone row's in /standalone/14_0/zund_cn, then its gameId, then /data.
QString LauncherDataDirCandidate(const QString &appDataDir, const LauncherLocation &location)
{
    QString path = appDataDir;
    path += QLatin1Char('/') + location.company + QLatin1Char('/') + location.product;
    // Skipped when empty, since adding it would put a double slash in the path.
    if (!location.subDir.isEmpty())
        path += QLatin1Char('/') + location.subDir;
    if (location.standalone)
        path += QStringLiteral("/standalone");
    path += QLatin1Char('/') + location.majorVersion + QLatin1Char('_') + location.minorVersion;
    if (location.standalone)
        path += QLatin1Char('/') + location.gameBiz + QLatin1Char('/') + location.gameId;
    path += QStringLiteral("/data");
    return path;
}

} // namespace kelvoy

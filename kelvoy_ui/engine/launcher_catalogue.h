#pragma once

// The catalogue of launcher editions, in scan order.

#include <QString>
#include <QVector>

#include "launcher_info.h"

namespace kelvoy {

// The four launcher editions the tool knows, in scan order.
struct LauncherCatalogueRow {
    QString name;
    LauncherLocation location;
    bool isGlobal = false;
    const char *foundLogText = "";
};

const QVector<LauncherCatalogueRow> &LauncherCatalogue();

// The candidate data directory of a row under the application-data folder.
QString LauncherDataDirCandidate(const QString &appDataDir, const LauncherLocation &location);

} // namespace kelvoy

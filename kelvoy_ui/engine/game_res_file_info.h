#pragma once

// One archive part of the catalogue: name, exact size, MD5.

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace kelvoy {

// One archive part: file name, exact size, upper-case MD5.
struct GameResFileInfo {
    QString name;
    qint64 size = 0;
    QString md5;
};

using GameResFileList = QVector<GameResFileInfo>;

} // namespace kelvoy

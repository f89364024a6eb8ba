#pragma once

// How an amount of bytes is shown to the user: in GB to one decimal from
// 1 GB ("5.4 GB"), in whole MB below ("300 MB"). Decimal units. Any thread.

#include <QString>

namespace kelvoy {

inline QString ByteAmount(double bytes)
{
    if (bytes >= 1e9)
        return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 0);
}

} // namespace kelvoy

#pragma once

// QString to the UTF-8 std::string the log and the key-value layer take.

#include <string>

#include <QString>

namespace kelvoy {

// Text for the log facility and the key-value layer, which take UTF-8.
inline std::string Utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

} // namespace kelvoy

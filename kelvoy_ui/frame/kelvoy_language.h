#pragma once

#include <QLocale>
#include <QString>

namespace kelvoy {

// The interface language for a system locale: which built-in catalogue to
// load and the line start-up logs about it.
struct KelvoyLanguage {
    QString catalogue;
    const char *logText;

    static KelvoyLanguage For(const QLocale &locale);
};

} // namespace kelvoy

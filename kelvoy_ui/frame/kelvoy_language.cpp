/*
 * Maps a locale to a catalogue and a log text; each Chinese locale shares one catalogue, and every
 * other language gets English.
 */
#include "kelvoy_language.h"

namespace kelvoy {

KelvoyLanguage KelvoyLanguage::For(const QLocale &locale)
{
    if (locale.language() == QLocale::Chinese) {
        const QString zh = QStringLiteral(":/translations/ui_zh_CN.qm");
        // The script changes only the logged text.
        if (locale.script() == QLocale::SimplifiedHanScript)
            return {zh, " use zh simple language"};
        return {zh, " use zh language"};
    }
    return {QStringLiteral(":/translations/ui_en_US.qm"), " use en language"};
}

} // namespace kelvoy

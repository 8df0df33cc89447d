/*
 * Turns the stored language index into one both text sources can use: a stored 7 or -1 becomes 0,
 * as does a read that throws.
 */
#include "app/interface_language.h"

#include "app/ui/qt_translations.h"
#include "platform/registry_settings.h"
#include "util/lang_res.h"

namespace {

int storedLanguage()
{
    try {
        const int dil = readMainBarSettings().dil;
        return dil >= 0 && dil <= 2 ? dil : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

int startInterfaceLanguage(QCoreApplication &app)
{
    const int dil = storedLanguage();
    SetLangResDil(dil);
    installQtTranslations(app, dil);
    return dil;
}

/*
 * Maps the interface language to a Qt translation file and installs it, handing back null when no
 * translator was put in place.
 */
#include "app/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString qtTranslationName(int dil)
{
    switch (dil) {
    case 1:
        return {};
    case 2:
        return QStringLiteral("qtbase_de");
    default:
        return QStringLiteral("qtbase_tr");
    }
}

QTranslator *installQtTranslations(QCoreApplication &app, int dil)
{
    const QString name = qtTranslationName(dil);
    if (name.isEmpty())
        return nullptr;
    auto *translator = new QTranslator(&app);
    // Either step can fail; the translator is then deleted, or it would stay as an unused child of
    // the application.
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// The file name (without folder and ".qm") of Qt's own translation for an
// interface language (0 Turkish, 1 English, 2 German; other values Turkish):
// empty for English, which needs none.
QString qtTranslationName(int dil);

// Loads Qt's own texts ("Yes", "No", "OK", "Cancel" of the platform's
// dialogs) in the interface language from Qt's translation folder and
// installs them in the application, which owns them. None when nothing was
// loaded (English, or the translation is not installed: the texts stay
// English).
QTranslator *installQtTranslations(QCoreApplication &app, int dil);

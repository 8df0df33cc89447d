#pragma once

class QCoreApplication;

// The first step of the program's start: the interface language of this run
// (0 Turkish, 1 English, 2 German) is read from the settings (Turkish when
// they cannot be read or name none of the three), the station's own texts are
// set to it and Qt's own texts (the buttons of the platform's dialogs) are
// loaded in it. Returns the language.
int startInterfaceLanguage(QCoreApplication &app);

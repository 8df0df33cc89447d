#pragma once

#include <QString>

class IniFile;

// True when anything may be sent to the web service: the settings value
// `WebEnabled` does not forbid it and the section "Web" of the first
// "Mail.ini" found (beside the program, else in the product folder) does not
// switch it off. Safe on any thread.
bool IsWebEnabled();

// The same test with its inputs given: the `WebEnabled` text and the two
// folders searched for "Mail.ini", in order.
bool isWebEnabledWith(const QString &webEnabledValue, const QString &programFolder,
                      const QString &productFolderPath);

// The web switch of a "Mail.ini": `WebEtkin` in section "Web", by default
// `WebPostEtkin`, by default on.
bool mailIniWebSwitch(const IniFile &ini);

#pragma once

#include <QByteArrayView>
#include <QString>

// Plain rules of the classic engine's job end.
namespace KlasikReadout {

// "TABLO", "TABLO3" and "SERVIS"; every other group runs in programming mode.
bool isTableGroup(const QString &grup);
// "OSF", "PROFIL" and "LOG" may grow to megabytes.
bool isLongReadGroup(const QString &grup);

// A readout is complete when the text between its last STX and last ETX (or
// everything before the last ETX) is not blank, holds no "(ERROR)" in any case,
// holds "(" and ")" and, when asked, "!".
bool IsReadoutComplete(QByteArrayView text, bool requireBang);

// The reading kind a stored raw readout carries: "OSF", the group for the
// tables and "SERVIS", the command for "PROFIL" and "LOG", "KOMUTOKUMA" for a
// contactor read; empty for a group that stores nothing.
QString rTypeOf(const QString &grup, const QString &komut);

// The data rate a baud letter names ("0" 300 ... "9" 115200); any other
// letter keeps the given rate.
int baudOfLetter(char letter, int keep);

} // namespace KlasikReadout

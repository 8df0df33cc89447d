#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// Block checks of the serial reading channel and the manual engine, run on
// the text received in the current step, which begins after the
// identification (noise before it, with any STX it holds, is no part of it).
// Both start at the first STX, or the first SUB when the text holds no STX,
// and compare the exclusive or of the characters after the start up to and
// including the first ETX with the character after that ETX. A check has
// failed when its text holds "BCC ERR".
namespace SerialBcc {

// Exclusive or of all character codes, 0 for an empty text.
char xorBcc(QByteArrayView text);

// The check text of a table readout; portSetUpAt is when the port was set up
// for the job (the text reports the time since).
QString checkReadout(QByteArrayView received, const QDateTime &portSetUpAt);
// The same for a programming-mode readout ("LP" texts).
QString checkProfile(QByteArrayView received, const QDateTime &portSetUpAt);

bool failed(const QString &checkText);

} // namespace SerialBcc

#pragma once

#include <QString>
#include <QStringList>

// The cleaned lines of a load-profile or event-log readout (a programming-mode
// read): the identification text after "/" up to the first "P" goes, SUB
// counts as STX, the meter's empty password request "/P0" STX "()" ETX "`"
// ACK STX goes, and what is left is split into lines; the first is the first
// block header or event record, the last may still end in ETX and the block
// check character. Empty when nothing is left.
QStringList cleanProfileReadout(const QString &raw);

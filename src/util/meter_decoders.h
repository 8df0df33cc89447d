#pragma once

#include <QString>

// Readable texts for the status words and event codes that meters report, in
// the interface language (0 Turkish, 1 English, 2 German; any other index
// gives the empty text). Pure functions, callable from any thread.

// Hexadecimal text to number: upper-cased, one trailing "H" dropped; an empty
// text or one with any character other than 0-9 and A-F gives 0.
qint64 HexToInt(const QString &text);

// Status word of a load-profile block header: the texts of its set bits,
// highest first, joined as stored.
QString DecodeProfileStatus(qint64 status, int lang);
// Status word of a grid-event record; 0 gives the "no problem" text.
QString DecodeGridEvent(qint64 status, int lang);
// Event code of a voltage-event record; an unknown code gives the empty text.
QString DecodeVoltageEvent(qint64 code, int lang);
// Event code of a tamper-event record; an unknown code gives the empty text.
QString DecodeTamperEvent(qint64 code, int lang);
// The meter status register C.86.0 as its eight hexadecimal digits.
QString DecodeMeterStatus(const QString &value, int lang);
// The voltage-quality register C.86.1, already read with HexToInt.
QString DecodeVoltageQuality(qint64 flags, int lang);

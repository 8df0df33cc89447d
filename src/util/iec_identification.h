#pragma once

#include <QByteArrayView>
#include <QStringView>

// Whether `c` is a baud character of IEC 62056-21: a digit or a letter of
// its table ("A" to "I"). "/" and "!" (the first and last characters of the
// frames), a blank and every other character never are.
bool isIdentificationBaudCharacter(char16_t c);

// Whether an identification's form stands at `at`: "/", three letters (the
// manufacturer) and a baud character. Of received bytes, bit 7 (the parity
// of a 7E1 character) is not looked at.
bool identificationFormAt(QStringView text, qsizetype at);
bool identificationFormAt(QByteArrayView received, qsizetype at);

// Where the identification a meter answers a sign-on with begins: the first
// identification form, -1 when there is none (yet). The one rule for the
// bytes a channel receives and for the readout it stored. What stands before
// it is no part of the meter's answer, whatever it holds: the noise of a
// waking line (any byte, a frame character SOH, STX or SUB among them), a
// stray "/" or "/P" line, an identification cut short, the echo of the
// sign-on request "/?...!".
qsizetype identificationStart(QStringView text);
qsizetype identificationStart(QByteArrayView received);

#pragma once

#include <QByteArrayView>
#include <QStringView>

// Whether an identification's form stands at `at`: "/", three letters (the
// manufacturer) and a printable baud character. Of received bytes, bit 7 (the
// parity of a 7E1 character) is not looked at.
bool identificationFormAt(QStringView text, qsizetype at);
bool identificationFormAt(QByteArrayView received, qsizetype at);

// Where the identification line a meter answers a sign-on with begins in a
// received text: the first identification form before the first frame
// character (SOH, STX or SUB, which a meter sends only after its
// identification: a "/" in the data is no identification); -1 when the text
// holds none. What stands before it (the noise of a waking line, a stray "/"
// or "/P" line, the echo of the sign-on request "/?...!") is no part of the
// meter's answer.
qsizetype identificationStart(QStringView text);

#pragma once

#include <QStringView>

// Where the identification line a meter answers a sign-on with begins in a
// received text: the first "/" followed by three letters (the manufacturer)
// and a printable baud character, before the first frame character (SOH,
// STX or SUB, which a meter sends only after its identification: a "/" in
// the data is no identification); -1 when the text holds none. What stands
// before it (the noise of a waking line, a stray "/" or "/P" line, the echo
// of the sign-on request "/?...!") is no part of the meter's answer.
qsizetype identificationStart(QStringView text);

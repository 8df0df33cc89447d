#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1254 (Turkish), the code page of the files that the
// Windows station read and wrote without a byte-order mark.
QString decodeWindows1254(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray encodeWindows1254(QStringView text);

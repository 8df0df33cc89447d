#pragma once

#include <QAbstractSocket>
#include <QDateTime>
#include <QString>

// The texts the communication log shows for a socket error, by WinSock
// error code (10035 .. 10071, 10101). Turkish for language 0, English for
// English and German; a code not in the table gives an empty text.
QString socketErrorText(int winsockCode, int dil);

// The WinSock code nearest to a Qt socket error, so the texts above apply
// (0 for an error without a counterpart).
int winsockCodeFor(QAbstractSocket::SocketError error);

// The line `pwsError` adds to the communication log: the text, one blank and
// the date and time as the system formats them.
QString pwsErrorLine(int winsockCode, int dil, const QDateTime &now);

#pragma once

#include "schedule/scenarios/senaryo.h"

#include <QString>

class Statement;

// The serial port number of a `Clist` text: the first "COM" (any case)
// removed, the rest read as an integer; 1 when that fails.
int portFromClist(const QString &clist);

// A scenario meter from a meter row whose columns are, in this order: id,
// SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, Mult.
TSenaryoSayac senaryoSayacFromRow(const Statement &row);

#pragma once

#include "comm/sayac_nokta.h"

#include <QtGlobal>

// A table reading of the simulator's meter "12345678" (password "00000000")
// on TCP at 127.0.0.1:`port`, stored as meter `meterId` with its sheet, its
// rows and its raw text.
PSayacNokta tcpTabloJob(quint16 port, int meterId);

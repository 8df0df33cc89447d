#pragma once

#include "comm/sayac_nokta.h"

#include <QString>

// The texts of a "READ_ERROR" notification of a finished job.

// "TCP@addr:port" for "TCPIP", "Optic COM%d" for "Optic", else
// "<type> COM%d %d baud" (the type names compared without case).
QString readConnectionText(const TSayacKontekst &ctx);
// "<run> | <serial> | <group>/<command> | <connection>", the run being
// "Oto/Manuel" or "Senaryo #<id>".
QString readErrorSource(const TSayacKontekst &ctx);
// "<group>/<command>: deneme <n>/<max> başarısız. <result> | <connection>",
// cut to its first 1000 characters.
QString readErrorMessage(const TSayacKontekst &ctx, const QString &sonuc);

#pragma once

#include "db/meter_web_sync.h"
#include "delivery/web/json_text.h"

class Statement;

// The columns of `Meter` that the full push reads, in body order.
inline constexpr const char *kMeterSyncSelect =
    "SELECT SerialNumber, MeterCode, MeterType, MeterProducer, MeterModel, Mult, AboneNo, "
    "FirmaAdi, KontakKisi, CepTel, Eposta, ComType, PhyAdress, TcpIpNo, TcpPortNo, EndBaud, Pws, "
    "Clist, Dlist, Auto, CronExpr FROM Meter ORDER BY Id";

// One meter as the single-meter push sends it: twenty members, no "mult".
JsonValue meterSyncObject(const MeterSyncValues &meter);

// One row of `kMeterSyncSelect` as the full push sends it: twenty-one
// members; a NULL column is an empty string, 0 or false by its type.
JsonValue meterRowObject(const Statement &row);

// The delete notice: the four key values and "source".
JsonValue meterDeleteObject(const MeterDeleteKey &key);

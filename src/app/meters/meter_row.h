#pragma once

#include "db/meter_web_sync.h"

#include <QString>
#include <QVariant>

#include <bitset>

// One row of the table `Meter` as the meter list shows and stores it.
struct MeterRow
{
    qint64 Id = 0; // 0: not stored yet
    QString MeterCode;
    QString MeterType;
    QString SerialNumber;
    QString ComType;
    QString PhyAdress;
    QString TcpIpNo;
    int TcpPortNo = 0;
    int EndBaud = 0;
    double Mult = 1.0;
    QString Pws; // the meter password: shown masked, never logged
    QString Clist;
    QString Dlist;
    QString AboneNo;
    QString FirmaAdi;
    QString KontakKisi;
    QString CepTel;
    QString Eposta;
    bool Auto = false;
    QString CronExpr;
    QString MeterProducer = QStringLiteral("EMH");
    QString MeterModel;

    bool operator==(const MeterRow &) const = default;
};

// The values the web service is told about after a store.
MeterSyncValues meterSyncValues(const MeterRow &row);
// The key by which the service deletes the meter.
MeterDeleteKey meterDeleteKey(const MeterRow &row);

// The stored columns of a meter other than `Id`, in the order of the
// statements of the meter list (MeterCode first, MeterModel last).
inline constexpr int kMeterStoredFieldCount = 21;
using MeterFieldSet = std::bitset<kMeterStoredFieldCount>;

// The value of stored column `i` (0 .. kMeterStoredFieldCount - 1).
QVariant meterStoredValue(const MeterRow &row, int i);
// The stored columns whose values differ between the two rows.
MeterFieldSet changedMeterFields(const MeterRow &before, const MeterRow &after);
// `base` with the columns of `fields` taken from `from`.
MeterRow withMeterFields(MeterRow base, const MeterRow &from, const MeterFieldSet &fields);

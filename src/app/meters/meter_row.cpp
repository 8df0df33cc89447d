/*
 * Converts a meter row into the forms used elsewhere and merges rows column by column. Stored
 * columns are addressed by the numbers 0 to 20, and the numbering in meterStoredValue and
 * withMeterFields must agree. changedMeterFields turns two rows into a set of such numbers, and
 * withMeterFields uses such a set to lay an edit over another row.
 */
#include "app/meters/meter_row.h"

// Takes the stored columns except `Mult`; `Id` is left out too. The password goes along, so the
// result must not be logged either.
MeterSyncValues meterSyncValues(const MeterRow &row)
{
    MeterSyncValues v;
    v.SerialNumber = row.SerialNumber;
    v.MeterCode = row.MeterCode;
    v.MeterType = row.MeterType;
    v.MeterProducer = row.MeterProducer;
    v.MeterModel = row.MeterModel;
    v.AboneNo = row.AboneNo;
    v.FirmaAdi = row.FirmaAdi;
    v.KontakKisi = row.KontakKisi;
    v.CepTel = row.CepTel;
    v.Eposta = row.Eposta;
    v.ComType = row.ComType;
    v.PhyAdress = row.PhyAdress;
    v.TcpIpNo = row.TcpIpNo;
    v.Pws = row.Pws;
    v.Clist = row.Clist;
    v.Dlist = row.Dlist;
    v.CronExpr = row.CronExpr;
    v.TcpPortNo = row.TcpPortNo;
    v.EndBaud = row.EndBaud;
    v.Auto = row.Auto;
    return v;
}

// The values are positional and must stay in the order MeterDeleteKey expects. `Id` is not part of
// the key.
MeterDeleteKey meterDeleteKey(const MeterRow &row)
{
    return {row.SerialNumber, row.MeterCode, row.MeterType, row.MeterProducer};
}

// The variant carries the field's own type: text, int, double for 8 (`Mult`) or bool for 17
// (`Auto`). A number outside the range gives an invalid variant.
QVariant meterStoredValue(const MeterRow &row, int i)
{
    switch (i) {
    case 0: return row.MeterCode;
    case 1: return row.MeterType;
    case 2: return row.SerialNumber;
    case 3: return row.ComType;
    case 4: return row.PhyAdress;
    case 5: return row.TcpIpNo;
    case 6: return row.TcpPortNo;
    case 7: return row.EndBaud;
    case 8: return row.Mult;
    case 9: return row.Pws;
    case 10: return row.Clist;
    case 11: return row.Dlist;
    case 12: return row.AboneNo;
    case 13: return row.FirmaAdi;
    case 14: return row.KontakKisi;
    case 15: return row.CepTel;
    case 16: return row.Eposta;
    case 17: return row.Auto;
    case 18: return row.CronExpr;
    case 19: return row.MeterProducer;
    case 20: return row.MeterModel;
    default: return {};
    }
}

// Both sides of a comparison have the same type, and a null text equals an empty one. With
// `EndBaud` going from 300 to 9600 and nothing else, only bit 7 is set. A differing `Id` goes
// unnoticed.
MeterFieldSet changedMeterFields(const MeterRow &before, const MeterRow &after)
{
    MeterFieldSet changed;
    for (int i = 0; i < kMeterStoredFieldCount; ++i)
        changed[static_cast<std::size_t>(i)] = meterStoredValue(before, i) != meterStoredValue(after, i);
    return changed;
}

// `base` is a copy, so the caller's row stays as it is, and `Id` comes from `base`. With only bit
// 17 set, `Auto` is taken from `from` while a newly read `EndBaud` in `base` survives.
MeterRow withMeterFields(MeterRow base, const MeterRow &from, const MeterFieldSet &fields)
{
    const auto take = [&fields](int i) { return fields[static_cast<std::size_t>(i)]; };
    if (take(0)) base.MeterCode = from.MeterCode;
    if (take(1)) base.MeterType = from.MeterType;
    if (take(2)) base.SerialNumber = from.SerialNumber;
    if (take(3)) base.ComType = from.ComType;
    if (take(4)) base.PhyAdress = from.PhyAdress;
    if (take(5)) base.TcpIpNo = from.TcpIpNo;
    if (take(6)) base.TcpPortNo = from.TcpPortNo;
    if (take(7)) base.EndBaud = from.EndBaud;
    if (take(8)) base.Mult = from.Mult;
    if (take(9)) base.Pws = from.Pws;
    if (take(10)) base.Clist = from.Clist;
    if (take(11)) base.Dlist = from.Dlist;
    if (take(12)) base.AboneNo = from.AboneNo;
    if (take(13)) base.FirmaAdi = from.FirmaAdi;
    if (take(14)) base.KontakKisi = from.KontakKisi;
    if (take(15)) base.CepTel = from.CepTel;
    if (take(16)) base.Eposta = from.Eposta;
    if (take(17)) base.Auto = from.Auto;
    if (take(18)) base.CronExpr = from.CronExpr;
    if (take(19)) base.MeterProducer = from.MeterProducer;
    if (take(20)) base.MeterModel = from.MeterModel;
    return base;
}

#include "app/meters/meter_row.h"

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

MeterDeleteKey meterDeleteKey(const MeterRow &row)
{
    return {row.SerialNumber, row.MeterCode, row.MeterType, row.MeterProducer};
}

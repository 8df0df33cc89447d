#pragma once

#include "db/database.h"

#include <QString>

#include <memory>

// The values of one `Meter` row that the web service is told about, named
// after their columns and in the order the service's body lists them.
struct MeterSyncValues
{
    QString SerialNumber;
    QString MeterCode;
    QString MeterType;
    QString MeterProducer;
    QString MeterModel;
    QString AboneNo;
    QString FirmaAdi;
    QString KontakKisi;
    QString CepTel;
    QString Eposta;
    QString ComType;
    QString PhyAdress;
    QString TcpIpNo;
    QString Pws;
    QString Clist;
    QString Dlist;
    QString CronExpr;
    int TcpPortNo = 0;
    int EndBaud = 0;
    bool Auto = false;
};

// The key by which the service deletes a meter.
struct MeterDeleteKey
{
    QString SerialNumber;
    QString MeterCode;
    QString MeterType;
    QString MeterProducer;
};

// Tells the web service about stored and deleted meters in the background.
// The data module forwards to the one the program installs; the delivery
// layer implements it. Both calls return at once, on any thread, and keep
// the order in which they were made. `mainDatabase` is a copy of the data
// module's connection parameters, from which the background work opens a
// connection of its own (its key a secret: never logged).
class MeterWebSync
{
public:
    virtual ~MeterWebSync() = default;
    virtual void syncMeterAsync(const ConnectionParams &mainDatabase, const MeterSyncValues &meter) = 0;
    virtual void syncMeterDeleteAsync(const ConnectionParams &mainDatabase, const MeterDeleteKey &key) = 0;
};

// The synchronisation the program installed, or none. Safe on any thread.
void installMeterWebSync(std::shared_ptr<MeterWebSync> sync);
std::shared_ptr<MeterWebSync> installedMeterWebSync();

#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// One channel job: one command for one meter. Built by the reading runs, owned
// by a channel from the moment it is queued.
struct TSayacNokta
{
    QString Grup;      // "TABLO", "TABLO3", "SERVIS", "OSF", "PROFIL", "LOG", "KOMUTOKU", "KOMUTSET"
    QString Komut;     // "0", "3", "7", "P.01", "P.200", "_RSE", an OBIS address ...
    QString TrhKomut;  // date operand "(yymmddhhnn;yymmddhhnn)", "(yymmddhhnn;)" or "()"
    QString SayKomut;  // meter operand appended after the date operand
    QString SayPws;    // meter password: never logged
    QString SaySer;    // serial number, sent in the sign-on request
    QString SayDes;    // meter code shown beside the serial number
    std::int32_t SayId = 0;
    std::int32_t SenaryoId = 0;
    double Carpan = 0.0;
    QString Cikis;     // "RS485", "Optic", "TCPIP" ("RS232", "Optic Port" accepted as serial kinds)
    std::int32_t ComPort = 0;
    std::int32_t Baud = 0;
    QString Ipno;
    QString Ipport;
    bool ExcelKaydet = false;
    bool ExcelGoster = false;
    bool HamVeriKaydet = false;
    bool VTKaydet = false;
    bool EkrandaGoster = false;
    std::int32_t RetryLeft = 0;
    std::int32_t RetryAttempt = 0;
    std::uint64_t OperationStartedAtTick = 0; // 0: the job's time starts when it is taken
    QString MeterProducer;
    QString MeterModel;
    QString ProtoKol;  // "IEC62056" or "COSEM"
    // Set: the meter operand is made when the job starts (a clock setting
    // carries the time of its start, not of its queueing) and replaces SayKomut.
    std::function<QString()> SayKomutAtStart;
    // Set by a run that must know when its jobs are over (a group's firing):
    // held while the job waits or runs, and by a further attempt of it; a
    // channel lets go of its job's when it has finished with the job or
    // dropped it. The run sees its jobs over when the last hold is gone.
    std::shared_ptr<const void> RunHold;
};

// Jobs travel by owning pointer: whoever holds it disposes of it.
using PSayacNokta = std::unique_ptr<TSayacNokta>;

// What is known of a finished job, handed with the raw text to the read-done
// handler; it lives for the duration of that call.
struct TSayacKontekst
{
    std::int32_t SayId = 0;
    QString SaySer;
    QString SayDes;
    double Carpan = 0.0;
    QString Grup;
    QString Komut;
    QString TrhKomut; // the date operand the job sent; empty when not known
    bool ExcelKaydet = false;
    bool ExcelGoster = false;
    bool HamVeriKaydet = false;
    bool VTKaydet = false;
    bool EkrandaGoster = false;
    bool BccError = false;
    QString MeterProducer;
    QString MeterModel;
    QString ProtoKol;
    std::int32_t SenaryoId = 0;
    QString ConnectionType;
    std::int32_t ComPort = 0;
    std::int32_t Baud = 0;
    QString IpNo;
    QString IpPort;
    std::int32_t RetryAttempt = 0;
    std::int32_t RetryMax = 0;
    bool RetryPending = false;
};

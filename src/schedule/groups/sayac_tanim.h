#pragma once

#include <QString>

// How a meter is reached.
enum class TBaglantiTipi { btRS485, btOptic, btTCPIP };

// One meter as handed to a reading run.
struct TSayacTanim
{
    int SayacId = 0;
    QString Seri;
    QString Sifre; // meter password: never logged
    double Carpan = 1.0;
    TBaglantiTipi BaglantiTip = TBaglantiTipi::btRS485;
    int ComPort = 0;      // 0 for TCP
    int Baud = 0;         // end baud for RS-485, 300 for optical, 0 for TCP
    QString IpNo;         // empty for serial
    QString IpPort;       // empty for serial
    QString OkumaListesi; // one '0'/'1' per reading kind
    QString CronExpr;     // stored schedule of the meter's group
    bool HasCustomCron = false;
    QString MeterProducer;
    QString MeterModel;
};

// The connection key that names one connection and one reading channel:
// "COM%d@%d" (RS-485), "OPT@COM%d" (optical), "TCP@%s:%s" (TCP).
QString BaglantiAnahtari(TBaglantiTipi tip, int comPort, int baud, const QString &ipNo, const QString &ipPort);
QString BaglantiAnahtari(const TSayacTanim &sayac);

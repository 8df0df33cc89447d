/*
 * Builds a scenario meter from a database row and derives its connection type, port, speed and
 * connection text from the ComType column. Columns are read by number, so the query's column order
 * is part of the contract.
 */
#include "schedule/scenarios/senaryo_sayac_row.h"

#include "db/database.h"

int portFromClist(const QString &clist)
{
    // "COM3" and "com 3" both give 3; "COM3:" is no integer after the removal and gives 1.
    QString rest = clist;
    const qsizetype at = rest.indexOf(u"COM", 0, Qt::CaseInsensitive);
    if (at >= 0)
        rest.remove(at, 3);
    bool ok = false;
    const int port = rest.trimmed().toInt(&ok);
    return ok ? port : 1;
}

TSenaryoSayac senaryoSayacFromRow(const Statement &row)
{
    TSenaryoSayac s;
    s.MeterId = row.integer(0);
    s.Seri = row.text(1);
    s.MeterCode = row.text(2);
    s.ComType = row.text(3);
    s.Sifre = row.text(8);
    // A null multiplier becomes 0.0, not 1.
    s.Carpan = row.isNull(9) ? 0.0 : row.real(9);
    if (s.ComType.compare(u"TCPIP", Qt::CaseInsensitive) == 0) {
        s.BaglantiTip = TBaglantiTipi::btTCPIP;
        s.ComPort = 0;
        s.Baud = 0;
        s.IpNo = row.text(5);
        s.IpPort = row.text(6);
        s.BaglantiStr = QStringLiteral("TCP@%1:%2").arg(s.IpNo, s.IpPort);
    } else if (s.ComType.compare(u"Optic", Qt::CaseInsensitive) == 0) {
        s.BaglantiTip = TBaglantiTipi::btOptic;
        s.ComPort = portFromClist(row.text(4));
        // Fixed for optical heads; the row's EndBaud is not used.
        s.Baud = 300;
        s.BaglantiStr = QStringLiteral("OPT@COM%1").arg(s.ComPort);
    } else {
        // Also takes an empty or unknown ComType.
        s.BaglantiTip = TBaglantiTipi::btRS485;
        s.ComPort = portFromClist(row.text(4));
        s.Baud = row.integer(7);
        s.BaglantiStr = QStringLiteral("COM%1@%2").arg(s.ComPort).arg(s.Baud);
    }
    return s;
}

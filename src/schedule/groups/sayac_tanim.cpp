/*
 * Builds the text key that names a meter's connection: the overload for a meter hands its fields
 * to the other, which picks the pattern by connection type and leaves the baud out of optical
 * keys.
 */
#include "schedule/groups/sayac_tanim.h"

QString BaglantiAnahtari(TBaglantiTipi tip, int comPort, int baud, const QString &ipNo, const QString &ipPort)
{
    switch (tip) {
    case TBaglantiTipi::btRS485: return QStringLiteral("COM%1@%2").arg(comPort).arg(baud);
    case TBaglantiTipi::btOptic: return QStringLiteral("OPT@COM%1").arg(comPort);
    case TBaglantiTipi::btTCPIP: return QStringLiteral("TCP@%1:%2").arg(ipNo, ipPort);
    }
    return QStringLiteral("UNKNOWN");
}

QString BaglantiAnahtari(const TSayacTanim &sayac)
{
    return BaglantiAnahtari(sayac.BaglantiTip, sayac.ComPort, sayac.Baud, sayac.IpNo, sayac.IpPort);
}

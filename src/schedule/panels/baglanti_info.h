#pragma once

#include <QString>

// One row of the connection chooser, built by the group and scenario
// windows; the chooser returns the chosen row's key as it stands.
struct TBaglantiInfo
{
    QString BagKey; // "COM%d@%d", "OPT@COM%d" or "TCP@%s:%s"
    QString Tip;
    QString Detay;
    int AktifSay = 0;
    int ToplamSay = 0;
    QString Sayaclar; // "serial - description, ..."
};

#pragma once

#include <QString>
#include <QStringList>

// The reading list: one '0'/'1' character per reading kind, twelve kinds in a
// fixed order. Each "1" gives a command line Name=Value; the name is the
// command group of a job, the value its command or data set.

// The twelve command lines in the order of the reading list.
const QStringList &komutListesiSatirlari();

// One command line per character "1", in position order; a "1" past the
// twelfth position repeats the twelfth line. Any other character selects
// nothing.
QStringList BuildKomutListesi(const QString &okumaListesi);

// Name and value halves of a command line.
QString komutSatiriAd(const QString &line);
QString komutSatiriDeger(const QString &line);

/*
 * Turns a string of '0'/'1' flags into Name=Value command lines from a fixed table, and splits
 * such a line at its first '='.
 */
#include "comm/komut_listesi.h"

const QStringList &komutListesiSatirlari()
{
    static const QStringList lines = {
        QStringLiteral("TABLO=0"),      QStringLiteral("OSF=P.01"),
        QStringLiteral("PROFIL=P.01"),  QStringLiteral("PROFIL=P.02"),
        QStringLiteral("LOG=P.200"),    QStringLiteral("LOG=P.210"),
        QStringLiteral("LOG=P.211"),    QStringLiteral("SERVIS=7"),
        QStringLiteral("TABLO3=3"),     QStringLiteral("KOMUTSET=SET"),
        QStringLiteral("KOMUTSET=KONTAK"), QStringLiteral("KOMUTOKU=_RSE()"),
    };
    return lines;
}

QStringList BuildKomutListesi(const QString &okumaListesi)
{
    const QStringList &lines = komutListesiSatirlari();
    QStringList out;
    for (qsizetype i = 0; i < okumaListesi.size(); ++i) {
        if (okumaListesi.at(i) != u'1')
            continue;
        // A '1' at index 14 is clamped to index 11 and gives KOMUTOKU=_RSE() again instead of
        // indexing past the table.
        out.append(lines.at(qMin(i, lines.size() - 1)));
    }
    return out;
}

QString komutSatiriAd(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.left(eq);
}

QString komutSatiriDeger(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // Without '=' the value is null, while komutSatiriAd returns the whole line.
    return eq < 0 ? QString() : line.mid(eq + 1);
}

/*
 * Turns command lines and one meter's row into jobs at the end of a queue. Each line gets a new
 * job with the meter's connection fields, and then its group, command and operand. Lines with
 * fixed commands are looked up in komutSatiriIs(), while the two "KOMUTSET" lines are built in
 * BuildKlasikJobs() because their operands come from the bar's state.
 */
#include "comm/klasik_jobs.h"

#include "comm/komut_listesi.h"

// Some names are enough alone, while "PROFIL", "LOG" and "KOMUTOKU" also need one of the listed
// values: "PROFIL" with "P.02" is taken, with "P.03" it is not.
KomutSatiriIs komutSatiriIs(const QString &line)
{
    const QString name = komutSatiriAd(line);
    const QString value = komutSatiriDeger(line);
    KomutSatiriIs is;
    is.Grup = name;
    is.recognised = true;
    if (name == u"TABLO") {
        is.Komut = QStringLiteral("0");
    } else if (name == u"OSF") {
        is.Komut = QStringLiteral("P.01");
        is.SayKomut = QStringLiteral("(1.29)(2.29)");
    } else if (name == u"PROFIL" && (value == u"P.01" || value == u"P.02")) {
        is.Komut = value;
    } else if (name == u"LOG" && (value == u"P.200" || value == u"P.210" || value == u"P.211")) {
        is.Komut = value;
        is.SayKomut = QStringLiteral("()");
        is.emptyDateOperand = true;
    } else if (name == u"SERVIS") {
        is.Komut = QStringLiteral("7");
    } else if (name == u"TABLO3") {
        is.Komut = QStringLiteral("3");
    } else if (name == u"KOMUTOKU" && value == u"_RSE()") {
        is.Komut = QStringLiteral("_RSE");
        is.SayKomut = QStringLiteral("()");
    } else {
        // A fresh result drops the group and the recognised mark set in advance above.
        return {};
    }
    return is;
}

std::int32_t comPortNumberOf(const QString &clist)
{
    bool ok = false;
    // The first three characters are skipped unchecked: "COM12" gives 12, and a remainder that is
    // not a number gives 0.
    const int n = clist.mid(3).toInt(&ok);
    return ok ? n : 0;
}

void BuildKlasikJobs(const QStringList &lines, const KlasikMeterRow &row, const KlasikBarState &bar,
                     std::deque<PKlasikSayacNokta> &queue, const std::function<void(const QString &)> &log)
{
    for (const QString &line : lines) {
        auto e = std::make_unique<TKlasikSayacNokta>();
        e->SayPws = row.Pws;
        e->SaySer = row.SerialNumber;
        e->SayDes = row.MeterCode;
        e->SayId = row.Id;
        e->Carpan = row.Mult;
        e->Cikis = row.ComType;
        e->ComPort = comPortNumberOf(row.Clist);
        // An optic job gets 300 whatever end baud the row carries.
        e->Baud = row.ComType == u"Optic" ? 300 : row.EndBaud;
        e->Ipno = row.TcpIpNo;
        e->Ipport = QString::number(row.TcpPortNo);
        // Asked again for every line; without a callback the date operand stays empty.
        e->TrhKomut = bar.trhKomut ? bar.trhKomut() : QString();

        const QString name = komutSatiriAd(line);
        const QString value = komutSatiriDeger(line);
        if (name == u"KOMUTSET" && value == u"KONTAK") {
            if (bar.kontakChoice == -1) {
                if (log)
                    log(QStringLiteral("UYARI: Gödnermek için kontak durumunu seçiniz."));
                // Ends the whole build: jobs of earlier lines stay in the queue, and this line and
                // those after it add none.
                return;
            }
            e->Grup = name;
            e->Komut = QStringLiteral("_RSE");
            e->SayKomut = bar.kontakChoice == 0 ? QStringLiteral("(BBBBBB)") : QStringLiteral("(ABBBBB)");
        } else if (name == u"KOMUTSET" && value == u"SET") {
            // Just leading spaces are removed from the code. The value goes between the
            // parentheses as entered, so 5 becomes "(5)".
            QString obis = bar.asimObis;
            while (obis.startsWith(u' '))
                obis.remove(0, 1);
            e->Grup = name;
            e->Komut = obis;
            e->SayKomut = u'(' + bar.asimDeger + u')';
        } else {
            const KomutSatiriIs is = komutSatiriIs(line);
            if (is.recognised) {
                e->Grup = is.Grup;
                e->Komut = is.Komut;
                e->SayKomut = is.SayKomut;
                // Replaces the date operand taken from the bar above, so "LOG" jobs carry empty
                // parentheses.
                if (is.emptyDateOperand)
                    e->TrhKomut = QStringLiteral("()");
                if (is.Grup == u"OSF" || is.Grup == u"PROFIL")
                    e->RetryLeft = 2;
            }
        }
        // Reached by unrecognised lines too; their job carries the meter's fields, but no group or
        // command is set here.
        queue.push_back(std::move(e));
    }
}

/*
 * Checks how BuildKlasikJobs turns command lines into queue entries, filling each from one meter
 * row and the state of the bar. The helpers row and bar supply fixed input, and the tests vary the
 * lines, the connection type and the contactor choice. Small parsers for port names and command
 * lines are checked beside it.
 */
#include "comm/klasik_jobs.h"
#include "comm/komut_listesi.h"

#include <gtest/gtest.h>

namespace {
KlasikMeterRow row(const QString &comType)
{
    KlasikMeterRow r;
    r.Pws = QStringLiteral("1234");
    r.SerialNumber = QStringLiteral("555");
    r.MeterCode = QStringLiteral("M5");
    r.Id = 9;
    r.Mult = 2.5;
    r.ComType = comType;
    r.Clist = QStringLiteral("COM12");
    r.EndBaud = 9600;
    r.TcpIpNo = QStringLiteral("127.0.0.1");
    r.TcpPortNo = 4059;
    return r;
}

// The default of -1 stands for no contactor choice. The blanks before asimObis are deliberate: the
// entry built from it must come out without them.
KlasikBarState bar(int kontak = -1)
{
    KlasikBarState b;
    b.trhKomut = [] { return QStringLiteral("(2601010000;2601020000)"); };
    b.kontakChoice = kontak;
    b.asimObis = QStringLiteral("  2.35.0.01");
    b.asimDeger = QStringLiteral("550");
    return b;
}
} // namespace

TEST(KlasikJobs, OneEntryPerLineWithTheMetersFields)
{
    std::deque<PKlasikSayacNokta> q;
    // Twelve places with the eleventh switched off leave eleven lines, so the entry for the
    // twelfth kind stands at index 10.
    BuildKlasikJobs(BuildKomutListesi(QStringLiteral("111111111101")), row(QStringLiteral("Optic")), bar(0), q, {});
    ASSERT_EQ(q.size(), 11u);
    EXPECT_EQ(q[0]->Grup, QStringLiteral("TABLO"));
    EXPECT_EQ(q[0]->Komut, QStringLiteral("0"));
    EXPECT_EQ(q[0]->Baud, 300); // optical probe signs on at 300
    EXPECT_EQ(q[0]->ComPort, 12);
    EXPECT_EQ(q[0]->Ipport, QStringLiteral("4059"));
    EXPECT_EQ(q[1]->SayKomut, QStringLiteral("(1.29)(2.29)"));
    EXPECT_EQ(q[1]->RetryLeft, 2);
    EXPECT_EQ(q[5]->Komut, QStringLiteral("P.210"));
    EXPECT_EQ(q[5]->TrhKomut, QStringLiteral("()"));
    EXPECT_EQ(q[9]->Komut, QStringLiteral("2.35.0.01"));
    EXPECT_EQ(q[9]->SayKomut, QStringLiteral("(550)"));
    EXPECT_EQ(q[10]->Komut, QStringLiteral("_RSE"));
    EXPECT_EQ(q[10]->SayKomut, QStringLiteral("()"));
    EXPECT_EQ(q[10]->TrhKomut, QStringLiteral("(2601010000;2601020000)"));
}

// The missing choice ends the build at that line: the TABLO entry before it stays queued, and the
// SERVIS line after it yields nothing. The message goes to the log callback.
TEST(KlasikJobs, ContactorLineWithoutAChoiceStopsTheBuild)
{
    std::deque<PKlasikSayacNokta> q;
    QStringList logs;
    BuildKlasikJobs({QStringLiteral("TABLO=0"), QStringLiteral("KOMUTSET=KONTAK"), QStringLiteral("SERVIS=7")},
                    row(QStringLiteral("RS485")), bar(-1), q, [&logs](const QString &m) { logs.append(m); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->Baud, 9600);
    EXPECT_EQ(logs, QStringList{QStringLiteral("UYARI: Gödnermek için kontak durumunu seçiniz.")});

    q.clear();
    BuildKlasikJobs({QStringLiteral("KOMUTSET=KONTAK")}, row(QStringLiteral("RS485")), bar(1), q, {});
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->SayKomut, QStringLiteral("(ABBBBB)"));
}

TEST(KlasikJobs, PortNumbers)
{
    EXPECT_EQ(comPortNumberOf(QStringLiteral("COM3")), 3);
    EXPECT_EQ(comPortNumberOf(QString()), 0);
    // A name without a readable number gives 0, the same as an empty name.
    EXPECT_EQ(comPortNumberOf(QStringLiteral("COMx")), 0);
    EXPECT_FALSE(komutSatiriIs(QStringLiteral("PROFIL=P.09")).recognised);
    EXPECT_FALSE(komutSatiriIs(QStringLiteral("KOMUTSET=SET")).recognised);
}

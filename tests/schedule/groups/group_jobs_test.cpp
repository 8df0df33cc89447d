/*
 * Checks how a list of meters is turned into the read jobs of one group firing. Each meter has a
 * text of twelve flags that selects the kinds of reading; buildGroupJobs expands it into jobs,
 * meter by meter, and fills in the connection, password, retry and output settings. The group,
 * when given, supplies a fallback list and its own output settings. The tests flatten the jobs to
 * short strings, so that content and order are compared together.
 */
#include "schedule/groups/group_jobs.h"

#include "schedule/groups/okuma_grup.h"

#include "readings/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// The id also makes the serial number and password, so a job that carries the values of the wrong
// meter shows up. The COM port and 9600 baud are set for every connection type.
TSayacTanim meter(int id, const QString &list, TBaglantiTipi tip = TBaglantiTipi::btRS485)
{
    TSayacTanim s;
    s.SayacId = id;
    s.Seri = QStringLiteral("S%1").arg(id);
    s.Sifre = QStringLiteral("pw%1").arg(id);
    s.Carpan = 2.5;
    s.BaglantiTip = tip;
    s.ComPort = 3;
    s.Baud = 9600;
    s.OkumaListesi = list;
    return s;
}

// A job becomes "id:kind/command/argument/range", so an empty part shows as two slashes in a row,
// as in "1:TABLO/0//(2503090000;)".
QStringList describe(const std::vector<PSayacNokta> &jobs)
{
    QStringList out;
    for (const PSayacNokta &j : jobs)
        out << QStringLiteral("%1:%2/%3/%4/%5").arg(j->SayId).arg(j->Grup, j->Komut, j->SayKomut, j->TrhKomut);
    return out;
}

const QString kRange = QStringLiteral("(2503090000;)");

QString codeOf(int id)
{
    return QStringLiteral("Code %1").arg(id);
}

} // namespace

TEST(GroupJobsTest, TwoMetersReadTableAndOsfMeterByMeter)
{
    const std::vector<PSayacNokta> jobs =
        buildGroupJobs({meter(1, QStringLiteral("110000000000")), meter(2, QStringLiteral("110000000000"))}, nullptr,
                       kRange, codeOf);
    // The first two flags select TABLO and OSF. All jobs of meter 1 come before those of meter 2,
    // so a meter is finished before the next one starts.
    EXPECT_EQ(describe(jobs), (QStringList{QStringLiteral("1:TABLO/0//(2503090000;)"),
                                           QStringLiteral("1:OSF/P.01/(1.29)(2.29)/(2503090000;)"),
                                           QStringLiteral("2:TABLO/0//(2503090000;)"),
                                           QStringLiteral("2:OSF/P.01/(1.29)(2.29)/(2503090000;)")}));
    const TSayacNokta &osf = *jobs[1];
    EXPECT_EQ(osf.SayPws, QStringLiteral("pw1"));
    EXPECT_EQ(osf.SaySer, QStringLiteral("S1"));
    EXPECT_EQ(osf.SayDes, QStringLiteral("Code 1"));
    EXPECT_EQ(osf.Carpan, 2.5);
    EXPECT_EQ(osf.Cikis, QStringLiteral("RS485"));
    EXPECT_EQ(osf.Baud, 9600);
    // Only some kinds are repeated after a failure: the OSF job has two retries left, the TABLO
    // job none.
    EXPECT_EQ(osf.RetryLeft, 2);
    EXPECT_EQ(jobs[0]->RetryLeft, 0);
    EXPECT_EQ(osf.SenaryoId, 0);
    EXPECT_TRUE(osf.ExcelKaydet && osf.ExcelGoster && osf.HamVeriKaydet && osf.VTKaydet);
    EXPECT_FALSE(osf.EkrandaGoster);
}

TEST(GroupJobsTest, EveryKindOfTheListBecomesItsJobAndSetCommandsMakeNone)
{
    const std::vector<PSayacNokta> jobs = buildGroupJobs({meter(1, QStringLiteral("111111111111"))}, nullptr, kRange, {});
    // Twelve flags give ten jobs, so flags and jobs do not pair up one to one. The LOG jobs carry
    // an empty "()" where the others carry the range that was passed in.
    EXPECT_EQ(describe(jobs), (QStringList{QStringLiteral("1:TABLO/0//(2503090000;)"),
                                           QStringLiteral("1:OSF/P.01/(1.29)(2.29)/(2503090000;)"),
                                           QStringLiteral("1:PROFIL/P.01//(2503090000;)"),
                                           QStringLiteral("1:PROFIL/P.02//(2503090000;)"),
                                           QStringLiteral("1:LOG/P.200/()/()"), QStringLiteral("1:LOG/P.210/()/()"),
                                           QStringLiteral("1:LOG/P.211/()/()"),
                                           QStringLiteral("1:SERVIS/7//(2503090000;)"),
                                           QStringLiteral("1:TABLO3/3//(2503090000;)"),
                                           QStringLiteral("1:KOMUTOKU/_RSE/()/(2503090000;)")}));
    EXPECT_EQ(jobs[2]->RetryLeft, 2);
}

TEST(GroupJobsTest, AnEmptyListFallsBackToTheGroupsThenToTableAndOsf)
{
    TOkumaGrup grup(1, TBaglantiTipi::btRS485, {});
    // Only the last flag is set, so the single KOMUTOKU job proves that the list came from the
    // group and not from the built-in default of TABLO and OSF.
    grup.OkumaListesi = QStringLiteral("000000000001");
    grup.ExcelGoster = false;
    grup.EkrandaGoster = true;
    std::vector<PSayacNokta> jobs = buildGroupJobs({meter(1, QString())}, &grup, kRange, {});
    EXPECT_EQ(describe(jobs), QStringList{QStringLiteral("1:KOMUTOKU/_RSE/()/(2503090000;)")});
    // The group's output flags replace the defaults seen without a group, where ExcelGoster is on
    // and EkrandaGoster is off.
    EXPECT_FALSE(jobs[0]->ExcelGoster);
    EXPECT_TRUE(jobs[0]->EkrandaGoster);

    // With both lists empty the result equals that of the flags 110000000000.
    grup.OkumaListesi.clear();
    jobs = buildGroupJobs({meter(1, QString())}, &grup, kRange, {});
    EXPECT_EQ(describe(jobs), (QStringList{QStringLiteral("1:TABLO/0//(2503090000;)"),
                                           QStringLiteral("1:OSF/P.01/(1.29)(2.29)/(2503090000;)")}));
}

TEST(GroupJobsTest, OpticalJobsReadAt300BaudAndTcpJobsCarryTheirAddress)
{
    TSayacTanim optic = meter(1, QStringLiteral("100000000000"), TBaglantiTipi::btOptic);
    TSayacTanim tcp = meter(2, QStringLiteral("100000000000"), TBaglantiTipi::btTCPIP);
    tcp.IpNo = QStringLiteral("10.0.0.5");
    tcp.IpPort = QStringLiteral("502");
    const std::vector<PSayacNokta> jobs = buildGroupJobs({optic, tcp}, nullptr, kRange, {});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]->Cikis, QStringLiteral("Optic"));
    // The meter itself says 9600; the optical connection overrides it.
    EXPECT_EQ(jobs[0]->Baud, 300);
    EXPECT_EQ(jobs[1]->Cikis, QStringLiteral("TCPIP"));
    EXPECT_EQ(jobs[1]->Ipno, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(jobs[1]->Ipport, QStringLiteral("502"));
}

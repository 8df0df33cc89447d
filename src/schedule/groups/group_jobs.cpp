/*
 * Expands the meters of one group firing into a flat list of reading jobs. For each meter a
 * reading list is chosen and turned into command lines; the name of a line is looked up in a fixed
 * table that gives command and operands, and the meter's data fills in the rest. A line whose name
 * is not in the table yields no job. Jobs keep the order of the meters and, within a meter, of its
 * lines.
 */
#include "schedule/groups/group_jobs.h"

#include "comm/komut_listesi.h"
#include "schedule/groups/okuma_grup.h"

#include <array>

namespace {

// How a command line of the reading list becomes a job: its command group,
// command (empty: the line's value), meter operand and whether the run's date
// range is its date operand ("()" otherwise).
struct JobShape
{
    const char16_t *name;
    // Null, not an empty text, selects the line's own value: "LOG=P.200" gives the command P.200.
    const char16_t *komut;
    const char16_t *sayKomut;
    bool withRange;
};

constexpr std::array<JobShape, 7> kJobShapes = {{
    {u"TABLO", u"0", u"", true},
    {u"OSF", u"P.01", u"(1.29)(2.29)", true},
    {u"PROFIL", nullptr, u"", true},
    {u"SERVIS", u"7", u"", true},
    {u"TABLO3", u"3", u"", true},
    {u"LOG", nullptr, u"()", false},
    {u"KOMUTOKU", u"_RSE", u"()", true},
}};

// The whole name must match, letter case included, so "TABLO3" does not end up as "TABLO". Null
// tells the caller to make no job.
const JobShape *shapeOf(const QString &name)
{
    for (const JobShape &shape : kJobShapes) {
        if (name == QStringView(shape.name))
            return &shape;
    }
    return nullptr;
}

QString cikisOf(TBaglantiTipi tip)
{
    switch (tip) {
    case TBaglantiTipi::btOptic: return QStringLiteral("Optic");
    case TBaglantiTipi::btTCPIP: return QStringLiteral("TCPIP");
    case TBaglantiTipi::btRS485: break;
    }
    // Outside the switch, so that a value beyond the enumerators gets a result too.
    return QStringLiteral("RS485");
}

} // namespace

PSayacNokta buildReadingJob(const QString &line, const TSayacTanim &sayac, const QString &trhKomut,
                            const QString &sayDes)
{
    const QString name = komutSatiriAd(line);
    const JobShape *shape = shapeOf(name);
    if (!shape)
        return nullptr;
    auto job = std::make_unique<TSayacNokta>();
    job->Grup = name;
    job->Komut = shape->komut ? QString::fromUtf16(shape->komut) : komutSatiriDeger(line);
    job->SayKomut = QString::fromUtf16(shape->sayKomut);
    job->TrhKomut = shape->withRange ? trhKomut : QStringLiteral("()");
    job->SayPws = sayac.Sifre;
    job->SaySer = sayac.Seri;
    job->SayDes = sayDes;
    job->SayId = sayac.SayacId;
    job->SenaryoId = 0;
    job->Carpan = sayac.Carpan;
    job->Cikis = cikisOf(sayac.BaglantiTip);
    job->ComPort = sayac.ComPort;
    // For an optical probe the rate in the meter's data is ignored.
    job->Baud = sayac.BaglantiTip == TBaglantiTipi::btOptic ? 300 : sayac.Baud;
    job->Ipno = sayac.IpNo;
    job->Ipport = sayac.IpPort;
    job->RetryLeft = (name == u"OSF" || name == u"PROFIL") ? 2 : 0;
    return job;
}

std::vector<PSayacNokta> buildGroupJobs(const std::vector<TSayacTanim> &sayaclar, const TOkumaGrup *grup,
                                        const QString &trhKomut, const MeterCodeLookup &meterCode)
{
    std::vector<PSayacNokta> jobs;
    for (const TSayacTanim &sayac : sayaclar) {
        QString list = sayac.OkumaListesi;
        // Only an empty list falls through to the next source; "000000000000" counts as given and
        // does not bring in the default.
        if (list.isEmpty() && grup)
            list = grup->OkumaListesi;
        if (list.isEmpty())
            list = QStringLiteral("110000000000");
        const QStringList lines = BuildKomutListesi(list);
        // Left before the meter code is asked for, which may cost a database read.
        if (lines.isEmpty())
            continue;
        // Asked once per meter, not per line. An exception from it leaves this function, and the
        // jobs built so far are lost with it.
        const QString sayDes = meterCode ? meterCode(sayac.SayacId) : QString();
        for (const QString &line : lines) {
            PSayacNokta job = buildReadingJob(line, sayac, trhKomut, sayDes);
            if (!job)
                continue;
            job->ExcelKaydet = grup ? grup->ExcelKaydet : true;
            job->ExcelGoster = grup ? grup->ExcelGoster : true;
            job->HamVeriKaydet = grup ? grup->HamVeriKaydet : true;
            job->VTKaydet = grup ? grup->VTKaydet : true;
            job->EkrandaGoster = grup ? grup->EkrandaGoster : false;
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// The date and time commands of a scenario's Command step and the
// start-at-opening check boxes: the rest of SenaryoRunController.

#include "schedule/scenarios/senaryo_run_controller.h"
#include "schedule/scenarios/senaryo_sayac_row.h"

#include "db/dm_connection.h"
#include "platform/registry.h"

namespace {

// The meter's values are copied out of the row so that the jobs can be made after the query and
// its connection hold are gone.
struct CommandMeter
{
    int meterId = 0;
    QString serial;
    QString code;
    // Stays RS485 for a ComType that is neither TCPIP nor Optic, an empty one included.
    TBaglantiTipi kind = TBaglantiTipi::btRS485;
    int port = 0;
    int endBaud = 0;
    QString ip;
    QString ipPort;
    QString pws;
    double mult = 1.0;
    QString producer;
    QString model;
    QString protocol;
};

// The column numbers follow the SELECT in HandleSenaryoCommandDispatch; a change of order there
// must be made here too.
CommandMeter commandMeterFromRow(const Statement &q)
{
    CommandMeter m;
    m.meterId = q.integer(0);
    m.serial = q.text(1);
    m.code = q.text(2);
    const QString comType = q.text(3);
    if (comType.compare(u"TCPIP", Qt::CaseInsensitive) == 0)
        m.kind = TBaglantiTipi::btTCPIP;
    else if (comType.compare(u"Optic", Qt::CaseInsensitive) == 0)
        m.kind = TBaglantiTipi::btOptic;
    // Needs the kind set above: a TCPIP meter has no serial port and keeps 0, the other kinds take
    // theirs from Clist.
    m.port = m.kind == TBaglantiTipi::btTCPIP ? 0 : portFromClist(q.text(4));
    m.ip = q.text(5);
    m.ipPort = q.text(6);
    m.endBaud = q.integer(7);
    m.pws = q.text(8);
    // A NULL multiplier becomes 0.0, not the member's initial 1.0.
    m.mult = q.isNull(9) ? 0.0 : q.real(9);
    m.producer = q.text(10);
    m.model = q.text(11);
    // Derived from the model name alone, in any letter case. The dispatcher compares with exactly
    // this "COSEM" to leave the meter out.
    m.protocol = m.model.contains(u"COSEM", Qt::CaseInsensitive) ? QStringLiteral("COSEM") : QStringLiteral("IEC62056");
    return m;
}

QString cikisOf(TBaglantiTipi kind)
{
    switch (kind) {
    case TBaglantiTipi::btTCPIP: return QStringLiteral("TCPIP");
    case TBaglantiTipi::btOptic: return QStringLiteral("Optic");
    case TBaglantiTipi::btRS485: break;
    }
    return QStringLiteral("RS485");
}

// One setting job; its operand is made again when the job starts.
PSayacNokta komutSetJob(const CommandMeter &m, int senaryoId, const QString &obis, const QString &value,
                        std::function<QString()> valueAtStart)
{
    auto job = std::make_unique<TSayacNokta>();
    job->Grup = QStringLiteral("KOMUTSET");
    job->Komut = obis;
    // The operand goes in parentheses: 240131 becomes (240131).
    job->SayKomut = u'(' + value + u')';
    // Gives the operand afresh when called, so a job that waited in the queue sets the time of its
    // start and not that of its queuing. The closure keeps its own copy of valueAtStart, because
    // the job outlives this call.
    job->SayKomutAtStart = [valueAtStart] { return u'(' + valueAtStart() + u')'; };
    job->TrhKomut = QStringLiteral("()");
    job->SayPws = m.pws;
    job->SaySer = m.serial;
    job->SayDes = m.code;
    job->SayId = m.meterId;
    job->SenaryoId = senaryoId;
    job->Carpan = m.mult;
    job->Cikis = cikisOf(m.kind);
    job->ComPort = m.port;
    // An optical connection opens at 300 baud whatever EndBaud says; the others use the meter's
    // EndBaud.
    job->Baud = m.kind == TBaglantiTipi::btOptic ? 300 : m.endBaud;
    job->Ipno = m.ip;
    job->Ipport = m.ipPort;
    job->RetryLeft = 1;
    job->RetryAttempt = 1;
    job->MeterProducer = m.producer;
    job->MeterModel = m.model;
    job->ProtoKol = m.protocol;
    return job;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

void SenaryoRunController::HandleSenaryoCommandDispatch(int senaryoId, bool tarihEtkin, bool saatEtkin,
                                                        const QString &tarihObis, const QString &saatObis,
                                                        const QDateTime &runAt)
{
    if ((!tarihEtkin && !saatEtkin) || !m_connection)
        return;
    // For a run at 14:05:09 on 31 January 2024 these are 240131 and 140509. They fill the operand
    // at queuing time; the job's start makes it again in the same format.
    const QString dateText = runAt.toString(QStringLiteral("yyMMdd"));
    const QString timeText = runAt.toString(QStringLiteral("HHmmss"));
    std::vector<CommandMeter> meters;
    {
        // The block ends the statement and the hold before any job is dispatched, so the
        // connection is not held while the host queues work.
        ConnectionHold hold(*m_connection);
        Statement q = hold.db().prepare(
            "SELECT ss.MeterId, m.SerialNumber, m.MeterCode, m.ComType, m.Clist, m.TcpIpNo, m.TcpPortNo, m.EndBaud, "
            "m.Pws, m.Mult, m.MeterProducer, m.MeterModel FROM SenaryoSayac ss INNER JOIN Meter m "
            "ON m.Id = ss.MeterId WHERE ss.SenaryoId = :sid ORDER BY m.SerialNumber");
        q.bind(":sid", senaryoId);
        while (q.step())
            meters.push_back(commandMeterFromRow(q));
    }
    // A copy of the clock function, so that the closures in the queued jobs do not refer back to
    // this controller.
    const auto clock = m_now;
    for (const CommandMeter &m : meters) {
        // Made from the connection's own values, so the date and time jobs of one meter are
        // dispatched under the same key.
        const QString key = BaglantiAnahtari(m.kind, m.port, m.endBaud, m.ip, m.ipPort);
        // These commands are not sent to COSEM meters; the log names the meter and the loop goes
        // on with the next.
        if (m.protocol == u"COSEM") {
            m_host.AddOtoLog(QStringLiteral("Senaryo #%1 komut atlandı (protokol=%2, sayaç=%3).")
                                 .arg(senaryoId)
                                 .arg(m.protocol, m.serial));
            continue;
        }
        const auto addKomutSetJob = [&](const QString &obis, const QString &value, const QString &format) {
            // A blank code yields no job for that command. An invalid runAt formats to empty text
            // and ends here as well.
            if (obis.trimmed().isEmpty() || value.trimmed().isEmpty())
                return;
            std::vector<PSayacNokta> list;
            list.push_back(komutSetJob(m, senaryoId, obis.trimmed(), value.trimmed(),
                                       [clock, format] { return clock().toString(format); }));
            m_host.DispatchKanalIs(key, std::move(list));
        };
        // The date is dispatched before the time, each as a list of one job.
        if (tarihEtkin)
            addKomutSetJob(tarihObis, dateText, QStringLiteral("yyMMdd"));
        if (saatEtkin)
            addKomutSetJob(saatObis, timeText, QStringLiteral("HHmmss"));
    }
    m_host.AddOtoLog(QStringLiteral("Senaryo #%1 komut post-action kuyruğa alındı (Tarih=%2, Saat=%3).")
                         .arg(senaryoId)
                         .arg(boolText(tarihEtkin), boolText(saatEtkin)));
}

void SenaryoRunController::AcilisBaslatChange(bool otoAcilisBaslat, bool senAcilisBaslat)
{
    // A registry failure is only logged, so the start below still takes place with the values
    // passed in.
    try {
        WriteRegString(kRegistryKey, QStringLiteral("OtoAcilisBaslat"), boolText(otoAcilisBaslat));
        WriteRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat"), boolText(senAcilisBaslat));
    } catch (const std::exception &error) {
        m_host.AddOtoLog(QStringLiteral("HATA: Açılışta başlat ayarı kaydedilemedi: %1").arg(errorText(error)));
    }
    // With one scenario already running nothing is reloaded, since LoadFromDB would replace the
    // running objects.
    if (!senAcilisBaslat || m_manager.HerhangiBiriAktifMi())
        return;
    // Loading comes first because StartAll works on the loaded objects; the list and buttons are
    // refreshed last to show the result.
    m_manager.LoadFromDB();
    m_manager.StartAll();
    m_host.RefreshSenaryoList();
    m_host.UpdateSenaryoButtons();
}

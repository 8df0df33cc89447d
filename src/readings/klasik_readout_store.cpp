/*
 * Keeps the raw text of a finished readout and passes it on for processing. A readout with a type
 * is first inserted into MeterRL; every readout then goes to the controller with a context built
 * from its job.
 */
#include "readings/klasik_readout_store.h"

#include "db/dm_connection.h"
#include "readings/read_done_controller.h"
#include "readings/stored_time.h"

KlasikReadoutStore::KlasikReadoutStore(DmConnection &connection, ReadDoneController &controller,
                                       std::function<QDateTime()> now)
    : m_connection(connection), m_controller(controller), m_now(std::move(now))
{
}

TSayacKontekst KlasikReadoutStore::contextOf(const TKlasikSayacNokta &job, bool excelGoster)
{
    TSayacKontekst ctx;
    ctx.SayId = job.SayId;
    ctx.SaySer = job.SaySer;
    ctx.SayDes = job.SayDes;
    ctx.Carpan = job.Carpan;
    ctx.Grup = job.Grup;
    ctx.Komut = job.Komut;
    ctx.TrhKomut = job.TrhKomut;
    // These switches are fixed for every job; only the showing of the sheet is the caller's
    // choice.
    ctx.ExcelKaydet = true;
    ctx.ExcelGoster = excelGoster;
    ctx.HamVeriKaydet = true;
    ctx.VTKaydet = true;
    ctx.EkrandaGoster = false;
    return ctx;
}

void KlasikReadoutStore::store(const KlasikEngine::Readout &readout)
{
    // Latin-1 maps each byte to one character, so no byte of the readout is lost or merged.
    const QString raw = QString::fromLatin1(readout.raw);
    if (!readout.rType.isEmpty()) {
        // The hold ends with this block, before the controller starts its own work.
        ConnectionHold hold(m_connection);
        hold.db()
            .prepare("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                     "VALUES (:MeterId, :MeterDateTime, :Description, :RType)")
            .bind(":MeterId", readout.job.SayId)
            .bind(":MeterDateTime", storedTimeText(m_now ? m_now() : QDateTime::currentDateTime()))
            .bind(":Description", raw)
            .bind(":RType", readout.rType)
            .execute();
    }
    // Without an m_excelGoster callback the sheet is not shown.
    m_controller.processStoredReadout(contextOf(readout.job, m_excelGoster && m_excelGoster()), raw);
}

/*
 * Passes finished readouts to KlasikReadoutStore and checks what reaches the database and the
 * ReadDoneController behind it. The raw readout is in MeterRL as soon as store returns, while the
 * parsed table rows follow in background writes that settle waits for. A contactor readout is also
 * decoded, and its state arrives through the controller's kontakStateRead signal.
 */
#include "comm/classic/klasik_readout.h"
#include "db/dm_connection.h"
#include "readings/klasik_readout_store.h"
#include "readings/read_done_controller.h"

#include "readdone_fixture.h"

using namespace readdone_test;

namespace {

class KlasikReadoutStoreTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        meterId = addMeter(QStringLiteral("KL1"));
        connection.setParams(params());
        ReadDoneController::Services services;
        services.parser = &parser;
        services.writers = &writers;
        services.logLine = [this](const QString &line, int) { host.log.append(line); };
        // The fixed clock is what makes the stored time 2024-03-20 10:11:12 predictable.
        services.now = &fixedNow;
        controller = std::make_unique<ReadDoneController>(host, services);
        QObject::connect(controller.get(), &ReadDoneController::kontakStateRead, [this](int s) { kontak = s; });
        // Built last, because it works on the connection and the controller.
        store = std::make_unique<KlasikReadoutStore>(connection, *controller, &fixedNow);
    }
    void TearDown() override
    {
        // Taken down in reverse: the store before the controller it refers to, and the connection
        // closed before the base fixture cleans up.
        store.reset();
        controller.reset();
        connection.disconnect();
        ReaddoneFixture::TearDown();
    }

    KlasikEngine::Readout readout(const QString &grup, const QString &komut, const QString &raw) const
    {
        KlasikEngine::Readout r;
        r.job.Grup = grup;
        r.job.Komut = komut;
        r.job.SayId = meterId;
        r.job.SaySer = QStringLiteral("KL1");
        r.job.SayDes = QStringLiteral("Hat");
        r.job.Carpan = 1;
        // Latin-1 keeps each control character, such as \x02, as one byte.
        r.raw = raw.toLatin1();
        // The type is derived from group and command as in the program: KOMUTOKU with _RSE gives
        // KOMUTOKUMA.
        r.rType = KlasikReadout::rTypeOf(grup, komut);
        return r;
    }

    DmConnection connection;
    std::unique_ptr<ReadDoneController> controller;
    std::unique_ptr<KlasikReadoutStore> store;
    int meterId = 0;
    // Starts at a value that no test expects, so the 1 can only come from the signal.
    int kontak = -2;
};

} // namespace

TEST_F(KlasikReadoutStoreTest, TableIsStoredAtOnceAndParsed)
{
    store->store(readout(QStringLiteral("TABLO"), QStringLiteral("0"),
                         tableReadout({QStringLiteral("1.8.0(001234.567*kWh)")})));
    // The raw row is there before any background write has run.
    EXPECT_EQ(rows("SELECT MeterId, RType, MeterDateTime FROM MeterRL"),
              QStringList{QString::number(meterId) + QStringLiteral("|TABLO|2024-03-20 10:11:12")});
    // MeterTable may be read only after this, since its rows are written in the background.
    settle();
    EXPECT_NE(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(u'\n').toStdString();
}

TEST_F(KlasikReadoutStoreTest, ContactorReadIsStoredAsKomutokumaAndDecoded)
{
    store->store(readout(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE"),
                         // As the engine receives it: identification, password
                         // request, acknowledgement and the answer.
                         QStringLiteral("/VLK5VemraSim\r\n\x01P0\x02()\x03`\x06\x02_RSE(ABBBBB)\x03") + QChar(0x01)));
    EXPECT_EQ(rows("SELECT RType FROM MeterRL"), QStringList{QStringLiteral("KOMUTOKUMA")});
    EXPECT_EQ(kontak, 1);
}

TEST_F(KlasikReadoutStoreTest, ContextCarriesTheBarsDisplayFlag)
{
    TKlasikSayacNokta job;
    job.Grup = QStringLiteral("PROFIL");
    job.Komut = QStringLiteral("P.02");
    const TSayacKontekst ctx = KlasikReadoutStore::contextOf(job, true);
    EXPECT_TRUE(ctx.ExcelKaydet && ctx.ExcelGoster && ctx.HamVeriKaydet && ctx.VTKaydet);
    // Stays false even though the flag passed in is true.
    EXPECT_FALSE(ctx.EkrandaGoster);
    EXPECT_EQ(ctx.Komut, QStringLiteral("P.02"));
}

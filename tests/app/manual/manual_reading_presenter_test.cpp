#include "app/manual/manual_reading_presenter.h"
#include "comm/classic/klasik_engine.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"
#include "util/lang_res.h"

#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace {

constexpr int kCom = 6;

bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class ManualReadingPresenterTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        QObject::connect(&engine, &KlasikEngine::runEnded, [this] { ++runsEnded; });
        engine.setReadoutHandler([this](const KlasikEngine::Readout &r) { stored.push_back(r); });
        meter.Id = 4;
        meter.SerialNumber = QStringLiteral("12345678");
        meter.Pws = QStringLiteral("00000000");
        meter.MeterCode = QStringLiteral("M-4");
        meter.Mult = 1;
        meter.ComType = QStringLiteral("RS485");
        meter.Clist = QStringLiteral("COM%1").arg(kCom);
        meter.EndBaud = 9600;
        ManualReadingPresenter::Services services;
        services.engine = &engine;
        services.senaryoAktif = [this] { return senaryo; };
        services.otoGrupAktif = [this] { return oto; };
        services.selectedMeter = [this] { return std::optional<KlasikMeterRow>(meter); };
        services.log = [this](const QString &line) { log << line; };
        services.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(4, 0)); };
        presenter = std::make_unique<ManualReadingPresenter>(services);
    }

    void startMeter(const MeterFaults &faults = {})
    {
        simulator = std::make_unique<MeterSimulator>();
        simulator->setFaults(faults);
        std::string error;
        ASSERT_TRUE(simulator->startPty(&error)) << error;
        SerialDeviceTable::setDevicePath(kCom, QString::fromStdString(simulator->ptyPath()));
    }

    std::string received7() const
    {
        std::string s = simulator->receivedBytes();
        for (char &c : s)
            c = char(c & 0x7F);
        return s;
    }

    ScopedTickScale scale{0.04};
    std::unique_ptr<MeterSimulator> simulator;
    KlasikEngine engine;
    std::unique_ptr<ManualReadingPresenter> presenter;
    KlasikMeterRow meter;
    std::vector<KlasikEngine::Readout> stored;
    QStringList log;
    bool senaryo = false;
    bool oto = false;
    int runsEnded = 0;
};

struct RefusalCase
{
    const char *name;
    bool (ManualReadingPresenter::*action)();
    bool senaryo;
    quint16 textId;
};

class ManualRefusalTest : public ManualReadingPresenterTest, public ::testing::WithParamInterface<RefusalCase>
{
};

} // namespace

TEST_P(ManualRefusalTest, RunningAutomaticOrScenarioReadingRefusesWithItsText)
{
    senaryo = GetParam().senaryo;
    oto = !GetParam().senaryo;
    presenter->setKontakChoice(1);
    EXPECT_FALSE(((*presenter).*GetParam().action)());
    EXPECT_EQ(log, QStringList{QStringLiteral("UYARI: ") + GetLangResText(GetParam().textId)});
    EXPECT_TRUE(engine.queue().empty());
    EXPECT_FALSE(engine.isRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ManualRefusalTest,
    ::testing::Values(RefusalCase{"OkuDuringScenario", &ManualReadingPresenter::acOku, true, 147},
                      RefusalCase{"OkuDuringGroups", &ManualReadingPresenter::acOku, false, 148},
                      RefusalCase{"GonderDuringGroups", &ManualReadingPresenter::acGonder, false, 149},
                      RefusalCase{"KontakGonderDuringScenario", &ManualReadingPresenter::acKontakGonder, true, 150},
                      RefusalCase{"KontakOkuDuringGroups", &ManualReadingPresenter::acKontakOku, false, 151}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) { return std::string(param.param.name); });

TEST_F(ManualReadingPresenterTest, UnsavedMeterIsRefusedForReadingsAndCommands)
{
    meter.Id = 0;
    EXPECT_FALSE(presenter->acOku());
    EXPECT_FALSE(presenter->acGonder());
    EXPECT_EQ(log.filter(QStringLiteral("UYARI: ") + GetLangResText(123)).size(), 2);
    EXPECT_TRUE(engine.queue().empty());
}

TEST_F(ManualReadingPresenterTest, ContactorSendWithoutAChosenStateIsRefused)
{
    EXPECT_FALSE(presenter->acKontakGonder());
    EXPECT_EQ(log, QStringList{QStringLiteral("UYARI: ") + GetLangResText(132)});
    EXPECT_TRUE(engine.queue().empty());
}

TEST_F(ManualReadingPresenterTest, DefaultListShowsTheDatesAndReadsTableThenOsf)
{
    MeterFaults faults;
    faults.silent = true;
    startMeter(faults);
    presenter->setOkumaListesi(QStringLiteral("11000000"));
    EXPECT_TRUE(presenter->tarihBarVisible());
    ASSERT_TRUE(presenter->acOku());
    EXPECT_EQ(engine.currentJob().Grup, QStringLiteral("TABLO"));
    ASSERT_EQ(engine.queue().size(), 1u);
    EXPECT_EQ(engine.queue().front()->Grup, QStringLiteral("OSF"));
    // A second start while the run goes on is refused.
    EXPECT_FALSE(presenter->acOku());
    EXPECT_EQ(log.filter(QStringLiteral("UYARI: ") + GetLangResText(125)).size(), 1);
    engine.AbortKlasikSession();
    EXPECT_TRUE(engine.queue().empty());
}

TEST_F(ManualReadingPresenterTest, EmptyListDisablesReadingAndWarnsOncePerChange)
{
    int warnings = 0;
    QObject::connect(presenter.get(), &ManualReadingPresenter::emptyListWarning, [&] { ++warnings; });
    presenter->setOkumaListesi(QStringLiteral("000000000"));
    EXPECT_FALSE(presenter->okuEnabled());
    EXPECT_FALSE(presenter->tarihBarVisible());
    EXPECT_EQ(warnings, 1);
    presenter->setOkumaListesi(QStringLiteral("000000001"));
    EXPECT_TRUE(presenter->okuEnabled());
    EXPECT_FALSE(presenter->tarihBarVisible());
    presenter->setOkumaListesi(QStringLiteral("001000000"));
    EXPECT_TRUE(presenter->tarihBarVisible());
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(ManualReadingPresenter::emptyListTitle(2), QStringLiteral("Leseliste Warnung"));
}

TEST_F(ManualReadingPresenterTest, RangePresetShowsThisMonthsBounds)
{
    presenter->setTarihPreset(QStringLiteral("Tarih Aralığı"));
    EXPECT_TRUE(presenter->datesVisible());
    EXPECT_EQ(presenter->basla(), QDate(2026, 12, 1));
    EXPECT_EQ(presenter->bit(), QDate(2027, 1, 1));
    EXPECT_EQ(presenter->trhKomut(), QStringLiteral("(2612010000;2701010000)"));
    presenter->setTarihPreset(QStringLiteral("Bu Ay"));
    EXPECT_FALSE(presenter->datesVisible());
}

TEST_F(ManualReadingPresenterTest, OutputKindSetsTheSpeed)
{
    EXPECT_EQ(ManualReadingPresenter::speedForOutput(QStringLiteral("Optic Port"), QStringLiteral("9600")),
              QStringLiteral("MOD-C"));
    EXPECT_EQ(ManualReadingPresenter::speedForOutput(QStringLiteral("RS485"), QStringLiteral("19200")),
              QStringLiteral("19200"));
}

TEST_F(ManualReadingPresenterTest, ValueSendWritesTheChosenCodeToTheMeter)
{
    startMeter();
    presenter->setAsim(QStringLiteral("  2.35.0.02"), 1200);
    ASSERT_TRUE(presenter->acGonder());
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }));
    EXPECT_NE(received7().find(std::string("W5\x02" "2.35.0.02(1200)(00000000)\x03")), std::string::npos);
    EXPECT_TRUE(stored.empty());
}

TEST_F(ManualReadingPresenterTest, ContactorReadResetsTheChoiceAndReadsTheState)
{
    startMeter();
    presenter->setKontakChoice(1);
    int choices = 0;
    QObject::connect(presenter.get(), &ManualReadingPresenter::kontakChoiceChanged, [&] { ++choices; });
    ASSERT_TRUE(presenter->acKontakOku());
    EXPECT_EQ(presenter->kontakChoice(), -1);
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("KOMUTOKUMA"));
    EXPECT_EQ(choices, 1);
}

TEST_F(ManualReadingPresenterTest, ContactorSendIsQueuedBehindARunningReading)
{
    startMeter();
    presenter->setOkumaListesi(QStringLiteral("100000000"));
    ASSERT_TRUE(presenter->acOku());
    presenter->setKontakChoice(1);
    ASSERT_TRUE(presenter->acKontakGonder());
    EXPECT_EQ(engine.queue().size(), 1u);
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(simulator->relayState(), "ABBBBB");
}

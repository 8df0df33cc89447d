/*
 * Drives the manual reading presenter against a real KlasikEngine: the presenter turns the choices
 * of the bar into jobs, the engine runs them, and the readouts land in a vector of the fixture.
 * Where a meter has to be on the line, a simulator stands behind a pseudo-terminal, and startMeter
 * must come before the action that opens the port. The tests of refusals, bars and settings need
 * no meter and look at the log, the queue and the presenter's own state. What the presenter asks
 * of its surroundings it gets through callbacks that the fixture answers.
 */
#include "app/manual/manual_reading_presenter.h"
#include "comm/classic/klasik_engine.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"
#include "util/lang_res.h"

#include "support/event_wait.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <memory>

namespace {

// Joins the meter row's COM6 with the device table entry that points to the simulator, so both
// have to be built from it.
constexpr int kCom = 6;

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
        // The callbacks read the fixture's fields when they are called, not now, so a test can
        // still change the meter, the running flags, the stored speed or the ports after the
        // presenter is built.
        ManualReadingPresenter::Services services;
        services.engine = &engine;
        services.senaryoAktif = [this] { return senaryo; };
        services.otoGrupAktif = [this] { return oto; };
        services.selectedMeter = [this] { return std::optional<KlasikMeterRow>(meter); };
        services.log = [this](const QString &line) { log << line; };
        // A fixed clock, so that the bounds of the current month are known dates. December also
        // makes the end of the month fall into the next year.
        services.now = [] { return QDateTime(QDate(2026, 12, 17), QTime(4, 0)); };
        services.storedSpeed = [this] { return storedSpeed; };
        services.comPorts = [this] { return ports; };
        presenter = std::make_unique<ManualReadingPresenter>(services);
    }

    void startMeter(const MeterFaults &faults = {})
    {
        simulator = std::make_unique<MeterSimulator>();
        simulator->setFaults(faults);
        std::string error;
        ASSERT_TRUE(simulator->startPty(&error)) << error;
        // The path is known only after startPty, so the port is mapped last.
        SerialDeviceTable::setDevicePath(kCom, QString::fromStdString(simulator->ptyPath()));
    }

    // What the meter received without the top bit, which can carry the parity; plain text could
    // not be searched for in the raw bytes otherwise.
    std::string received7() const
    {
        std::string s = simulator->receivedBytes();
        for (char &c : s)
            c = char(c & 0x7F);
        return s;
    }

    // Declared first, so the scale is in force before the engine is built and until after it is
    // destroyed.
    ScopedTickScale scale{0.04};
    std::unique_ptr<MeterSimulator> simulator;
    KlasikEngine engine;
    // Declared after the engine, to which it holds a pointer, so it is destroyed first.
    std::unique_ptr<ManualReadingPresenter> presenter;
    KlasikMeterRow meter;
    std::vector<KlasikEngine::Readout> stored;
    QStringList log;
    bool senaryo = false;
    bool oto = false;
    int runsEnded = 0;
    QString storedSpeed = QStringLiteral("19200");
    QStringList ports;
};

struct RefusalCase
{
    const char *name;
    // A pointer to the presenter's method, which lets one test body run the four different
    // actions.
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
    // Exactly one of the two flags is set, so the text in the log tells which kind of run caused
    // the refusal.
    oto = !GetParam().senaryo;
    // With no state chosen the contactor send would have a second reason to refuse, text 132. The
    // choice leaves the running reading as the only one.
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

// Id 0 stands for a meter without a stored row. The reading and the command each log text 123,
// hence two lines, and neither leaves a job behind.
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
    // A meter that never answers holds the first job in progress, so the queue can be examined
    // without a race against the run.
    MeterFaults faults;
    faults.silent = true;
    startMeter(faults);
    presenter->setOkumaListesi(QStringLiteral("11000000"));
    EXPECT_TRUE(presenter->tarihBarVisible());
    ASSERT_TRUE(presenter->acOku());
    // The two leading ones of the list choose TABLO and OSF. The job being run has already left
    // the queue, so the queue holds OSF alone.
    EXPECT_EQ(engine.currentJob().Grup, QStringLiteral("TABLO"));
    ASSERT_EQ(engine.queue().size(), 1u);
    EXPECT_EQ(engine.queue().front()->Grup, QStringLiteral("OSF"));
    // A second start while the run goes on is refused.
    EXPECT_FALSE(presenter->acOku());
    EXPECT_EQ(log.filter(QStringLiteral("UYARI: ") + GetLangResText(125)).size(), 1);
    engine.AbortKlasikSession();
    EXPECT_TRUE(engine.queue().empty());
}

// The list is a row of flags and counts as empty when all of them are 0. The ninth flag allows a
// reading without needing dates, while the third also brings up the date bar. The later lists are
// not empty, so the warning count stays at 1.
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
    // The command carries year, month, day, hour and minute in two digits each. The end is
    // midnight of the first day of the next month, so from 17 December 2026 the range runs from
    // 2612010000 to 2701010000.
    EXPECT_EQ(presenter->trhKomut(), QStringLiteral("(2612010000;2701010000)"));
    presenter->setTarihPreset(QStringLiteral("Bu Ay"));
    EXPECT_FALSE(presenter->datesVisible());
}

struct OutputCase
{
    const char *name;
    const char *kind;
    const char *speed;
    bool portBar;
};

class ManualOutputKindTest : public ManualReadingPresenterTest, public ::testing::WithParamInterface<OutputCase>
{
};

TEST_P(ManualOutputKindTest, CloseUpChoosesTheBarAndTheSpeed)
{
    // 4800 is a speed that no case expects, so a close-up that left the speed alone would fail in
    // each of them.
    presenter->setHiz(QStringLiteral("4800"));
    // False means that the connection comes from the bar and not from the meter rows; only then is
    // there a port or TCP bar to choose between.
    presenter->pactool99(false);
    presenter->cxbrdtm2PropertiesCloseUp(QString::fromUtf8(GetParam().kind));
    EXPECT_EQ(presenter->hiz(), QString::fromUtf8(GetParam().speed));
    EXPECT_EQ(presenter->cikis(), QString::fromUtf8(GetParam().kind));
    EXPECT_TRUE(presenter->cikisBarVisible());
    EXPECT_EQ(presenter->portBarVisible(), GetParam().portBar);
    EXPECT_EQ(presenter->tcpBarVisible(), !GetParam().portBar);

    // With the connection taken from the meter rows no connection bar shows.
    presenter->pactool99(true);
    EXPECT_FALSE(presenter->cikisBarVisible());
    EXPECT_FALSE(presenter->portBarVisible());
    EXPECT_FALSE(presenter->tcpBarVisible());
}

// The optical port takes the fixed entry MOD-C, and the other three take the stored speed, 19200
// in the fixture. Only TCPIP trades the port bar for the TCP bar.
INSTANTIATE_TEST_SUITE_P(Kinds, ManualOutputKindTest,
                         ::testing::Values(OutputCase{"Optic", "Optic Port", "MOD-C", true},
                                           OutputCase{"Rs232", "RS232", "19200", true},
                                           OutputCase{"Rs485", "RS485", "19200", true},
                                           OutputCase{"Tcp", "TCPIP", "19200", false}),
                         [](const ::testing::TestParamInfo<OutputCase> &param) { return std::string(param.param.name); });

TEST_F(ManualReadingPresenterTest, StoredSpeedMissingLeavesTheSpeedEmpty)
{
    storedSpeed.clear();
    presenter->cxbrdtm2PropertiesCloseUp(QStringLiteral("RS485"));
    EXPECT_TRUE(presenter->hiz().isEmpty());
}

// COM, the TCP address, goster and the list are changed between reading and writing; speed, output
// and TCP port are not. So the test sees both that edits are written and that untouched values
// survive the round trip.
TEST_F(ManualReadingPresenterTest, SettingsAreReadIntoTheBarAndWrittenBackFromIt)
{
    MainBarSettings read;
    read.com = QStringLiteral("COM7");
    read.hiz = QStringLiteral("9600");
    read.cikis = QStringLiteral("RS485");
    read.tcpNo = QStringLiteral("10.1.2.3");
    read.tcpPort = QStringLiteral("4001");
    read.goster = false;
    read.oListe = QStringLiteral("10100000");
    read.dil = 2;
    presenter->applySettings(read);
    EXPECT_EQ(presenter->okumaListesi(), read.oListe);

    presenter->setCom(QStringLiteral("COM3"));
    presenter->setTcpNo(QStringLiteral("10.9.9.9"));
    presenter->setGoster(true);
    presenter->setOkumaListesi(QStringLiteral("010000000"));
    MainBarSettings written;
    // Filled in beforehand, because storeSettings writes into a structure that also holds values
    // of others and must leave those as they are.
    written.dil = 2;
    presenter->storeSettings(written);
    EXPECT_EQ(written.com, QStringLiteral("COM3"));
    EXPECT_EQ(written.hiz, read.hiz);
    EXPECT_EQ(written.cikis, read.cikis);
    EXPECT_EQ(written.tcpNo, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(written.tcpPort, read.tcpPort);
    EXPECT_TRUE(written.goster);
    EXPECT_EQ(written.oListe, QStringLiteral("010000000"));
    EXPECT_EQ(written.dil, 2) << "the language is not the bar's";
}

struct ControlsCase
{
    const char *name;
    bool enabled;
    bool groupRunning;
    const char *list;
    bool editors;
    bool oku;
    bool oliste;
};

class ManualControlsTest : public ManualReadingPresenterTest, public ::testing::WithParamInterface<ControlsCase>
{
};

// The state is worked out on demand from the argument, the running flag and the list, so the flag
// may be set just before the call.
TEST_P(ManualControlsTest, LockAndUnlockFollowTheRunsAndTheList)
{
    presenter->setOkumaListesi(QString::fromUtf8(GetParam().list));
    oto = GetParam().groupRunning;
    const ManualReadingPresenter::ControlsState state = presenter->controlsState(GetParam().enabled);
    EXPECT_EQ(state.editors, GetParam().editors);
    EXPECT_EQ(state.oku, GetParam().oku);
    EXPECT_EQ(state.oliste, GetParam().oliste);
}

// A running group locks the start and the list but not the editors. An empty list locks the start
// alone: the list must stay open, or the operator could not choose a reading again.
INSTANTIATE_TEST_SUITE_P(
    States, ManualControlsTest,
    ::testing::Values(ControlsCase{"OffLocksEverything", false, false, "11000000", false, false, false},
                      ControlsCase{"OnUnlocksEverything", true, false, "11000000", true, true, true},
                      ControlsCase{"OnDuringAGroupKeepsTheReadingLocked", true, true, "11000000", true, false, false},
                      ControlsCase{"OnWithAnEmptyListKeepsTheStartOff", true, false, "000000000", true, false, true}),
    [](const ::testing::TestParamInfo<ControlsCase> &param) { return std::string(param.param.name); });

// The second list replaces the first instead of being merged into it, so COM5 disappears. The
// change signal comes once for each fill, which makes 2.
TEST_F(ManualReadingPresenterTest, PortListIsTakenAnewEachTime)
{
    int changes = 0;
    QObject::connect(presenter.get(), &ManualReadingPresenter::comPortListChanged, [&] { ++changes; });
    ports = {QStringLiteral("COM1"), QStringLiteral("COM5")};
    presenter->FillComPortList();
    EXPECT_EQ(presenter->comPortList(), ports);
    ports = {QStringLiteral("COM1")}; // the USB adapter was unplugged
    presenter->FillComPortList();
    EXPECT_EQ(presenter->comPortList(), QStringList{QStringLiteral("COM1")});
    EXPECT_EQ(changes, 2);
}

// The code is given with leading blanks and must reach the meter without them, followed by the
// value 1200 in parentheses. Sending a value yields no readout, so nothing may be stored.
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
    // Counted only from here, after the choice of 1 was made, so the single change is the reset to
    // -1.
    int choices = 0;
    QObject::connect(presenter.get(), &ManualReadingPresenter::kontakChoiceChanged, [&] { ++choices; });
    ASSERT_TRUE(presenter->acKontakOku());
    EXPECT_EQ(presenter->kontakChoice(), -1);
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("KOMUTOKUMA"));
    EXPECT_EQ(choices, 1);
}

// The list asks for the table alone, so the one job waiting in the queue is the contactor send.
// Unlike a second reading, it is accepted while the run goes on.
TEST_F(ManualReadingPresenterTest, ContactorSendIsQueuedBehindARunningReading)
{
    startMeter();
    presenter->setOkumaListesi(QStringLiteral("100000000"));
    ASSERT_TRUE(presenter->acOku());
    presenter->setKontakChoice(1);
    ASSERT_TRUE(presenter->acKontakGonder());
    EXPECT_EQ(engine.queue().size(), 1u);
    // One run covers both jobs: when it ends, the table's readout is stored and the relay state of
    // the meter shows that the send was carried out too. The send itself adds no readout.
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(simulator->relayState(), "ABBBBB");
}

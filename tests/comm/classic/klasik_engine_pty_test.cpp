/*
 * Runs the engine over the pseudo-terminal and checks each run from both ends: the readouts and
 * log lines on the engine's side, the bytes, sign-ons and relay state on the simulator's. Faults
 * are set before the meter starts, jobs are queued next, and the run is then driven to its end.
 * The number of sign-ons tells whether entries behind a failed or finished one were still tried.
 * The last two tests call start() directly, because there the refusal is the expected result.
 */
#include "klasik_engine_fixture.h"

#include "comm/serial_port_locks.h"

#include <QDateTime>

namespace {

// Time stamps of the first received byte equal to `byte` after `fromMs`.
std::int64_t firstReceived(const std::vector<MeterSimulator::LogEntry> &log, std::uint8_t byte, std::int64_t fromMs = 0)
{
    for (const auto &e : log)
        if (e.direction == 'R' && e.atMs >= fromMs && (e.byte & 0x7F) == byte)
            return e.atMs;
    // Time stamps are not negative here, so -1 stands for a byte that never came; callers check
    // for it before doing arithmetic.
    return -1;
}

// What the meter received, with the parity bit taken off.
std::string received7(const MeterSimulator &meter)
{
    std::string s = meter.receivedBytes();
    // With even parity "/" travels as 0xAF, and the mask gives back 0x2F. Without it a search for
    // plain text would miss such characters.
    for (char &c : s)
        c = char(c & 0x7F);
    return s;
}

} // namespace

TEST_F(KlasikEngineTest, TableOnRs485IsStoredAsTabloWithItsBlockCheckReport)
{
    startPtyMeter();
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("TABLO"));
    EXPECT_EQ(stored[0].job.SayId, 9);
    EXPECT_TRUE(stored[0].raw.contains("96.1.0(12345678)"));
    EXPECT_TRUE(stored[0].raw.contains("!\r\n\x03"));
    EXPECT_TRUE(logged(commLog, QStringLiteral("TS=")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Readout OK.")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Okuma Başladı  ")));
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
    // Asked with no owner, so a lock the engine left behind after closing the port would show up
    // as held.
    EXPECT_FALSE(SerialPortLocks::instance().heldByOther(SerialDeviceTable::devicePath(kCom), nullptr));
}

TEST_F(KlasikEngineTest, OpticJobSignsOnAt300AndAcknowledgesAfterNineTicks)
{
    startPtyMeter();
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("Optic")));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(stored.size(), 1u);
    const std::string received = received7(*meter);
    EXPECT_NE(received.find("/?12345678!\r\n"), std::string::npos);
    // The literal is split because a hex escape takes in all hex digits that follow it; "\x06050"
    // would be read as one oversized character.
    EXPECT_NE(received.find(std::string("\x06" "050\r\n")), std::string::npos);
    // The acknowledgement follows the identification after nine ticks. (When
    // the simulator notices the terminal's switch to 9600 depends on its
    // polling, so the rate change is not asserted here.)
    std::int64_t lastIdentByte = -1;
    const auto log = meter->byteLog();
    for (const auto &e : log) {
        // Keeps the first line feed the meter sent, which ends the identification line; the test
        // for a negative value stops the table's later line feeds from moving it.
        if (e.direction == 'T' && lastIdentByte < 0 && (e.byte & 0x7F) == '\n')
            lastIdentByte = e.atMs;
    }
    const std::int64_t ack = firstReceived(log, 0x06, lastIdentByte);
    ASSERT_GE(ack, 0);
    // Just a lower bound, with 2 ms of slack for the stamps, so a loaded machine that acknowledges
    // later still passes.
    EXPECT_GE(ack - lastIdentByte, TickClock::ticksToMs(9) - 2);
}

TEST_F(KlasikEngineTest, LoadProfileIsStoredUnderItsCommand)
{
    startPtyMeter();
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("P.01"));
    EXPECT_TRUE(logged(commLog, QStringLiteral("LP Readout OK.")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Şifre Başarılı  ")));
    // The meter was left with a break (the simulator may read it after the run ended).
    const std::string breakFrame("\x01" "B0\x03q");
    // The closing q is the block check of the frame, the exclusive or of the bytes after 0x01:
    // 0x42 ^ 0x30 ^ 0x03 = 0x71.
    EXPECT_TRUE(spinUntil([&] { return received7(*meter).find(breakFrame) != std::string::npos; }));
}

TEST_F(KlasikEngineTest, ErrorAnswerEndsTheRunWithTheStartDateMessage)
{
    MeterFaults faults;
    faults.errorReply = true;
    startPtyMeter(faults);
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(logged(commLog, QStringLiteral("Girilen tarih aralığı başlangıcı yanlış")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Okumayı Tekrarlayınız")));
    EXPECT_TRUE(logged(commLog, QStringLiteral(" P.01 PROFIL ")));
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isPortOpen());
    // One sign-on shows that the error also dropped the table entry queued behind the profile,
    // instead of going on to it.
    EXPECT_EQ(meter->signOnCount(), 1);
}

TEST_F(KlasikEngineTest, BlockCheckErrorsAreRetriedAtTheHeadOfTheQueue)
{
    // Three profile reads in a row: longer ticks, so a loaded machine cannot turn a
    // slow block into a time-out instead of the block check error under test.
    ScopedTickScale slower(0.1);
    MeterFaults faults;
    // The first two answers carry a wrong check, so P.01 fails twice and is read on its third
    // attempt. The log names the attempt about to start, hence 2/3 and 3/3.
    faults.wrongBccFirst = 2;
    startPtyMeter(faults);
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.02")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(logged(commLog, QStringLiteral("BCC hatası: PROFIL/P.01 tekrar okunuyor (deneme 2/3).")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("BCC hatası: PROFIL/P.01 tekrar okunuyor (deneme 3/3).")));
    ASSERT_EQ(stored.size(), 2u);
    // P.01 comes before P.02 although it failed twice: a retry put at the tail would have reversed
    // the two.
    EXPECT_EQ(stored[0].rType, QStringLiteral("P.01"));
    EXPECT_EQ(stored[1].rType, QStringLiteral("P.02"));
    EXPECT_TRUE(engine->queue().empty());
}

TEST_F(KlasikEngineTest, ThirdBlockCheckFailureOfACompleteTableIsAccepted)
{
    MeterFaults faults;
    // One more than in the retry test, so all three attempts fail the check. The table is then
    // stored with a marker in the log, and the three sign-ons show that each attempt opened a new
    // session.
    faults.wrongBccFirst = 3;
    startPtyMeter(faults);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(logged(commLog, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED] TABLO/0: 3. denemede BCC doğrulanamadı")));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(meter->signOnCount(), 3);
}

TEST_F(KlasikEngineTest, ContactorWriteIsAcknowledgedStoresNothingAndEmptiesTheQueue)
{
    startPtyMeter();
    auto write = job(QStringLiteral("KOMUTSET"), QStringLiteral("_RSE"));
    // Replaces the empty "()" that job() gives this group; the text between the parentheses is
    // what the relay state must equal afterwards.
    write->SayKomut = QStringLiteral("(ABBBBB)");
    engine->queue().push_back(std::move(write));
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(logged(commLog, QStringLiteral("KOMUTSET işlem yapıldı ")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Ayar işlemi başarılı.. OK!")));
    EXPECT_EQ(meter->relayState(), "ABBBBB");
    EXPECT_TRUE(engine->queue().empty());
    // The table entry behind the write was discarded, not read: reading it would have taken a
    // second sign-on.
    EXPECT_EQ(meter->signOnCount(), 1);
}

TEST_F(KlasikEngineTest, ContactorReadIsStoredAsKomutokuma)
{
    startPtyMeter();
    engine->queue().push_back(job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE")));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(stored.size(), 1u);
    // The stored type differs from the job's group, KOMUTOKU, and from its command, unlike a
    // profile, which is stored under its command.
    EXPECT_EQ(stored[0].rType, QStringLiteral("KOMUTOKUMA"));
    EXPECT_TRUE(stored[0].raw.contains("_RSE(BBBBBB)"));
}

TEST_F(KlasikEngineTest, SilentMeterTimesOutAndEmptiesTheQueue)
{
    MeterFaults faults;
    faults.silent = true;
    startPtyMeter(faults);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    // The second entry shows that a time-out clears what is still waiting, not just the entry that
    // timed out.
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(logged(commLog, QStringLiteral("Okuma Zaman aşımı.. ")));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
}

TEST_F(KlasikEngineTest, ReadoutStoreFailureIsLoggedAndTheRunGoesOn)
{
    startPtyMeter();
    int calls = 0;
    // Takes the place of the fixture's handler. The first call throws before storing, so the
    // engine has to catch the exception, log its type and text, and go on to TABLO3.
    engine->setReadoutHandler([&](const KlasikEngine::Readout &r) {
        if (++calls == 1)
            throw std::runtime_error("database is locked");
        stored.push_back(r);
    });
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    engine->queue().push_back(job(QStringLiteral("TABLO3"), QStringLiteral("3")));
    ASSERT_TRUE(runToEnd());
    EXPECT_TRUE(logged(otoLog, QStringLiteral("HATA [okuma/kayit]: std::runtime_error: database is locked — sonraki seçili komuta geçiliyor.")));
    // A single readout, of TABLO3, also shows that the failed TABLO was not read again: its second
    // delivery would have been stored.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("TABLO3"));
}

TEST_F(KlasikEngineTest, DeviceHeldByThePoolIsRefused)
{
    startPtyMeter();
    const QString device = SerialDeviceTable::devicePath(kCom);
    int poolChannel = 0;
    // The address of poolChannel serves as the owner's identity and its value is not used;
    // unlock() below must be given the same address.
    ASSERT_TRUE(SerialPortLocks::instance().tryLock(device, &poolChannel));
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    QString error;
    EXPECT_FALSE(engine->start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("ComPort Tanımlanamadı")));
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_EQ(meter->signOnCount(), 0); // nothing was sent to the meter
    // The lock table is shared by the whole process, so the device is released here. The checks
    // above are EXPECTs, which do not return early and skip this step.
    SerialPortLocks::instance().unlock(device, &poolChannel);
}

TEST_F(KlasikEngineTest, OperandWithADelimiterIsRefusedBeforeAnythingIsSent)
{
    startPtyMeter();
    auto set = job(QStringLiteral("KOMUTSET"), QStringLiteral("1.35.0.01"));
    // The inner ")(" would end the operand and open another one, so the entry is skipped. With
    // nothing else queued, start() returns false and the meter sees no sign-on.
    set->SayKomut = QStringLiteral("(1)(2)");
    engine->queue().push_back(std::move(set));
    QString error;
    EXPECT_FALSE(engine->start(&error));
    EXPECT_TRUE(logged(otoLog, QStringLiteral("HATA [KOMUTSET/1.35.0.01]: ayar degeri gecersiz karakter iceriyor; is atlandi.")));
    EXPECT_EQ(meter->signOnCount(), 0);
    EXPECT_TRUE(engine->queue().empty());
}

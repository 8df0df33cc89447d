// The serial reading channel against the meter simulator on a real
// pseudo-terminal, with scaled ticks.
#include "serial_kanal_harness.h"

#include "comm/iec_frames.h"
#include "comm/result_words.h"

namespace {

// Runs whole reading sessions of a TfrmKanal against a MeterSimulator and checks both ends of the
// line. A test sets its MeterFaults before startMeter, then hands over one job with runSession, or
// binds the channel, queues several jobs, starts the session and waits for its end. Read attempts
// that report land in the fixture's dones in the order they ended, so a retried job has several
// entries there, while sessionsDone and log collect the rest. What the meter received is judged
// from the simulator's byte record, which still has the parity bits, so expected frames pass
// through withEvenParity first.
struct BaudCase
{
    const char *name;
    // The simulated meter offers this character in its identification; baud is the speed the port
    // must still report once the session is over.
    char letter;
    int baud;
};

class BaudLetterTest : public SerialKanalTest, public ::testing::WithParamInterface<BaudCase> {};

} // namespace

// The letter has to show up twice: as the speed of the port and, unchanged, in the option select.
// For '5' that means 9600 baud and the frame ACK "050" CR LF.
TEST_P(BaudLetterTest, PortFollowsTheLetterOfTheIdentification)
{
    MeterIdentity identity;
    identity.baudLetter = GetParam().letter;
    MeterSimulator sim(identity);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_EQ(kanal.link().baudRate(), GetParam().baud);
    // The option select carried the meter's letter.
    const std::string option = std::string("\x06" "0") + GetParam().letter + "0\r\n";
    EXPECT_NE(sim.receivedBytes().find(MeterProtocol::withEvenParity(option)), std::string::npos);
}

// 'A' leaves the port at 300, the same speed as '0', yet the option select must still repeat the
// 'A' itself.
INSTANTIATE_TEST_SUITE_P(Letters, BaudLetterTest,
                         ::testing::Values(BaudCase{"Five", '5', 9600}, BaudCase{"Nine", '9', 115200},
                                           BaudCase{"Zero", '0', 300},
                                           BaudCase{"Letter", 'A', 300}),
                         [](const ::testing::TestParamInfo<BaudCase> &param) { return std::string(param.param.name); });

// Noise before the identification (a register line cut short, a stray "/"
// or "/P" line) in front of a meter that answers only the baud letter it
// offered: the option select carries the identification's own letter.
namespace {

struct NoiseCase
{
    const char *name;
    const char *noise;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// namespace of the struct. Without it a failing case would be printed as the raw bytes of the
// struct, pointers included.
void PrintTo(const NoiseCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentificationNoiseTest : public SerialKanalTest, public ::testing::WithParamInterface<NoiseCase> {};

} // namespace

// The noise strings contain no '6', so 19200 baud and ACK "060" CR LF can only come from the
// identification that follows them.
TEST_P(IdentificationNoiseTest, OptionSelectCarriesTheLetterOfTheIdentification)
{
    MeterIdentity identity;
    identity.baudLetter = '6';
    MeterSimulator sim(identity);
    MeterFaults faults;
    faults.lineNoise = GetParam().noise;
    faults.strictOptionSelect = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_EQ(kanal.link().baudRate(), 19200);
    // The literal is split after \x06 because a hex escape takes in every hex digit that follows;
    // written in one piece, the "060" would become part of the escape.
    EXPECT_NE(sim.receivedBytes().find(MeterProtocol::withEvenParity("\x06" "060\r\n")), std::string::npos);
}

// The first two strings have no line end, so the identification continues on the same line: after
// the stray slash the channel sees two slashes in a row. The third is a complete line that starts
// like an identification but offers no speed.
INSTANTIATE_TEST_SUITE_P(Noise, IdentificationNoiseTest,
                         ::testing::Values(NoiseCase{"RegisterLineCutShort", "OBIS1.8.0(00"},
                                           NoiseCase{"StraySlash", "/"}, NoiseCase{"StrayPLine", "/P\r\n"}),
                         [](const ::testing::TestParamInfo<NoiseCase> &param) { return std::string(param.param.name); });

TEST_F(SerialKanalTest, OptionSelectWaitsNineTicksAfterTheIdentification)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.echo = true;   // the request comes back first, as on a two-wire line
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();

    // Last identification byte sent by the meter, first ACK received after it.
    std::int64_t identEnd = -1;
    // Both times stay at -1 if their byte is not found, and the two ASSERT_GE checks after the
    // loop turn that into a failure instead of comparing meaningless times.
    std::int64_t optionAt = -1;
    bool inIdent = false;
    for (const auto &e : sim.byteLog()) {
        // The log holds the bytes as they were on the wire. '/' is 0x2F with five bits set, so it
        // travels as 0xAF and would not match without the mask.
        const int b = e.byte & 0x7F;
        if (e.direction == 'T' && b == '/' && identEnd < 0)
            inIdent = true;
        if (inIdent && e.direction == 'T' && b == '\n') {
            identEnd = e.atMs;
            inIdent = false;
        }
        // An ACK counts only once the line feed of the identification has been seen, and the loop
        // stops at the first one, so later traffic cannot move the measured time.
        if (identEnd >= 0 && e.direction == 'R' && b == 0x06) {
            optionAt = e.atMs;
            break;
        }
    }
    ASSERT_GE(identEnd, 0);
    ASSERT_GE(optionAt, 0);
    // Both times are held in whole milliseconds, so a wait of exactly nine ticks may come out one
    // short.
    EXPECT_GE(optionAt - identEnd, TickClock::ticksToMs(9) - 1);
}

struct TableEndCase
{
    const char *name;
    bool eot;
    // Compared as a whole, not searched for: a table ended by EOT counts as read, but its result
    // text has to carry the "[EOT_END]" mark.
    const char *sonuc;
};

class TableEndTest : public SerialKanalTest, public ::testing::WithParamInterface<TableEndCase> {};

// Neither ending may be taken for a block check error, and the single sign-on shows that the first
// attempt was accepted without a retry.
TEST_P(TableEndTest, TableReadoutSucceeds)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.eotEnding = GetParam().eot;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok);
    EXPECT_EQ(dones[0].sonuc, QString::fromLatin1(GetParam().sonuc));
    EXPECT_TRUE(dones[0].memo.contains(QStringLiteral("1.8.0(")));
    EXPECT_FALSE(dones[0].ctx.BccError);
    EXPECT_EQ(sim.signOnCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, TableEndTest,
                         ::testing::Values(TableEndCase{"Etx", false, ""}, TableEndCase{"Eot", true, "[EOT_END]"}),
                         [](const ::testing::TestParamInfo<TableEndCase> &param) { return std::string(param.param.name); });

// An attempt is a sign-on of its own and reports its own ReadDone. Two wrong checks and a right
// one therefore give three entries and three sign-ons, but still one end of session.
TEST_F(SerialKanalTest, WrongBlockCheckTwiceThenRight)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.wrongBccFirst = 2;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 3u);
    EXPECT_FALSE(dones[0].ok);
    // RetryPending tells the receiver that this failure is not the job's final result.
    EXPECT_TRUE(dones[0].ctx.RetryPending);
    EXPECT_TRUE(dones[0].sonuc.contains(QStringLiteral("[BCC_ERR]")));
    EXPECT_FALSE(dones[1].ok);
    EXPECT_TRUE(dones[2].ok);
    EXPECT_TRUE(dones[2].sonuc.isEmpty()) << dones[2].sonuc.toStdString();
    // The line is written when an attempt fails and names the attempt to come: the first failure
    // logs 2/3 and the second 3/3.
    EXPECT_EQ(logMatching(QStringLiteral("TABLO/0 başarısız; deneme 2/3")).size(), 1);
    EXPECT_EQ(logMatching(QStringLiteral("TABLO/0 başarısız; deneme 3/3")).size(), 1);
    EXPECT_EQ(sim.signOnCount(), 3);
    EXPECT_EQ(sessionsDone, 1);
}

TEST_F(SerialKanalTest, CompleteBodyIsAcceptedOnTheThirdAttemptDespiteTheBlockCheck)
{
    MeterSimulator sim;
    MeterFaults faults;
    // One more than in the test above, so the check is wrong in all three attempts the job has and
    // no retry can bring a right one.
    faults.wrongBccFirst = 3;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 3u);

    const ReadDone &second = dones[1];
    EXPECT_FALSE(second.ok);
    EXPECT_TRUE(second.ctx.BccError);
    // A rejected attempt still asks for HamVeriKaydet, while the two Excel flags and VTKaydet must
    // be off, so that data with a failed check does not go out that way.
    EXPECT_TRUE(second.ctx.HamVeriKaydet);
    EXPECT_FALSE(second.ctx.ExcelKaydet);
    EXPECT_FALSE(second.ctx.ExcelGoster);
    EXPECT_FALSE(second.ctx.VTKaydet);
    EXPECT_TRUE(second.ctx.RetryPending);
    EXPECT_EQ(second.ctx.RetryAttempt, 2);
    EXPECT_EQ(second.ctx.RetryMax, 3);

    const ReadDone &third = dones[2];
    EXPECT_TRUE(third.ok);
    // ok and BccError look the same here as after a matching check. A receiver that needs to know
    // the difference has to read this result text.
    EXPECT_EQ(third.sonuc, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"));
    EXPECT_FALSE(third.ctx.BccError);
    EXPECT_FALSE(third.ctx.RetryPending);
}

TEST_F(SerialKanalTest, SilentMeterEndsThreeAttemptsByDataTimeout)
{
    // Three data time-outs are waited out in full. At 182 ticks of 55 ms each would take about 10
    // s; scaled by 0.02 it takes about 0.2 s.
    ScopedTickScale faster(0.02);
    MeterSimulator sim;
    MeterFaults faults;
    faults.silent = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 3u);
    for (const ReadDone &d : dones) {
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.sonuc, QStringLiteral("DATA_TIMEOUT: TABLO/0"));
    }
    EXPECT_TRUE(dones[1].ctx.RetryPending);
    // The last attempt reports the same text as the two before it; only the cleared RetryPending
    // marks it as final.
    EXPECT_FALSE(dones[2].ctx.RetryPending);
    EXPECT_EQ(dones[2].ctx.RetryAttempt, 3);
    EXPECT_EQ(logMatching(QStringLiteral("deneme 2/3")).size(), 1);
    EXPECT_EQ(logMatching(QStringLiteral("deneme 3/3")).size(), 1);
    EXPECT_TRUE(kanal.IsIdle());
}

// The order of the queue matters: PROFIL has to run first, so that its rejected password is
// already known when LOG gets its turn. TABLO follows for the same meter, and a job for another
// meter comes last.
TEST_F(SerialKanalTest, BreakAfterThePasswordEndsTheMetersPasswordJobsOnly)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.wrongPassword = WrongPasswordReply::Break;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    bind(kanal);
    PSayacNokta profile = job(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    profile->SayPws = QStringLiteral("99999999");
    PSayacNokta events = job(QStringLiteral("LOG"), QStringLiteral("P.200"));
    events->SayPws = QStringLiteral("99999999");
    PSayacNokta table = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    table->SayPws = QStringLiteral("99999999");
    PSayacNokta other = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    // A different SayId makes this another meter, which the password rejected by meter 1 must not
    // affect.
    other->SayId = 2;
    kanal.AddToQueue(std::move(profile));
    kanal.AddToQueue(std::move(events));
    kanal.AddToQueue(std::move(table));
    kanal.AddToQueue(std::move(other));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());

    ASSERT_EQ(dones.size(), 4u);
    EXPECT_EQ(dones[0].ctx.Grup, QStringLiteral("PROFIL"));
    EXPECT_FALSE(dones[0].ok);
    // The same password would be rejected again, so the job ends at its first attempt although
    // retries were left.
    EXPECT_FALSE(dones[0].ctx.RetryPending);
    // The leading space belongs to the result text; the comparison is exact.
    EXPECT_EQ(dones[0].sonuc, QStringLiteral(" P.01 PROFIL"));
    EXPECT_EQ(dones[1].ctx.Grup, QStringLiteral("LOG"));
    EXPECT_FALSE(dones[1].ok);
    EXPECT_FALSE(dones[1].ctx.RetryPending);
    EXPECT_TRUE(dones[1].memo.isEmpty());
    EXPECT_EQ(dones[1].sonuc, QStringLiteral(" P.200 LOG"));
    // A table readout sends no password: the same meter's table is read.
    EXPECT_EQ(dones[2].ctx.SayId, 1);
    EXPECT_EQ(dones[2].ctx.Grup, QStringLiteral("TABLO"));
    EXPECT_TRUE(dones[2].ok) << dones[2].sonuc.toStdString();
    EXPECT_TRUE(dones[2].memo.contains(QStringLiteral("1.8.0(")));
    EXPECT_EQ(dones[3].ctx.SayId, 2);
    EXPECT_TRUE(dones[3].ok);
    // The rejected password went out once; the log job never signed on.
    EXPECT_EQ(sim.signOnCount(), 3);
    EXPECT_EQ(logMatching(QStringLiteral("Sifreyi kontrol ediniz")).size(), 1);
    EXPECT_EQ(logMatching(QStringLiteral("Okumayı Tekrarlayiniz")).size(), 1);
    EXPECT_EQ(logMatching(QStringLiteral("LOG/P.200 denenmedi")).size(), 1);
    EXPECT_EQ(sessionsDone, 1);
    // The password must not reach the log at all, not even in the lines that report its rejection.
    for (const QString &line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("99999999"))) << line.toStdString();
}

struct HangingProgrammingCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the case list can be given here only as long as
    // they capture nothing.
    void (*set)(MeterFaults &);
};

void PrintTo(const HangingProgrammingCase &c, std::ostream *os)
{
    *os << c.name;
}

class ProgrammingModeTimeOutTest : public SerialKanalTest,
                                   public ::testing::WithParamInterface<HangingProgrammingCase> {};

// Each way a programming-mode read ends by the data time-out, as the serial
// channel is built: the read command unanswered, a password request with an
// operand (only "P0" STX "()" ETX is taken), a profile in partial blocks
// (its first block ends with EOT, which ends nothing here).
TEST_P(ProgrammingModeTimeOutTest, SendsTheBreakSoTheNextSignOnIsAnswered)
{
    MeterSimulator sim;
    MeterFaults faults;
    GetParam().set(faults);
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    bind(kanal);
    PSayacNokta profile = job(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    // Attempt 3 with no retry left makes this the job's last attempt. The time-out then leads
    // straight to the table job, and dones holds exactly one entry for each of the two.
    profile->RetryAttempt = 3;
    profile->RetryLeft = 0;
    kanal.AddToQueue(std::move(profile));
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());

    ASSERT_EQ(dones.size(), 2u);
    EXPECT_FALSE(dones[0].ok);
    EXPECT_EQ(dones[0].sonuc, QStringLiteral("DATA_TIMEOUT: PROFIL/P.01"));
    // The break went out after the password request...
    const std::string wire = sim.receivedBytes();
    // ACK "051" CR LF selects programming mode at the speed of letter '5'. Its position is the
    // starting point for the next search.
    const auto option = wire.find(MeterProtocol::withEvenParity(std::string("\x06" "051\r\n")));
    ASSERT_NE(option, std::string::npos);
    // The break frame is SOH, "B0", ETX and the block check 'q': 0x42 ^ 0x30 ^ 0x03 = 0x71.
    // Searching from the option select onwards leaves out a break sent before programming mode was
    // chosen.
    EXPECT_NE(wire.find(MeterProtocol::withEvenParity(std::string("\x01" "B0\x03q", 5)), option), std::string::npos);
    // ...so the meter left programming mode and answered the next sign-on.
    EXPECT_TRUE(dones[1].ok) << dones[1].sonuc.toStdString();
    // One sign-on for each job: the table was answered at its first attempt, so the meter was not
    // still waiting in programming mode.
    EXPECT_EQ(sim.signOnCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, ProgrammingModeTimeOutTest,
    ::testing::Values(HangingProgrammingCase{"ReadCommandUnanswered", [](MeterFaults &f) { f.silentToCommands = true; }},
                      HangingProgrammingCase{"PasswordRequestWithAnOperand",
                                             [](MeterFaults &f) { f.promptOperand = "12345678"; }},
                      HangingProgrammingCase{"ProfileInPartialBlocks", [](MeterFaults &f) { f.partialBlockBytes = 60; }}),
    [](const ::testing::TestParamInfo<HangingProgrammingCase> &param) { return std::string(param.param.name); });

struct HangUpCase
{
    const char *name;
    const char *grup;
    const char *komut;
    const char *memoPart;
};

void PrintTo(const HangUpCase &c, std::ostream *os)
{
    *os << c.name;
}

class HangUpAfterReadoutTest : public SerialKanalTest, public ::testing::WithParamInterface<HangUpCase> {};

// The hang-up falls between the last byte of the readout and the moment the channel evaluates it.
// The closed line must not throw away data that is already complete. The tick scale keeps that gap
// open: at 0.02 the wait would be only 11 ms, and the readout would be evaluated long before the
// line closes at 250 ms.
TEST_P(HangUpAfterReadoutTest, ReadoutWhoseEndAndBlockCheckCameIsKept)
{
    ScopedTickScale ticks(1.0);   // the check waits 10 ticks (550 ms); the line hangs up 250 ms in
    MeterSimulator sim;
    MeterFaults faults;
    faults.hangUpAfterDataMs = 250;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    PSayacNokta single = job(QString::fromLatin1(GetParam().grup), QString::fromLatin1(GetParam().komut));
    // With no retry left, the one entry in dones is the very attempt the hang-up fell into.
    single->RetryAttempt = 3;
    single->RetryLeft = 0;
    ASSERT_TRUE(runSession(kanal, std::move(single)));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_TRUE(dones[0].sonuc.isEmpty()) << dones[0].sonuc.toStdString();
    EXPECT_TRUE(dones[0].memo.contains(QString::fromLatin1(GetParam().memoPart)));
    EXPECT_EQ(logMatching(QStringLiteral("Hat kapandi; okuma sonu ve BCC gelmisti")).size(), 1)
        << log.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Groups, HangUpAfterReadoutTest,
                         ::testing::Values(HangUpCase{"Table", "TABLO", "0", "1.8.0("},
                                           HangUpCase{"Profile", "PROFIL", "P.01", "P.01("}),
                         [](const ::testing::TestParamInfo<HangUpCase> &param) { return std::string(param.param.name); });

// A reply that keeps coming gives the data time-out no silence to measure, so a limit on its
// length has to end the attempt.
TEST_F(SerialKanalTest, EndlessReplyEndsAtTheCap)
{
    ScopedTickScale ticks(1.0);   // a busy machine must not end it by the data time-out first
    // 16 MB through a pseudo-terminal can stall past the data time-out on a loaded
    // machine; the TCP cases keep the real cap.
    Iec::ScopedReplyCap cap(1024 * 1024);
    MeterSimulator sim;
    MeterFaults faults;
    faults.endlessReply = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    PSayacNokta single = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    single->RetryAttempt = 3;
    single->RetryLeft = 0;
    ASSERT_TRUE(runSession(kanal, std::move(single)));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_FALSE(dones[0].ok);
    EXPECT_EQ(dones[0].sonuc, QStringLiteral(" YanitCokUzun"));
    // The size in the message follows the cap set above: 1024 * 1024 bytes are reported as 1 MB.
    EXPECT_EQ(logMatching(QStringLiteral("Yanit cok uzun: 1 MB icinde bitis isareti gelmedi")).size(), 1);
    EXPECT_TRUE(kanal.IsIdle());
}

// An error answer from the meter is final for its job, unlike a failed block check or silence. The
// queue still moves on: the table job gets its own sign-on and succeeds with the same fault set.
TEST_F(SerialKanalTest, ErrorReplyEndsTheJobWithoutRetryAndTheSessionGoesOn)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.errorReply = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    bind(kanal);
    kanal.AddToQueue(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 2u);
    EXPECT_FALSE(dones[0].ok);
    EXPECT_FALSE(dones[0].ctx.RetryPending);
    // The limit reported here is 1, where an attempt with a failed block check reports 3.
    EXPECT_EQ(dones[0].ctx.RetryMax, 1);
    EXPECT_TRUE(dones[1].ok);
    EXPECT_EQ(sim.signOnCount(), 2);
}

// The readout alone would not show how programming mode was entered and left, so both frames are
// looked for in what the meter received.
TEST_F(SerialKanalTest, ProfileReadOverProgrammingMode)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("PROFIL"), QStringLiteral("P.01"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_TRUE(dones[0].memo.contains(QStringLiteral("P.01(")));
    // Programming mode was selected with mode character "1".
    EXPECT_NE(sim.receivedBytes().find(MeterProtocol::withEvenParity(std::string("\x06" "051\r\n"))),
              std::string::npos);
    // The break frame closed programming mode (the simulator may read it after the session ended).
    const std::string breakFrame = MeterProtocol::withEvenParity(std::string("\x01" "B0\x03q", 5));
    EXPECT_TRUE(spinUntil([&] { return sim.receivedBytes().find(breakFrame) != std::string::npos; }));
}

// A successful write reports no ReadDone, so a caller learns of it from the end of the session and
// the log. The test also looks into the simulator's register to see that the value arrived.
TEST_F(SerialKanalTest, AcceptedWriteEndsTheSessionWithoutReadDone)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    PSayacNokta write = job(QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"));
    // The parentheses are part of the operand as it is sent; the meter stores only what stands
    // between them.
    write->SayKomut = QStringLiteral("(12:00:00)");
    ASSERT_TRUE(runSession(kanal, std::move(write)));
    EXPECT_TRUE(dones.empty());
    EXPECT_EQ(sim.registerValue("0.9.1"), "12:00:00");
    EXPECT_EQ(logMatching(QStringLiteral("Ayar basarili - OK")).size(), 1);
    EXPECT_TRUE(kanal.IsIdle());
}

TEST_F(SerialKanalTest, SoftwareParityBytesOnTheWire)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok);
    const std::string received = sim.receivedBytes();
    ASSERT_FALSE(received.empty());
    // With even parity each byte has an even number of set bits. CR, for example, is 0x0D with
    // three bits set and goes out as 0x8D with four.
    for (const char c : received)
        EXPECT_EQ(__builtin_parity(static_cast<unsigned char>(c)), 0) << int(static_cast<unsigned char>(c));
    // The request is 13 bytes long: "/?", eight digits, "!" and CR LF.
    EXPECT_EQ(received.substr(0, 13), MeterProtocol::withEvenParity("/?12345678!\r\n"));
    // Announced once, in the channel's language (Turkish unless set).
    EXPECT_EQ(logMatching(QStringLiteral("çift eşlik biti yazılımda eklenip ayıklanıyor")).size(), 1);
    // The received text reaches the channel without its parity bits.
    EXPECT_TRUE(dones[0].memo.startsWith(QStringLiteral("/VLK5")));
}

// "!" closes the address in a sign-on request, so "12!34" would reach the meter as a request to
// "12". The job has to fail before a sign-on goes out, and without a retry, since the operand
// would be the same again.
TEST_F(SerialKanalTest, OperandThatWouldBreakTheFrameEndsTheJobAtOnce)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    PSayacNokta bad = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    bad->SaySer = QStringLiteral("12!34");
    ASSERT_TRUE(runSession(kanal, std::move(bad)));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_FALSE(dones[0].ok);
    EXPECT_FALSE(dones[0].ctx.RetryPending);
    EXPECT_EQ(sim.signOnCount(), 0);
}

TEST_F(SerialKanalTest, OperationTimeoutEndsTheAttemptAndStopsItsTimer)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.silent = true;
    sim.setFaults(faults);
    startMeter(sim);
    ScopedTickScale slowTicks(1.0);   // the data time-out must not come first
    TfrmKanal kanal;
    bind(kanal);
    // One second is the smallest total the channel accepts. The data time-out takes about 10 s at
    // this scale, so the total time runs out first.
    kanal.ISetOperationTimeoutMs(1000);
    PSayacNokta single = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    single->RetryAttempt = 3;   // a last attempt: no retry follows
    single->RetryLeft = 0;
    kanal.AddToQueue(std::move(single));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd(1, 10000));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0].sonuc, QStringLiteral("OPERATION_TIMEOUT"));
    EXPECT_EQ(logMatching(QStringLiteral("Sayaç toplam işlem süresi doldu: 12345678")).size(), 1);
    // The condition is never true, so this just runs the event loop for 300 ms. A callback that
    // still arrives in that time would change the two counts checked next.
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(dones.size(), 1u);
    EXPECT_EQ(sessionsDone, 1);
}

// The total time of an attempt already runs while the channel waits to sign on. The pause of 60
// ticks at 55 ms lasts 3.3 s against a total of 1 s, so the second attempt ends inside it.
TEST_F(SerialKanalTest, OperationTimeoutAlsoRunsInThePauseBeforeTheNextSignOn)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.silent = true;
    sim.setFaults(faults);
    startMeter(sim);
    ScopedTickScale slowTicks(1.0);   // the 60-tick pause before a sign-on outlasts the total time
    TfrmKanal kanal;
    bind(kanal);
    kanal.ISetOperationTimeoutMs(1000);
    PSayacNokta single = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    single->RetryAttempt = 2;   // one retry left: the further attempt runs after the pause
    single->RetryLeft = 1;
    kanal.AddToQueue(std::move(single));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd(1, 20000));
    ASSERT_EQ(dones.size(), 2u);
    EXPECT_EQ(dones[0].sonuc, QStringLiteral("OPERATION_TIMEOUT"));
    EXPECT_TRUE(dones[0].ctx.RetryPending);
    // The further attempt's time ran out before its sign-on went out.
    EXPECT_EQ(dones[1].sonuc, QStringLiteral("OPERATION_TIMEOUT"));
    EXPECT_EQ(dones[1].ctx.RetryAttempt, 3);
    EXPECT_FALSE(dones[1].ctx.RetryPending);
    const std::string wire = sim.receivedBytes();
    const std::string signOn = MeterProtocol::withEvenParity("/?12345678!\r\n");
    const auto first = wire.find(signOn);
    EXPECT_NE(first, std::string::npos);
    // Starting one byte after the first hit, this finds only a further sign-on, and there must be
    // none.
    EXPECT_EQ(wire.find(signOn, first + 1), std::string::npos);
    EXPECT_EQ(sessionsDone, 1);
}

// The channel reads its own frames back before the answers, in programming mode too: password
// request, read command and break. It has to tell them from what the meter sends.
TEST_F(SerialKanalTest, ProfileReadThroughALineThatEchoes)
{
    MeterSimulator sim;
    MeterFaults faults;
    faults.echo = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    bind(kanal);
    kanal.AddToQueue(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    PSayacNokta relay = job(QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE"));
    relay->SayKomut = QStringLiteral("()");
    kanal.AddToQueue(std::move(relay));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 2u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_TRUE(dones[1].ok) << dones[1].sonuc.toStdString();
    EXPECT_TRUE(dones[1].memo.contains(QStringLiteral("_RSE(")));
    // One sign-on for each job, so neither needed a retry to get past the echo.
    EXPECT_EQ(sim.signOnCount(), 2);
}

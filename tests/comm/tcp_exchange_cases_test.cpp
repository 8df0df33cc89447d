// Each kind of job and each meter fault, end to end: the TCP channel against
// the meter simulator, one attempt per job.
#include "tcp_channel_fixture.h"

namespace {
// One row of the table below. Rows are filled by position, so a new or moved field means changing
// every row.
struct EndToEndCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    QString grup;
    QString komut;
    // Rows that pass {} run against a meter with its default behaviour.
    MeterFaults faults;
    // Whether the attempt counts as good. This can be true together with a mark in sonuc, as with
    // "[EOT_END]".
    bool ok;
    QString sonuc;      // exact, or with a leading '~' a part of it
    // Left empty, this and logPart are not checked at all; an empty sonuc, in contrast, demands an
    // empty result.
    QString memoPart;   // a text the raw readout holds
    QString logPart;
};

// Lets a row set a few fields inside one expression: it starts from default faults, applies the
// row's lambda and returns the result by value.
MeterFaults faults(const std::function<void(MeterFaults &)> &set)
{
    MeterFaults f;
    set(f);
    return f;
}

// The fixture supplies the meter and the channel, the second base supplies GetParam(), so each row
// gets a fresh pair.
class EndToEnd : public TcpChannelTest, public ::testing::WithParamInterface<EndToEndCase>
{
};
} // namespace

TEST_P(EndToEnd, OneAttempt)
{
    const EndToEndCase &c = GetParam();
    meter->setFaults(c.faults);
    auto j = job(c.grup, c.komut);
    // Queued as the last attempt, so a failure ends the session after one report instead of three.
    // It also puts each row under the rules of the third attempt, where a complete reply without a
    // verified block check is accepted.
    j->RetryAttempt = 3;
    j->RetryLeft = 0;
    channel->AddToQueue(std::move(j));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    const ReadDone &r = reads[0];
    EXPECT_EQ(r.ok, c.ok) << r.sonuc.toStdString();
    // The '~' itself is cut off before the search: "~ PwsPromptTimeout" looks for "
    // PwsPromptTimeout" anywhere in the result. Without it the text must match in full, leading
    // space included.
    if (c.sonuc.startsWith(u'~')) {
        EXPECT_TRUE(r.sonuc.contains(c.sonuc.mid(1))) << r.sonuc.toStdString();
    } else {
        EXPECT_EQ(r.sonuc, c.sonuc);
    }
    if (!c.memoPart.isEmpty()) {
        // Only the start of the memo is printed on failure, because the rows with an endless reply
        // can gather megabytes.
        EXPECT_TRUE(r.memo.contains(c.memoPart)) << r.memo.left(300).toStdString();
    }
    if (!c.logPart.isEmpty()) {
        EXPECT_TRUE(logged(c.logPart)) << logs.join(u'\n').toStdString();
    }
    // Runs for every row, good or failed: a logged frame that still held the password operand with
    // its closing parenthesis would be caught here.
    for (const QString &line : std::as_const(logs))
        EXPECT_FALSE(line.contains(u"00000000)")) << "password in a log line";
}

// Each row becomes a test of its own, such as Simulator/EndToEnd.OneAttempt/profile. Some rows set
// apart endings that look alike. A missing block check is accepted with a mark because the attempt
// is the third. An EOT in place of ETX is accepted with another mark. A link lost in mid-readout
// fails, while a hang-up after the last byte does not. An endless reply is cut off at 16 MB and
// fails.
INSTANTIATE_TEST_SUITE_P(
    Simulator, EndToEnd,
    ::testing::Values(
        // The block starts at the first period asked for, with seconds, after
        // the meter's season digit.
        EndToEndCase{"profile", QStringLiteral("PROFIL"), QStringLiteral("P.01"), {}, true, QString(),
                     QStringLiteral("261201000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                     QStringLiteral("LP Readout OK.")},
        EndToEndCase{"osf", QStringLiteral("OSF"), QStringLiteral("P.01"), {}, true, QString(),
                     QStringLiteral("(1.29)(kWh)(2.29)(kWh)"), QString()},
        EndToEndCase{"eventLog", QStringLiteral("LOG"), QStringLiteral("P.210"), {}, true, QString(),
                     QStringLiteral("P.210("), QString()},
        EndToEndCase{"relayRead", QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE"), {}, true, QString(),
                     QStringLiteral("_RSE(BBBBBB)"), QString()},
        EndToEndCase{"tableThree", QStringLiteral("TABLO3"), QStringLiteral("3"), {}, true, QString(),
                     QStringLiteral("5.8.0("), QString()},
        EndToEndCase{"service", QStringLiteral("SERVIS"), QStringLiteral("7"), {}, true, QString(),
                     QStringLiteral("32.7.0(230.1*V)"), QString()},
        EndToEndCase{"passwordNak", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.nakEveryPassword = true; }), false, QStringLiteral(" SifreNAK"),
                     QString(), QStringLiteral("Sifre hatali (NAK)")},
        EndToEndCase{"passwordBreak", QStringLiteral("LOG"), QStringLiteral("P.200"),
                     faults([](MeterFaults &f) {
                         f.nakEveryPassword = true;
                         // The refusal comes as a break frame instead of a NAK. The 'q' expected
                         // after ETX is its block check: 'B' 0x42 xor '0' 0x30 xor ETX 0x03 gives
                         // 0x71, with SOH left out.
                         f.wrongPassword = WrongPasswordReply::Break;
                     }),
                     false, QStringLiteral(" SifreSOHBlok"), QStringLiteral("\x01" "B0\x03q"), QString()},
        EndToEndCase{"meterError", QStringLiteral("PROFIL"), QStringLiteral("P.02"),
                     faults([](MeterFaults &f) { f.errorReply = true; }), false, QStringLiteral(" KomutERROR"),
                     QStringLiteral("(ERROR)"), QString()},
        EndToEndCase{"eotEnding", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.eotEnding = true; }), true, QStringLiteral("[EOT_END]"),
                     QStringLiteral("!\r\n\x04"), QString()},
        EndToEndCase{"missingBcc", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.missingBcc = true; }), true,
                     QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"), QString(),
                     QStringLiteral("BCC gelmedi; okuma yeniden denenecek.")},
        EndToEndCase{"missingBccIncompleteProfile", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) {
                         f.missingBcc = true;
                         // With errorReply off the meter sends profile data, so what is accepted
                         // unverified here is a real block and not an "(ERROR)" answer.
                         f.errorReply = false;
                     }),
                     true, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"), QString(), QString()},
        EndToEndCase{"closeMidReadout", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.closeAfterBytes = 30; }), false,
                     QStringLiteral(" ReadEitherErr:Connection closed gracefully. TableTimeout"), QString(), QString()},
        EndToEndCase{"byteAtATime", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.byteAtATime = true; }), true, QString(), QString(), QString()},
        EndToEndCase{"sevenBitConverter", QStringLiteral("TABLO"), QStringLiteral("0"), {}, true, QString(),
                     QString(), QStringLiteral("Ident [BitMode=7]")},
        EndToEndCase{"parityPassingConverter", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.parityReplies = true; }), true, QString(), QString(),
                     QStringLiteral("Ident [BitMode=8]")},
        EndToEndCase{"attention", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.gatewayText = "Attention"; }), false,
                     QStringLiteral(" SayacBulunamadi"), QString(), QStringLiteral("Sayac bulunamadi (Attention)")},
        EndToEndCase{"variomod", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.gatewayText = "VARIOMOD XC METER"; }), false,
                     QStringLiteral("VARIOMOD_XC_METER_UNAVAILABLE"), QString(), QString()},
        EndToEndCase{"echoingConverter", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.echo = true; }), true, QString(), QStringLiteral("/VLK5VemraSim\r\n\x02"),
                     QString()},
        EndToEndCase{"echoingConverterProfile", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) {
                         f.echo = true;
                         // Echo and answer now trickle in bytewise, so the channel must find the
                         // border between its own frame and the reply without either arriving
                         // whole.
                         f.byteAtATime = true;
                     }),
                     true, QString(), QStringLiteral("P.01("), QString()},
        // The echo of each frame arrives in a chunk of its own, before the
        // answer: the password reply is then read from an empty buffer.
        EndToEndCase{"echoInItsOwnChunkProfile", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.echo = true; }), true, QString(), QStringLiteral("P.01("),
                     QStringLiteral("Sifre basarili (ACK)")},
        EndToEndCase{"hangUpRightAfterTheReadout", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.hangUpAfterDataMs = 0; }), true, QString(),
                     QStringLiteral("!\r\n\x03"), QStringLiteral("Readout OK.")},
        EndToEndCase{"hangUpRightAfterTheProfile", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.hangUpAfterDataMs = 0; }), true, QString(),
                     QStringLiteral("P.01("), QStringLiteral("LP Readout OK.")},
        EndToEndCase{"endlessReplyEndsAtTheCap", QStringLiteral("TABLO"), QStringLiteral("0"),
                     faults([](MeterFaults &f) { f.endlessReply = true; }), false, QStringLiteral(" YanitCokUzun"),
                     QStringLiteral("/VLK5VemraSim"), QStringLiteral("Yanit cok uzun: 16 MB icinde bitis isareti gelmedi")},
        EndToEndCase{"endlessProfileEndsAtTheCap", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.endlessReply = true; }), false, QStringLiteral(" YanitCokUzun"),
                     QString(), QStringLiteral("Yanit cok uzun")},
        // Kept as built: the request is recognised only as "P0" STX "()" ETX.
        EndToEndCase{"passwordRequestWithAnOperand", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.promptOperand = "12345678"; }), false,
                     QStringLiteral("~ PwsPromptTimeout"), QString(), QStringLiteral("Sifre istegi gelmedi")},
        // Kept as built: a read that ends in EOT is complete; no ACK asks for more.
        EndToEndCase{"partialBlocksEndAtTheFirstEot", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     faults([](MeterFaults &f) { f.partialBlockBytes = 200; }), true, QStringLiteral("[EOT_END]"),
                     QStringLiteral("P.01("), QStringLiteral("Profil okuma tamamlandi (EOT bitis kabul edildi)")}),
    [](const auto &param) { return std::string(param.param.name); });

// A write is confirmed by a bare ACK. The echoed command arrives first and must be dropped, or it
// would be taken for the meter's answer.
TEST_F(TcpChannelTest, CommandWriteThroughAConverterThatEchoesInChunksOfTheirOwn)
{
    MeterFaults f;
    f.echo = true;
    meter->setFaults(f);
    auto set = job(QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"));
    // The parentheses belong to the command text; the meter stores only what stands between them,
    // so the register ends up as 120000.
    set->SayKomut = QStringLiteral("(120000)");
    channel->AddToQueue(std::move(set));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    // Asked of the simulator directly, which proves that the write took effect and was not merely
    // logged as done.
    EXPECT_EQ(meter->registerValue("0.9.1"), "120000");
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Ayar basarili (ACK)"))) << logs.join(u'\n').toStdString();
    // The success line alone would not show that the echo was never mistaken for a wrong answer,
    // so the complaint must be absent too.
    EXPECT_FALSE(logged(QStringLiteral("ACK bekleniyordu")));
}

TEST_F(TcpChannelTest, CommandWritesReachTheMeterAndAreNotReported)
{
    auto set = job(QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"));
    set->SayKomut = QStringLiteral("(120000)");
    channel->AddToQueue(std::move(set));
    // The relay command travels as the same kind of job, but the simulator keeps its value as
    // relay state and not under a register.
    auto relay = job(QStringLiteral("KOMUTSET"), QStringLiteral("_RSE"));
    relay->SayKomut = QStringLiteral("(ABBBBB)");
    channel->AddToQueue(std::move(relay));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    // Both writes ran and the session ended, yet no read was delivered: code that waits for a
    // write has to go by the session end or the log.
    EXPECT_TRUE(reads.empty());
    // Checking both values shows that the second job was sent as well and did not disturb the
    // first.
    EXPECT_EQ(meter->registerValue("0.9.1"), "120000");
    EXPECT_EQ(meter->relayState(), "ABBBBB");
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Ayar basarili (ACK)")));
}

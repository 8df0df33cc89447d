/*
 * Plays the meter's side of a reading dialogue to IecExchange and checks the frames it sends, its
 * result words, its log lines and whether it drops the link. Each test supplies a responder that
 * receives the index of the frame just sent and returns the blocks to answer with; an empty list
 * is silence. runWith joins a scripted link, a job and a log collector, runs the exchange to its
 * end and returns them all for inspection. Table and service jobs go straight from the
 * acknowledgement to the data, while the other groups first pass a password prompt, the password
 * and a command.
 */
#include "scripted_link.h"

#include "comm/iec_exchange.h"
#include "comm/iec_frames.h"
#include "util/parity.h"

#include <gtest/gtest.h>

namespace {

// Appends the check character. It covers what follows the STX up to and including the ETX, so the
// first byte is left out of the sum.
QByteArray withBcc(const QByteArray &fromStx)
{
    return fromStx + static_cast<char>(Iec::CalcBcc(fromStx.mid(1)));
}

const QByteArray kIdent = QByteArrayLiteral("/MSY5<2>VL100\r\n");
// The literal is split after \x02 because a hex escape takes in every hex digit that follows:
// "\x020" would be read as the single character 0x20.
const QByteArray kTable = withBcc(QByteArray("\x02" "0.0.0(12345678)\r\n1.8.0(000123.456*kWh)\r\n!\r\n\x03"));
// The closing "`" is this frame's check character: the XOR of P, 0, STX, "(", ")" and ETX, that is
// 50, 30, 02, 28, 29 and 03 in hex, gives 60.
const QByteArray kPrompt = QByteArray("\x01P0\x02()\x03`");
const QByteArray kProfile = withBcc(QByteArray("\x02P.01(2612010000)(00000000)(15)(2)(1.5)(kW)(2.5)(kW)\r\n(0.1)(0.2)\r\n\x03"));

// Builds the texts of one job. The password is a distinctive word so that the sequence tests can
// search the log lines for it.
IecJobTexts job(const QString &grup, const QString &komut)
{
    IecJobTexts j;
    j.SaySer = QStringLiteral("12345678");
    j.SayPws = QStringLiteral("SECRET77");
    j.Grup = grup;
    j.Komut = komut;
    j.TrhKomut = QStringLiteral("(2612010000;2612020000)");
    // Only a write job carries a value to set; for the reading groups it stays empty.
    j.SayKomut = grup == u"KOMUTSET" ? QStringLiteral("(120000)") : QString();
    return j;
}

// Keeps everything a finished exchange used. The exchange is built on *link, and as members are
// destroyed in reverse order, link has to stay declared before it.
struct Run
{
    std::unique_ptr<ScriptedLink> link;
    std::unique_ptr<IecExchange> exchange;
    QStringList logs;
};

// A meter that answers each frame by its position in the exchange.
std::unique_ptr<Run> runWith(const IecJobTexts &texts, ScriptedLink::Responder responder,
                             bool closeWhenDrained = false)
{
    auto r = std::make_unique<Run>();
    r->link = std::make_unique<ScriptedLink>(std::move(responder));
    r->link->closeWhenDrained = closeWhenDrained;
    IecExchangeTiming timing;
    // This number reappears in the expected results as "Timeout(20000ms)", so the two must be
    // changed together.
    timing.readTimeoutMs = 20000;
    // The log callback keeps a plain pointer to the Run. The object stays where it is when the
    // unique_ptr is returned, so the pointer remains valid for the caller.
    Run *raw = r.get();
    r->exchange = std::make_unique<IecExchange>(*r->link, texts, timing,
                                                [raw](const QString &m) { raw->logs.append(m); });
    r->exchange->run();
    return r;
}

} // namespace

TEST(IecExchange, GoodTableReadoutOverASevenBitIdent)
{
    // Index 0 is the sign-on and index 1 the acknowledgement. The job ends after the table, so
    // exactly two frames may have been sent.
    auto r = runWith(job(QStringLiteral("TABLO"), QStringLiteral("0")), [](const QByteArray &, int i) {
        if (i == 0)
            return QList<QByteArray>{kIdent};
        if (i == 1)
            return QList<QByteArray>{kTable};
        return QList<QByteArray>{};
    });
    EXPECT_TRUE(r->exchange->okumaOK());
    EXPECT_EQ(r->exchange->sonuc(), QString());
    // The raw text keeps the identification in front of the table, check character included.
    EXPECT_EQ(r->exchange->rawText(), kIdent + kTable);
    ASSERT_EQ(r->link->sent.size(), 2);
    EXPECT_EQ(r->link->sent[0], textToWireBytes("/?12345678!\r\n", 8)); // sign-on always with parity
    EXPECT_EQ(r->link->sent[1], QByteArray("\x06" "050\r\n"));           // 7-bit ident: bit 7 cleared
    EXPECT_EQ(r->exchange->bitMode(), 7);
    EXPECT_TRUE(r->logs.contains(QStringLiteral("Ident [BitMode=7]")));
    EXPECT_TRUE(r->logs.contains(QStringLiteral("Tablo okuma tamamlandi - TABLO/0")));
}

TEST(IecExchange, ParityIdentKeepsParityAndBytesArriveOneAtATime)
{
    auto r = runWith(job(QStringLiteral("SERVIS"), QStringLiteral("7")), [](const QByteArray &, int i) {
        QList<QByteArray> out;
        // Mode 8 puts the parity bit on the bytes, as a meter with parity would send them. From
        // index 2 on the answer is empty.
        const QByteArray whole = textToWireBytes(i == 0 ? kIdent : i == 1 ? kTable : QByteArray(), 8);
        // One block per byte forces the exchange to put lines and frames together itself and not
        // rely on a block holding a whole one.
        for (const char c : whole)
            out.append(QByteArray(1, c));
        return out;
    });
    EXPECT_TRUE(r->exchange->okumaOK()) << r->exchange->sonuc().toStdString();
    EXPECT_EQ(r->exchange->bitMode(), 8);
    // The acknowledgement is ACK, "0", the baud letter of the identification and the command: "5"
    // and "7" give "057". After an 8-bit identification it goes out with parity.
    EXPECT_EQ(r->link->sent[1], textToWireBytes("\x06" "057\r\n", 8));
    // Equal to the plain constants, so the parity bits are gone from the stored text although the
    // line carried them.
    EXPECT_EQ(r->exchange->rawText(), kIdent + kTable);
}

// A line with a "/" too short for the identification ("/" + three letters +
// baud character) is noise before it: the letter is the identification's,
// and a line that stays alone is no identification at all.
TEST(IecExchange, ShortSlashLineIsNoiseBeforeTheIdentificationAndEmptyCommandIsModeOne)
{
    auto r = runWith(job(QStringLiteral("TABLO"), QString()), [](const QByteArray &, int i) {
        return i == 0 ? QList<QByteArray>{QByteArray("/AB\r\n"), QByteArray("/ABC6\r\n")} : QList<QByteArray>{};
    });
    ASSERT_GE(r->link->sent.size(), 2);
    // The baud letter 6 comes from the second line, and the empty command turns into mode 1, hence
    // "061".
    EXPECT_EQ(r->link->sent[1], QByteArray("\x06" "061\r\n"));
    // The responder is silent after the acknowledgement, so the job fails at the table and not at
    // the identification.
    EXPECT_EQ(r->exchange->sonuc(), QStringLiteral(" Timeout(20000ms) TableTimeout"));
    EXPECT_EQ(r->exchange->rawText(), QByteArray("/AB\r\n/ABC6\r\n"));

    auto alone = runWith(job(QStringLiteral("TABLO"), QString()), [](const QByteArray &, int i) {
        return i == 0 ? QList<QByteArray>{QByteArray("/AB\r\n")} : QList<QByteArray>{};
    });
    // Without a valid identification no acknowledgement may go out, so the sign-on stays the only
    // frame.
    EXPECT_EQ(alone->link->sent.size(), 1);
    EXPECT_EQ(alone->exchange->sonuc(), QStringLiteral(" Timeout(20000ms) IdentTimeout"));
}

// One scripted dialogue after a good identification, with the outcome it must have. The result
// word is compared in full, so a leading space or its absence matters.
struct SequenceCase
{
    const char *name;
    QString grup;
    QString komut;
    // Answers to the frames after the sign-on, by index (1 = acknowledgement).
    QList<QList<QByteArray>> answers;
    bool ok;
    QString sonuc;
    // Empty when the case makes no claim about the log.
    QString logLine;
    // Whether the exchange must have dropped the link. In the cases below this goes with a wrong
    // or missing check character; time-outs, refusals and meter errors leave the link up.
    bool disconnected;
};

class IecSequences : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(IecSequences, ResultWordsAndLogLines)
{
    const SequenceCase &c = GetParam();
    auto r = runWith(job(c.grup, c.komut), [&c](const QByteArray &, int i) {
        if (i == 0)
            return QList<QByteArray>{kIdent};
        // answers[0] belongs to frame 1, hence i - 1. Frames beyond the list get silence, so a
        // case such as tableSilent needs no answers at all to run into its time-out.
        return i - 1 < c.answers.size() ? c.answers[i - 1] : QList<QByteArray>{};
    });
    EXPECT_EQ(r->exchange->okumaOK(), c.ok);
    EXPECT_EQ(r->exchange->sonuc(), c.sonuc);
    if (!c.logLine.isEmpty()) {
        EXPECT_TRUE(r->logs.contains(c.logLine)) << r->logs.join(u'|').toStdString();
    }
    EXPECT_EQ(r->link->disconnects > 0, c.disconnected);
    // Checked for every case, including those where the password is refused and the log explains
    // why.
    for (const QString &line : std::as_const(r->logs))
        EXPECT_FALSE(line.contains(u"SECRET77")) << "password in a log line";
}

const QByteArray kAck(1, Iec::ACK);
const QByteArray kNak(1, Iec::NAK);
const QByteArray kBreak = Iec::breakFrame();

// Parity cases set bit 7 on a control byte: 0x84 is EOT, 0x86 ACK and 0x95 NAK. A frame closed by
// EOT has no check character and still counts as read, marked "[EOT_END]". The numbers in log
// lines are decimal byte values: "#21" is NAK, and 121 is the "y" of "xy", so the second
// unexpected byte is the one reported. A refused password gives " SifreNAK" when reading but "
// SifreHata" when writing.
INSTANTIATE_TEST_SUITE_P(
    Exchange, IecSequences,
    ::testing::Values(
        SequenceCase{"tableEot", QStringLiteral("TABLO"), QStringLiteral("0"),
                     {{QByteArray("\x02" "0.0.0(1)\r\n!\r\n\x04")}}, true, QStringLiteral("[EOT_END]"),
                     QStringLiteral("Tablo okuma tamamlandi (EOT bitis kabul edildi) - TABLO/0"), false},
        SequenceCase{"tableEotWithParityBit", QStringLiteral("TABLO"), QStringLiteral("0"),
                     {{QByteArray("\x02" "0.0.0(1)\r\n!\r\n\x84")}}, true, QStringLiteral("[EOT_END]"),
                     QString(), false},
        SequenceCase{"tableBccWrong", QStringLiteral("TABLO"), QStringLiteral("0"),
                     {{kTable.left(kTable.size() - 1) + char(kTable.back() ^ 0x10)}}, false,
                     QStringLiteral(" [BCC_ERR]"), QString(), true},
        SequenceCase{"tableBccMissing", QStringLiteral("TABLO"), QStringLiteral("0"),
                     {{kTable.left(kTable.size() - 1)}}, false, QStringLiteral("[BCC_MISSING]"),
                     QStringLiteral("BCC gelmedi; okuma yeniden denenecek."), true},
        SequenceCase{"tableSilent", QStringLiteral("TABLO"), QStringLiteral("0"), {}, false,
                     QStringLiteral(" Timeout(20000ms) TableTimeout"),
                     QStringLiteral("Tablo verisi gelmedi (timeout)"), false},
        SequenceCase{"profileGood", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {{kPrompt}, {kAck}, {kProfile}}, true, QString(),
                     QStringLiteral("Profil okuma tamamlandi - PROFIL/P.01"), false},
        SequenceCase{"profileAckWithParity", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {{kPrompt}, {QByteArray("\x86")}, {kProfile}}, true, QString(),
                     QStringLiteral("Sifre basarili (ACK)"), false},
        SequenceCase{"passwordNakWithParity", QStringLiteral("LOG"), QStringLiteral("P.200"),
                     {{kPrompt}, {QByteArray("\x95")}}, false, QStringLiteral(" SifreNAK"),
                     QStringLiteral("Sifre hatali (NAK) — sifrenizi kontrol ediniz"), false},
        SequenceCase{"passwordAnsweredWithBreak", QStringLiteral("LOG"), QStringLiteral("P.200"),
                     {{kPrompt}, {kBreak}}, false, QStringLiteral(" SifreSOHBlok"),
                     QStringLiteral("Sifre sonrasi SOH blogu alindi — sifre kabul edilmedi"), false},
        SequenceCase{"passwordSecondByteAck", QStringLiteral("OSF"), QStringLiteral("P.01"),
                     {{kPrompt}, {QByteArray("x") + kAck}, {kProfile}}, true, QString(),
                     QStringLiteral("Sifre basarili (ACK — ikinci bayt)"), false},
        SequenceCase{"passwordTwoUnexpected", QStringLiteral("OSF"), QStringLiteral("P.01"),
                     {{kPrompt}, {QByteArray("xy")}}, false, QStringLiteral(" SifreUnexpected"),
                     QStringLiteral("Sifre hatasi: 121"), false},
        SequenceCase{"noPrompt", QStringLiteral("PROFIL"), QStringLiteral("P.02"), {}, false,
                     QStringLiteral(" Timeout(20000ms) PwsPromptTimeout"),
                     QStringLiteral("Sifre istegi gelmedi (timeout)"), false},
        SequenceCase{"meterError", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {{kPrompt}, {kAck}, {QByteArray("\x02(ERROR)\x03")}}, false, QStringLiteral(" KomutERROR"),
                     QString(), false},
        SequenceCase{"profileEot", QStringLiteral("LOG"), QStringLiteral("P.211"),
                     {{kPrompt}, {kAck}, {QByteArray("\x02P.211(1)\r\n\x04")}}, true,
                     QStringLiteral("[EOT_END]"), QString(), false},
        SequenceCase{"profileBccWrong", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {{kPrompt}, {kAck}, {kProfile.left(kProfile.size() - 1) + 'Z'}}, false,
                     QStringLiteral(" [BCC_ERR]"), QString(), true},
        SequenceCase{"profileSilent", QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                     {{kPrompt}, {kAck}}, false, QStringLiteral(" Timeout(20000ms) DataTimeout"),
                     QStringLiteral("Profil verisi gelmedi (timeout)"), false},
        SequenceCase{"relayRead", QStringLiteral("KOMUTOKU"), QStringLiteral("_RSE"),
                     {{kPrompt}, {kAck}, {withBcc(QByteArray("\x02_RSE(BBBBBB)\x03"))}}, true, QString(),
                     QString(), false},
        SequenceCase{"writeAck", QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"),
                     {{kPrompt}, {kAck}, {kAck}}, true, QString(), QStringLiteral("Ayar basarili (ACK)"), false},
        SequenceCase{"writeNak", QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"),
                     {{kPrompt}, {kAck}, {kNak}}, false, QStringLiteral(" WriteNAK"),
                     QStringLiteral("Ayar basarisiz: ACK beklendi, gelen #21"), false},
        SequenceCase{"writePasswordRefused", QStringLiteral("KOMUTSET"), QStringLiteral("0.9.1"),
                     {{kPrompt}, {kNak}}, false, QStringLiteral(" SifreHata"),
                     QStringLiteral("Sifre hatasi: ACK bekleniyordu, gelen: #21"), false}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(IecExchange, IdentifyingAnswers)
{
    // Runs a table job whose sign-on is answered with the given line and nothing more, so the
    // result depends on that line alone.
    const auto ident = [](const QByteArray &line) {
        return runWith(job(QStringLiteral("TABLO"), QStringLiteral("0")), [line](const QByteArray &, int i) {
            return i == 0 ? QList<QByteArray>{line} : QList<QByteArray>{};
        });
    };
    auto attention = ident("Attention\r\n");
    EXPECT_EQ(attention->exchange->sonuc(), QStringLiteral(" SayacBulunamadi"));
    auto variomod = ident("VARIOMOD XC METER not available\r\n");
    EXPECT_EQ(variomod->exchange->sonuc(), QStringLiteral("VARIOMOD_XC_METER_UNAVAILABLE"));
    auto garbage = ident("hello\r\n");
    // A complete line that is no identification is reported as invalid at once; the time-out word
    // is kept for a meter that says nothing usable.
    EXPECT_EQ(garbage->exchange->sonuc(), QStringLiteral(" GecersizIdent"));
    // One empty block carries no bytes, so it has to count as silence.
    auto silent = ident(QByteArray());
    EXPECT_EQ(silent->exchange->sonuc(), QStringLiteral(" Timeout(20000ms) IdentTimeout"));
    EXPECT_TRUE(silent->logs.contains(QStringLiteral("Ident yaniti gelmedi (timeout 20000ms)")));
}

// The converter's message arrives inside a frame that is well formed and closed by EOT, so
// accepting the frame alone would pass it off as a good readout.
TEST(IecExchange, ConverterTextLaterInTheReadoutFailsTheJob)
{
    auto r = runWith(job(QStringLiteral("TABLO"), QStringLiteral("0")), [](const QByteArray &, int i) {
        if (i == 0)
            return QList<QByteArray>{kIdent};
        return i == 1 ? QList<QByteArray>{QByteArray("\x02VARIOMOD XC METER\r\n!\x04")} : QList<QByteArray>{};
    });
    EXPECT_FALSE(r->exchange->okumaOK());
    // Both marks remain: the EOT end was accepted first, and the converter's word was added when
    // the text was examined, which turns the job into a failure.
    EXPECT_EQ(r->exchange->sonuc(), QStringLiteral("[EOT_END] VARIOMOD_XC_METER_UNAVAILABLE"));
    EXPECT_EQ(r->link->disconnects, 1);
}

TEST(IecExchange, PeerClosingDuringTheReadout)
{
    auto r = runWith(job(QStringLiteral("TABLO"), QStringLiteral("0")),
                     [](const QByteArray &, int i) {
                         if (i == 0)
                             return QList<QByteArray>{kIdent};
                         // 20 bytes are the STX, the first line of 15 characters with its CR LF,
                         // and "1." of the second line. No ETX has come when the link closes.
                         return i == 1 ? QList<QByteArray>{kTable.left(20)} : QList<QByteArray>{};
                     },
                     true);
    EXPECT_FALSE(r->exchange->okumaOK());
    // The link's own error text comes first, then the word for the phase it happened in.
    // TableTimeout therefore also appears when the peer hung up and no time ran out.
    EXPECT_EQ(r->exchange->sonuc(), QStringLiteral(" ReadEitherErr:Connection closed gracefully. TableTimeout"));
}

// Builds the exchange by hand because runWith starts the run before a test could set the stop flag
// on the link.
TEST(IecExchange, StopEndsQuietly)
{
    ScriptedLink link([](const QByteArray &, int) { return QList<QByteArray>{}; });
    link.stop = true;
    QStringList logs;
    IecExchange ex(link, job(QStringLiteral("PROFIL"), QStringLiteral("P.01")), {},
                   [&logs](const QString &m) { logs.append(m); });
    ex.run();
    EXPECT_FALSE(ex.okumaOK());
    // A stopped job has the same empty result text as a good one; only okumaOK tells them apart.
    EXPECT_EQ(ex.sonuc(), QString());
    EXPECT_TRUE(logs.isEmpty());
}

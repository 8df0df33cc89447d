#include "klasik_engine_fixture.h"

#include "comm/classic/klasik_readout.h"
#include "comm/iec_frames.h"
#include "support/http_test_server.h"

#include <functional>
#include <optional>
#include <string>

// How the classic engine ends a reading against the meter simulator's fault
// options, on the serial line (a pseudo-terminal) and on TCP: what is stored
// and what is logged.
namespace {

enum class Line { Serial, Tcp };

struct ClassicCase
{
    const char *name = "";
    Line line = Line::Serial;
    const char *grup = "";
    const char *komut = "";
    std::function<void(MeterFaults &)> faults;
    // The tick scale of the case (0: the fixture's). The hang-up cases give
    // the block check wait a margin far above the 10 ms the meter waits
    // before it hangs up; the endless replies keep the time-out far above
    // any pause between two arrivals.
    double tickScale = 0;
    qsizetype replyCap = 0;           // 0: the real cap
    const char *storedRType = nullptr; // nullptr: nothing is stored
    QByteArray storedPart;             // in the stored text
    QByteArray storedAbsent;           // not in the stored text
    QStringList commParts;             // each in some line of the communication log
    QStringList otoParts;              // each in some line of the main log
    QStringList absentParts;           // in no line of either log
    std::string receivedFrom;          // the meter received `received` (7-bit) after this
    std::string received;
    bool nextRunReadsATable = false;   // a later reading of the same meter is answered
    // > 0: after the run ended, the events of this many ticks more change
    // nothing (no late step of a job stores, ends the run or opens the port).
    int settleTicks = 0;
    QStringList commOnce;              // each in exactly one line of the communication log
    QStringList commOrder;             // each in some line of the communication log, in this order
    int signOns = 0;                   // > 0: the meter was signed on to this many times
};

void PrintTo(const ClassicCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kHangUpLine = QStringLiteral("Hat kapandi; okuma sonu ve BCC gelmisti, okuma tamamlaniyor.");
const QString kSerialClosed = QStringLiteral("Haberleşme Kanalı Kapandı ");
const QString kTcpClosed = QStringLiteral("TCP-IP Bağlantı kapandı  ");
const QString kTimeout = QStringLiteral("Okuma Zaman aşımı.. ");

ClassicCase baseCase(const char *name, Line line, const char *grup, const char *komut,
                     std::function<void(MeterFaults &)> faults)
{
    ClassicCase c;
    c.name = name;
    c.line = line;
    c.grup = grup;
    c.komut = komut;
    c.faults = std::move(faults);
    return c;
}

// The meter hangs up 10 ms after the end of its readout and block check: the
// reading is completed and stored, not lost.
ClassicCase hangUpCase(const char *name, Line line, const char *grup, const char *komut, const char *rType,
                       const char *storedPart, const QString &endText, const QString &checkText)
{
    ClassicCase c = baseCase(name, line, grup, komut, [](MeterFaults &f) { f.hangUpAfterDataMs = 10; });
    c.tickScale = 1.0;
    c.storedRType = rType;
    c.storedPart = storedPart;
    c.commParts = {endText, line == Line::Serial ? kSerialClosed : kTcpClosed, kHangUpLine, checkText};
    c.absentParts = {kTimeout, QStringLiteral("HATA")};
    return c;
}

// A converter that echoes the 7-bit characters of what it is sent: the echo
// of the sign-on (sent with parity) is not the meter's identification, so the
// option select names the meter's rate and the stored text is the meter's.
ClassicCase echoCase(const char *name, const char *grup, const char *komut, const char *rType, const char *storedPart,
                     const char *storedAbsent, const QString &checkText)
{
    ClassicCase c = baseCase(name, Line::Tcp, grup, komut, [](MeterFaults &f) { f.echo = true; });
    c.storedRType = rType;
    c.storedPart = storedPart;
    c.storedAbsent = storedAbsent;
    c.commParts = {checkText};
    c.absentParts = {kTimeout};
    c.received = std::string("\x06" "05") + (KlasikReadout::isTableGroup(QString::fromLatin1(grup)) ? "0" : "1") + "\r\n";
    return c;
}

// An endless reply ends at the cap, with the channel pool's line.
ClassicCase endlessCase(const char *name, Line line, const char *grup, const char *komut, qsizetype cap,
                        const QString &capLine, const QString &mainLine)
{
    ClassicCase c = baseCase(name, line, grup, komut, [](MeterFaults &f) { f.endlessReply = true; });
    c.tickScale = 1.0;
    c.replyCap = cap;
    c.commParts = {capLine};
    c.otoParts = {mainLine};
    c.absentParts = {kTimeout};
    return c;
}

// Programming mode unanswered: the time-out ends the run, and the break leaves
// before the port closes, so the meter leaves programming mode.
ClassicCase silentCommandsCase(const char *name, Line line, const char *grup, const char *komut)
{
    ClassicCase c = baseCase(name, line, grup, komut, [](MeterFaults &f) { f.silentToCommands = true; });
    c.commParts = {QStringLiteral("Şifre Başarılı  "), kTimeout};
    c.absentParts = {QStringLiteral("LP Readout")};
    c.receivedFrom = std::string("\x01" "R5\x02");
    c.received = std::string("\x01" "B0\x03q");
    // On the serial line the meter stays the same between runs; a TCP meter
    // starts afresh with every connection.
    c.nextRunReadsATable = line == Line::Serial;
    return c;
}

// A table that reaches the serial port in one chunk, start and end marker
// together: the log tells its start before its end, once.
ClassicCase wholeTableInOneChunkCase(const char *name)
{
    ClassicCase c = baseCase(name, Line::Serial, "TABLO", "0", [](MeterFaults &) {});
    c.storedRType = "TABLO";
    c.storedPart = "96.1.0(12345678)";
    const QString started = QStringLiteral("Okuma Başladı  ");
    c.commOrder = {started, QStringLiteral("Tablo Okuma Sonu  "), QStringLiteral("Readout OK.")};
    c.commOnce = {started};
    c.absentParts = {kTimeout, QStringLiteral("HATA")};
    return c;
}

// A TCP profile whose meter hangs up 1.45 s after its block check: after
// the programming-done timer, before the pause that follows it runs out. The
// job ends once, whichever comes first; with a bad block check first, the run
// ends after the retry has read and stored the profile.
ClassicCase lateHangUpCase(const char *name, int wrongBccFirst)
{
    // Half speed: the hang-up keeps its place in the middle of the gap
    // between the programming-done timer (20 ticks) and its pause (12 more).
    constexpr double kScale = 0.5;
    ClassicCase c = baseCase(name, Line::Tcp, "PROFIL", "P.01", [wrongBccFirst](MeterFaults &f) {
        f.hangUpAfterDataMs = int(1450 * kScale);
        f.wrongBccFirst = wrongBccFirst;
    });
    c.tickScale = kScale;
    c.storedRType = "P.01";
    c.storedPart = "P.01(";
    c.commParts = {kTcpClosed, kHangUpLine};
    c.commOnce = {QStringLiteral("LP Readout OK.")};
    if (wrongBccFirst > 0) {
        c.commOnce << QStringLiteral("----LP Readout BCC ERR ----")
                   << QStringLiteral("BCC hatası: PROFIL/P.01 tekrar okunuyor (deneme 2/3).");
        c.absentParts = {kTimeout, QStringLiteral("HATA"), QStringLiteral("(deneme 3/3)")};
    } else {
        c.absentParts = {kTimeout, QStringLiteral("HATA"), QStringLiteral("BCC ERR")};
    }
    c.signOns = 1 + wrongBccFirst;
    c.settleTicks = 40; // longer than the programming-done pauses (12 + 20 ticks)
    return c;
}

// The same with every profile ended by EOT, which fails its block check: the
// hang-up 0.88 s after it falls between the 10-tick timer and its 12-tick
// pause. Each attempt ends once; the run ends after the third, storing nothing.
ClassicCase eotHangUpCase(const char *name)
{
    constexpr double kScale = 0.5;
    ClassicCase c = baseCase(name, Line::Tcp, "PROFIL", "P.01", [](MeterFaults &f) {
        f.hangUpAfterDataMs = int(880 * kScale);
        f.eotEnding = true;
    });
    c.tickScale = kScale;
    // The line closed before the block check was judged.
    c.commOrder = {QStringLiteral("... EOT .."), kTcpClosed, QStringLiteral("----LP Readout BCC ERR (framing) ----")};
    c.commOnce = {QStringLiteral("BCC hatası: PROFIL/P.01 tekrar okunuyor (deneme 2/3)."),
                  QStringLiteral("BCC hatası: PROFIL/P.01 tekrar okunuyor (deneme 3/3).")};
    c.absentParts = {kTimeout, QStringLiteral("LP Readout OK."), QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]")};
    c.signOns = 3;
    c.settleTicks = 40;
    return c;
}

class KlasikEngineCaseTest : public KlasikEngineTest, public ::testing::WithParamInterface<ClassicCase>
{
protected:
    // What the meter received, with the parity bit taken off.
    std::string received7() const
    {
        std::string s = meter->receivedBytes();
        for (char &c : s)
            c = char(c & 0x7F);
        return s;
    }

    QString allLogs() const
    {
        return QStringLiteral("-- comm:\n") + commLog.join(u'\n') + QStringLiteral("\n-- main:\n") + otoLog.join(u'\n');
    }
};

} // namespace

TEST_P(KlasikEngineCaseTest, EndsAsTheMeterLeavesIt)
{
    const ClassicCase &c = GetParam();
    std::optional<ScopedTickScale> scale;
    if (c.tickScale > 0)
        scale.emplace(c.tickScale);
    std::optional<Iec::ScopedReplyCap> cap;
    if (c.replyCap > 0)
        cap.emplace(c.replyCap);
    MeterFaults faults;
    c.faults(faults);
    if (c.line == Line::Serial)
        startPtyMeter(faults);
    else
        startTcpMeter(faults);
    const QString cikis = c.line == Line::Serial ? QStringLiteral("RS485") : QStringLiteral("TCPIP");
    engine->queue().push_back(job(QString::fromLatin1(c.grup), QString::fromLatin1(c.komut), cikis));
    std::vector<size_t> rowsAtRunEnd;
    QObject scope;
    QObject::connect(engine.get(), &KlasikEngine::runEnded, &scope, [&] { rowsAtRunEnd.push_back(stored.size()); });
    ASSERT_TRUE(runToEnd(120000)) << allLogs().toStdString();
    if (c.settleTicks > 0) {
        // Nothing may be left to happen: let any late step come.
        spinUntil([] { return false; }, TickClock::ticksToMs(c.settleTicks));
        EXPECT_EQ(rowsAtRunEnd, std::vector<size_t>{stored.size()}) << allLogs().toStdString();
    }

    if (c.storedRType) {
        ASSERT_EQ(stored.size(), 1u) << allLogs().toStdString();
        EXPECT_EQ(stored[0].rType, QString::fromLatin1(c.storedRType));
        EXPECT_TRUE(stored[0].raw.contains(c.storedPart)) << stored[0].raw.left(200).toStdString();
        if (!c.storedAbsent.isEmpty()) {
            EXPECT_FALSE(stored[0].raw.contains(c.storedAbsent)) << stored[0].raw.left(200).toStdString();
        }
    } else {
        EXPECT_TRUE(stored.empty()) << allLogs().toStdString();
    }
    for (const QString &part : c.commParts)
        EXPECT_TRUE(logged(commLog, part)) << part.toStdString() << "\n" << allLogs().toStdString();
    for (const QString &part : c.otoParts)
        EXPECT_TRUE(logged(otoLog, part)) << part.toStdString() << "\n" << allLogs().toStdString();
    for (const QString &part : c.absentParts)
        EXPECT_FALSE(logged(commLog, part) || logged(otoLog, part)) << part.toStdString() << "\n" << allLogs().toStdString();
    for (const QString &part : c.commOnce)
        EXPECT_EQ(commLog.filter(part).size(), 1) << part.toStdString() << "\n" << allLogs().toStdString();
    qsizetype lineAt = 0;
    for (const QString &part : c.commOrder) {
        while (lineAt < commLog.size() && !commLog.at(lineAt).contains(part))
            ++lineAt;
        if (lineAt == commLog.size()) {
            ADD_FAILURE() << "not after the parts before it: " << part.toStdString() << "\n" << allLogs().toStdString();
            break;
        }
    }
    if (c.signOns > 0) {
        EXPECT_EQ(meter->signOnCount(), c.signOns) << allLogs().toStdString();
    }
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);

    if (!c.received.empty()) {
        // The meter may read the last bytes after the run ended.
        EXPECT_TRUE(spinUntil([&] {
            const std::string got = received7();
            const auto from = got.find(c.receivedFrom);
            return from != std::string::npos && got.find(c.received, from) != std::string::npos;
        }, 10000)) << meter->byteLogText();
    }
    if (c.nextRunReadsATable) {
        stored.clear();
        runsEnded = 0;
        engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), cikis));
        ASSERT_TRUE(runToEnd());
        ASSERT_EQ(stored.size(), 1u) << allLogs().toStdString();
        EXPECT_EQ(stored[0].rType, QStringLiteral("TABLO"));
    }
}

// The meter's "(ERROR)" arriving one byte at a time is still seen: each
// arrival is searched with the bytes before it.
ClassicCase errorByteAtATimeCase(const char *name, Line line)
{
    ClassicCase c = baseCase(name, line, "PROFIL", "P.01", [](MeterFaults &f) {
        f.errorReply = true;
        f.byteAtATime = true;
    });
    c.commParts = {QStringLiteral("Girilen tarih aralığı başlangıcı yanlış"), QStringLiteral("Okumayı Tekrarlayınız"),
                   QStringLiteral(" P.01 PROFIL ")};
    c.absentParts = {kTimeout, QStringLiteral("LP Readout")};
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorFaults, KlasikEngineCaseTest,
    ::testing::Values(
        hangUpCase("HangUpAfterTableOnSerial", Line::Serial, "TABLO", "0", "TABLO", "96.1.0(12345678)",
                   QStringLiteral("Tablo Okuma Sonu  "), QStringLiteral("Readout OK.")),
        hangUpCase("HangUpAfterTableOnTcp", Line::Tcp, "TABLO", "0", "TABLO", "96.1.0(12345678)",
                   QStringLiteral("Tablo Okuma Sonu  "), QStringLiteral("Readout OK.")),
        hangUpCase("HangUpAfterProfileOnSerial", Line::Serial, "PROFIL", "P.01", "P.01", "P.01(",
                   QStringLiteral("Okuma Bitiriliyor.. "), QStringLiteral("LP Readout OK.")),
        hangUpCase("HangUpAfterProfileOnTcp", Line::Tcp, "PROFIL", "P.01", "P.01", "P.01(",
                   QStringLiteral("Okuma Bitiriliyor.. "), QStringLiteral("LP Readout OK.")),
        echoCase("EchoingConverterTable", "TABLO", "0", "TABLO", "/VLK5VemraSim\r\n", "/?12345678!",
                 QStringLiteral("Readout OK.")),
        echoCase("EchoingConverterProfile", "PROFIL", "P.01", "P.01", "P.01(", "R5", QStringLiteral("LP Readout OK.")),
        endlessCase("EndlessTableOnTcp", Line::Tcp, "TABLO", "0", 0,
                    QStringLiteral("Yanit cok uzun: 16 MB icinde bitis isareti gelmedi, baglanti kapatildi (okuma hatasi) - TABLO/0"),
                    QStringLiteral("[UYARI] Buffer ")),
        // 16 MB through a pseudo-terminal can stall on a busy machine: a lower cap.
        endlessCase("EndlessProfileOnSerial", Line::Serial, "PROFIL", "P.01", 1024 * 1024,
                    QStringLiteral("Yanit cok uzun: 1 MB icinde bitis isareti gelmedi, baglanti kapatildi (okuma hatasi) - PROFIL/P.01"),
                    QStringLiteral("HATA [okuma]:  YanitCokUzun — okunamamıştır.")),
        silentCommandsCase("SilentCommandsOnSerial", Line::Serial, "PROFIL", "P.01"),
        silentCommandsCase("SilentCommandsOnTcp", Line::Tcp, "LOG", "P.210"),
        errorByteAtATimeCase("ErrorReplyByteAtATimeOnSerial", Line::Serial),
        errorByteAtATimeCase("ErrorReplyByteAtATimeOnTcp", Line::Tcp),
        wholeTableInOneChunkCase("WholeTableInOneChunkOnSerial"),
        lateHangUpCase("HangUpInThePauseAfterProfileCheckOnTcp", 0),
        lateHangUpCase("HangUpInThePauseAfterBadProfileCheckOnTcp", 1),
        eotHangUpCase("HangUpInThePauseAfterEotProfileOnTcp")),
    [](const ::testing::TestParamInfo<ClassicCase> &param) { return std::string(param.param.name); });

// A TCP meter that cannot be reached: the reading did not start, and the main
// log says so with the port's reason, not as a port left undefined.
TEST_F(KlasikEngineTest, UnreachableTcpMeterLogsPortCouldNotBeOpenedWithTheReason)
{
    const int freePort = HttpTestServer::refusedPort();
    PKlasikSayacNokta entry = job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP"));
    entry->Ipport = QString::number(freePort);
    engine->queue().push_back(std::move(entry));
    engine->queue().push_back(job(QStringLiteral("TABLO3"), QStringLiteral("3"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(runToEnd());
    const QString expected = QStringLiteral("HATA: Port açılamadı: TCP 127.0.0.1:%1: ").arg(freePort);
    ASSERT_EQ(otoLog.filter(expected).size(), 1) << otoLog.join(u'\n').toStdString();
    EXPECT_GT(otoLog.filter(expected).first().size(), expected.size()); // the reason follows
    EXPECT_TRUE(otoLog.filter(QStringLiteral("Tanımlanamadı")).isEmpty()) << otoLog.join(u'\n').toStdString();
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(controlsOn);
}

// A run's socket counts as an open port from the start of the connection on,
// so nothing else takes the meter while it is being reached.
TEST_F(KlasikEngineTest, SocketBeingConnectedCountsAsAnOpenPort)
{
    startTcpMeter();
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(engine->start());
    EXPECT_FALSE(engine->socketPort().isOpen()); // the connection is made in the background
    EXPECT_TRUE(engine->isPortOpen());
    ASSERT_TRUE(spinUntil([this] { return runsEnded > 0; }, 30000));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_FALSE(engine->isPortOpen());
}

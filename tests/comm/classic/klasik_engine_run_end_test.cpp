#include "klasik_engine_fixture.h"

// Every end of a manual run that empties the queue names, in one line of the
// main log, the entries that were not read, so the operator knows what to
// read again; a connection of its own that an entry loses before its
// reading ended is named as that entry's failure.
namespace {

struct EndCase
{
    const char *name;
    const char *cikis;   // "TCPIP", or "RS485" on the pseudo-terminal
    MeterFaults faults;
    QString failureLine; // the main log's HATA line naming the cut entry; empty: none
};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

MeterFaults faults(const std::function<void(MeterFaults &)> &set)
{
    MeterFaults f;
    set(f);
    return f;
}

class KlasikEngineRunEndTest : public KlasikEngineTest, public ::testing::WithParamInterface<EndCase>
{
};

const QString kUnread = QStringLiteral("Okunmadan kalan komutlar (tekrar okuyunuz): ");
const QString kCut = QStringLiteral("HATA: Bağlantı okuma bitmeden kapandı");

} // namespace

TEST_P(KlasikEngineRunEndTest, EntriesLeftUnreadAreNamedInOneLine)
{
    const EndCase &c = GetParam();
    const QString cikis = QString::fromLatin1(c.cikis);
    if (cikis == u"TCPIP")
        startTcpMeter(c.faults);
    else
        startPtyMeter(c.faults);
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01"), cikis));
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), cikis));
    engine->queue().push_back(job(QStringLiteral("LOG"), QStringLiteral("P.200"), cikis));
    ASSERT_TRUE(runToEnd());
    const std::string logs = (commLog + otoLog).join(u'\n').toStdString();

    EXPECT_TRUE(stored.empty()) << logs;
    EXPECT_EQ(otoLog.filter(kUnread), QStringList{kUnread + QStringLiteral("PROFIL/P.01, TABLO/0, LOG/P.200")}) << logs;
    if (c.failureLine.isEmpty())
        EXPECT_TRUE(otoLog.filter(kCut).isEmpty()) << logs;
    else
        EXPECT_EQ(otoLog.filter(kCut), QStringList{c.failureLine}) << logs;
    EXPECT_EQ(runsEnded, 1);
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isPortOpen());
    EXPECT_TRUE(controlsOn);
}

INSTANTIATE_TEST_SUITE_P(
    ThreeEntries, KlasikEngineRunEndTest,
    ::testing::Values(
        EndCase{"TimeOutOnTcp", "TCPIP", faults([](MeterFaults &f) { f.silent = true; }), {}},
        EndCase{"TimeOutOnRs485", "RS485", faults([](MeterFaults &f) { f.silent = true; }), {}},
        EndCase{"AttentionOnTcp", "TCPIP", faults([](MeterFaults &f) { f.gatewayText = "Attention:"; }), {}},
        EndCase{"PasswordRefusedOnRs485", "RS485",
                faults([](MeterFaults &f) { f.wrongPassword = WrongPasswordReply::Break; f.nakEveryPassword = true; }),
                {}},
        EndCase{"StartDateErrorOnTcp", "TCPIP", faults([](MeterFaults &f) { f.errorReply = true; }), {}},
        // The meter (or its converter) hangs up after its "(ERROR)": the
        // entry was named among the unread ones and is not named again.
        EndCase{"StartDateErrorThenHangUpOnTcp", "TCPIP",
                faults([](MeterFaults &f) { f.errorReply = true; f.hangUpAfterDataMs = 0; }), {}},
        EndCase{"CommandDeniedOnRs485", "RS485", faults([](MeterFaults &f) { f.nakEveryPassword = true; }), {}},
        EndCase{"ConnectionCutInTheReadoutOnTcp", "TCPIP", faults([](MeterFaults &f) { f.closeAfterBytes = 40; }),
                kCut + QStringLiteral(" (PROFIL/P.01)")},
        EndCase{"ConverterDropsTheFirstConnection", "TCPIP", faults([](MeterFaults &f) { f.linksServed = 0; }),
                kCut + QStringLiteral(" (PROFIL/P.01)")}),
    [](const ::testing::TestParamInfo<EndCase> &param) { return std::string(param.param.name); });

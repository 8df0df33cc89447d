/*
 * Stores values under the product's registry key and checks what the typed readers make of them:
 * defaults for a fresh profile, limits on a number, a whole block written and read back, and the
 * fallback when one value of a block cannot be converted. The readers take no arguments and see
 * only the store, so a test has to put its values in before it calls one.
 */
#include "platform/registry.h"
#include "platform/registry_settings.h"
#include "support/station_fixture.h"

namespace {

class RegistrySettings : public StationFixture
{
protected:
    // Stores raw text, so a test can put in what a typed writer would not produce, such as "abc"
    // for a number.
    void set(const char *name, const char *value)
    {
        WriteRegString(kRegistryKey, QLatin1String(name), QLatin1String(value));
    }
};

} // namespace

TEST_F(RegistrySettings, FreshProfileGivesEveryDefault)
{
    const MainBarSettings bar = readMainBarSettings();
    EXPECT_EQ(bar.com, QStringLiteral("COM1"));
    EXPECT_EQ(bar.hiz, QStringLiteral("MOD-C"));
    EXPECT_EQ(bar.cikis, QStringLiteral("Optic Port"));
    EXPECT_TRUE(bar.tcpNo.isEmpty());
    EXPECT_TRUE(bar.tcpPort.isEmpty());
    EXPECT_TRUE(bar.goster);
    EXPECT_EQ(bar.oListe, QStringLiteral("11000000"));
    EXPECT_EQ(bar.dil, 0);
    EXPECT_FALSE(bar.otoAcilisBaslat);
    EXPECT_FALSE(bar.senAcilisBaslat);
    EXPECT_EQ(readMaxKanalFrame(), 32);
    EXPECT_EQ(readLogLevel(), 1);
    EXPECT_FALSE(readDebugLogs());
    EXPECT_EQ(readOperationTimeoutMs(), 180000);
}

TEST_F(RegistrySettings, MaxKanalFrameBounds)
{
    // 1 and 64 are kept and 100 is cut to 64. Zero, a negative number and text that is no number
    // give the default of 32, not the nearest limit.
    const std::pair<const char *, int> cases[] = {{"0", 32}, {"100", 64}, {"abc", 32}, {"64", 64}, {"1", 1}, {"-5", 32}};
    for (const auto &[text, expected] : cases) {
        set("MaxKanalFrame", text);
        EXPECT_EQ(readMaxKanalFrame(), expected) << text;
    }
}

TEST_F(RegistrySettings, StoredBlockIsReadAsWritten)
{
    // Each value set here differs from its default, so a reader that fell back to the defaults
    // would fail the checks below. senAcilisBaslat is left alone to show that otoAcilisBaslat does
    // not turn it on.
    MainBarSettings written;
    written.com = QStringLiteral("COM4");
    written.hiz = QStringLiteral("9600");
    written.cikis = QStringLiteral("TCPIP");
    written.tcpNo = QStringLiteral("10.0.0.5");
    written.tcpPort = QStringLiteral("4001");
    written.goster = false;
    written.oListe = QStringLiteral("10100000");
    written.dil = 2;
    written.otoAcilisBaslat = true;
    writeMainBarSettings(written);
    const MainBarSettings read = readMainBarSettings();
    EXPECT_EQ(read.com, written.com);
    EXPECT_EQ(read.cikis, written.cikis);
    EXPECT_EQ(read.tcpNo, written.tcpNo);
    EXPECT_FALSE(read.goster);
    EXPECT_EQ(read.oListe, written.oListe);
    EXPECT_EQ(read.dil, 2);
    EXPECT_TRUE(read.otoAcilisBaslat);
    EXPECT_FALSE(read.senAcilisBaslat);
}

TEST_F(RegistrySettings, UnreadableLanguageFailsTheBlock)
{
    set("Com", "COM7");
    set("TcpNo", "10.1.1.1");
    set("Goster", "false");
    set("OListe", "11110000");
    set("Dil", "x");
    set("OtoAcilisBaslat", "True");
    // The "x" in Dil is no integer, and that one failure reaches the whole block: COM7 gives way
    // to COM1 and 11110000 to 11000000, though both were stored in good form.
    const MainBarSettings bar = readMainBarSettings();
    EXPECT_EQ(bar.dil, 0);
    EXPECT_EQ(bar.com, QStringLiteral("COM1"));
    EXPECT_EQ(bar.tcpNo, QStringLiteral("10.1.1.1")) << "read before the failure, no fallback";
    EXPECT_TRUE(bar.goster);
    EXPECT_EQ(bar.oListe, QStringLiteral("11000000"));
    EXPECT_FALSE(bar.otoAcilisBaslat) << "not read in that start";
}

TEST_F(RegistrySettings, NumbersAndBooleansFollowTheDelphiConversions)
{
    set("Goster", "0");
    set("Dil", "1");
    set("LogLevel", "7");
    set("DebugLogs", "TRUE");
    set("ReadOperationTimeoutMs", "soon");
    // A boolean may be stored as a number or as a word in capitals: "0" gives false and "TRUE"
    // gives true.
    const MainBarSettings bar = readMainBarSettings();
    EXPECT_FALSE(bar.goster);
    EXPECT_EQ(bar.dil, 1);
    EXPECT_EQ(readLogLevel(), 7) << "no range check";
    EXPECT_TRUE(readDebugLogs());
    EXPECT_EQ(readOperationTimeoutMs(), 180000);
}

/*
 * Checks which channel log lines are shown at each level, how long texts are cut and how long a
 * closed TCP key must rest. Level, tick source and remembered closes outlive a test, so the
 * fixture resets them.
 */
#include "comm/kanal_log.h"

#include <gtest/gtest.h>

class KanalLogLevel : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setKanalLogLevel(1);
        // The source may be a lambda that refers to a local variable of the finished test, so it
        // must not stay in place.
        setKanalTickSource({});
        ForgetTcpKanalCloses();
    }
};

TEST_F(KanalLogLevel, FilterByLevel)
{
    setKanalLogLevel(0);
    EXPECT_FALSE(ShouldShowKanalLog(QStringLiteral("Sign-on gonderildi")));
    EXPECT_TRUE(ShouldShowKanalLog(QStringLiteral("[TCP] Sifre hatali (NAK)")));
    EXPECT_TRUE(ShouldShowKanalLog(QStringLiteral("TABLO/0 başarısız; deneme 2/3")));
    setKanalLogLevel(1);
    EXPECT_TRUE(ShouldShowKanalLog(QStringLiteral("Sign-on gonderildi")));
    // The [TCP] tag hides a line until level 2, unless it reports an error.
    EXPECT_FALSE(ShouldShowKanalLog(QStringLiteral("[TCP] Sign-on gonderildi")));
    EXPECT_TRUE(ShouldShowKanalLog(QStringLiteral("[TCP] Ident yaniti gelmedi (timeout 20000ms)")));
    setKanalLogLevel(2);
    EXPECT_TRUE(ShouldShowKanalLog(QStringLiteral("[TCP] Sign-on gonderildi")));
}

TEST_F(KanalLogLevel, KeywordsAreMatchedOnAsciiUpperCase)
{
    EXPECT_TRUE(IsErrorLogLine(QStringLiteral("bcc gelmedi")));
    EXPECT_TRUE(IsErrorLogLine(QStringLiteral("Sayaç toplam işlem süresi doldu: 1")));
    EXPECT_FALSE(IsErrorLogLine(QStringLiteral("Tablo okuma tamamlandi")));
    EXPECT_FALSE(IsErrorLogLine(QStringLiteral("dısconnect"))) << "the dotless i is not raised to I";
}

TEST_F(KanalLogLevel, Truncation)
{
    EXPECT_EQ(TruncateLogText(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));
    // The note comes on top of the limit: 5 of 8 characters stay and 3 are reported hidden.
    EXPECT_EQ(TruncateLogText(QStringLiteral("abcdefgh"), 5),
              QStringLiteral("abcde\r\n[... 3 karakter gizlendi; tamami icin log seviyesi: Detayli ...]"));
}

TEST_F(KanalLogLevel, ReopenPausePerTcpKey)
{
    std::uint64_t now = 100000;
    setKanalTickSource([&now] { return now; });
    EXPECT_EQ(TcpReopenWaitMs(QStringLiteral("TCP@1.2.3.4:10")), 0);
    RememberTcpKanalClose(QStringLiteral("tcp@1.2.3.4:10"));
    RememberTcpKanalClose(QStringLiteral("COM3@9600"));
    // The pause is 5000 ms, so 1200 after the close 3800 remain; the key matches in any letter
    // case.
    now += 1200;
    EXPECT_EQ(TcpReopenWaitMs(QStringLiteral("TCP@1.2.3.4:10")), 3800);
    EXPECT_EQ(TcpReopenWaitMs(QStringLiteral("COM3@9600")), 0);
    now += 3800;
    EXPECT_EQ(TcpReopenWaitMs(QStringLiteral("TCP@1.2.3.4:10")), 0);
}

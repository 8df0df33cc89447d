/*
 * Pins two pieces of pure text logic without a database or controller: the level a channel log
 * line is given, and the wording that describes a failed read job. The level cases run through one
 * parameterized test, while the text tests start from the job built by failedJob() and change only
 * the fields they examine.
 */
#include "readings/kanal_log_level.h"
#include "readings/read_error_texts.h"

#include <gtest/gtest.h>

namespace {

// Expected levels are 0 for detail, 1 for normal and 2 for an error.
struct LevelCase
{
    const char *name;
    const char *line;
    int level;
};

class KanalLogLevelTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(KanalLogLevelTest, Classifies)
{
    // The literals hold Turkish letters, so they must be decoded as UTF-8 or the words would not
    // match.
    EXPECT_EQ(ClassifyKanalLog(QString::fromUtf8(GetParam().line)), GetParam().level);
}

// Several cases fix precedence: "Sonuc [BCC_MISSING] HATA" stays 0 despite its error word, and
// "NAK" gives 2 alone but 1 when "OK" follows.
INSTANTIATE_TEST_SUITE_P(
    Lines, KanalLogLevelTest,
    ::testing::Values(
        LevelCase{"RetryLineIsAnError", "[01.02.2024 10:00:00] COM3@9600: TABLO/0 deneme 2/3 başarısız", 2},
        LevelCase{"CaughtTriggerFailureIsDetail", "[..] COM3@9600: TriggerData güvenli yakalama: x", 0},
        LevelCase{"CaughtTimerFailureIsDetail", "TriggerTimer güvenli yakalama: erişim", 0},
        LevelCase{"MissingBlockCheckIsDetail", "Sonuc [BCC_MISSING] HATA", 0},
        LevelCase{"EndOfTransmissionIsNormal", "  Okuma sonucu [EOT_END]  ", 1},
        LevelCase{"AcceptedUnverifiedIsNormalDespiteErrorWord", "ERROR [bcc_unverified_accepted]", 1},
        LevelCase{"DotlessAndDottedIAreBothI", "bağlantı hatası", 2},
        LevelCase{"TurkishUpperCaseOfFailure", "şifre BAŞARISIZ", 2},
        LevelCase{"AsciiFailure", "sifre basarisiz", 2},
        LevelCase{"Timeout", "IdentTimeout", 2},
        LevelCase{"FailedNeedsTheBlank", "job failed", 2},
        LevelCase{"FailedGluedIsNotAnError", "jobfailed", 1},
        LevelCase{"NakAlone", "NAK alindi", 2},
        LevelCase{"NakWithOk", "NAK sonrasi OK", 1},
        LevelCase{"Plain", "Tablo okuma tamamlandi", 1}),
    [](const auto &param) { return std::string(param.param.name); });

TSayacKontekst failedJob()
{
    TSayacKontekst ctx;
    ctx.SayId = 4;
    ctx.SaySer = QStringLiteral("998877");
    ctx.Grup = QStringLiteral("TABLO");
    ctx.Komut = QStringLiteral("0");
    ctx.ConnectionType = QStringLiteral("rs485");
    ctx.ComPort = 3;
    ctx.Baud = 9600;
    ctx.RetryAttempt = 3;
    ctx.RetryMax = 3;
    return ctx;
}

TEST(ReadErrorTexts, SourceNamesRunMeterJobAndConnection)
{
    // One context is changed step by step, so the final optic text still takes COM3 from
    // failedJob(), not the TCP address set in between.
    TSayacKontekst ctx = failedJob();
    EXPECT_EQ(readErrorSource(ctx), QStringLiteral("Oto/Manuel | 998877 | TABLO/0 | rs485 COM3 9600 baud"));
    ctx.SenaryoId = 12;
    ctx.ConnectionType = QStringLiteral("tcpip");
    ctx.IpNo = QStringLiteral("10.0.0.5");
    ctx.IpPort = QStringLiteral("4001");
    EXPECT_EQ(readErrorSource(ctx), QStringLiteral("Senaryo #12 | 998877 | TABLO/0 | TCP@10.0.0.5:4001"));
    ctx.ConnectionType = QStringLiteral("OPTIC");
    EXPECT_EQ(readConnectionText(ctx), QStringLiteral("Optic COM3"));
}

TEST(ReadErrorTexts, MessageReportsTheAttemptAndIsCutAt1000Characters)
{
    const TSayacKontekst ctx = failedJob();
    // The outer blanks are trimmed, and a "%1" inside the error text must survive as plain text
    // rather than be filled as a placeholder.
    EXPECT_EQ(readErrorMessage(ctx, QStringLiteral("  IdentTimeout %1 ")),
              QStringLiteral("TABLO/0: deneme 3/3 başarısız. IdentTimeout %1 | rs485 COM3 9600 baud"));
    EXPECT_EQ(readErrorMessage(ctx, QString(3000, u'x')).size(), 1000);
}

} // namespace

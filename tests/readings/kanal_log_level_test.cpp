/*
 * Checks which level ClassifyKanalLog gives to a channel log line, using one sample line for each
 * rule and for the cases where two rules meet.
 */
#include "readings/kanal_log_level.h"

#include <gtest/gtest.h>

namespace {

struct LevelCase
{
    const char *name;
    const char *line;
    // 0 is detail, 1 normal and 2 an error.
    int level;
};

class KanalLogLevelTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(KanalLogLevelTest, Classifies)
{
    EXPECT_EQ(ClassifyKanalLog(QString::fromUtf8(GetParam().line)), GetParam().level);
}

// Some marks outweigh error words: [bcc_unverified_accepted] makes a line with ERROR normal, and
// [BCC_MISSING] makes one with HATA a detail. Case does not matter, nor whether Turkish letters
// are written as such or in ASCII. "failed" counts only after a blank, and NAK only without an OK.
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

} // namespace

/*
 * Checks the text functions behind the log: stamping, error classification, the visibility rule,
 * the choice of a memo by tag, and the masking of secrets. They are called directly with strings
 * and numbers, so no hub, queue or window is involved. Rules with many inputs are written as
 * tables of named cases, where a new case is one more row. Several rows exist for inputs that
 * match two rules or nearly match one, since those show the order and the limits of the rules.
 */
#include "util/log_lines.h"

#include <gtest/gtest.h>

namespace {

struct TagCase
{
    const char *name;
    const char *tag;
    LogMemo memo;
};

class MemoRouting : public ::testing::TestWithParam<TagCase>
{
};

struct TextCase
{
    const char *name;
    const char *text;
    bool expected;
};

class ErrorLines : public ::testing::TestWithParam<TextCase>
{
};

struct MaskCase
{
    const char *name;
    const char *line;
    const char *masked;
};

class SecretMasking : public ::testing::TestWithParam<MaskCase>
{
};

// A template because each table has its own case type; it needs nothing but a param with a name.
// GoogleTest accepts letters and digits in these names, so a case name must not contain blanks or
// dots.
template<typename Info>
std::string caseName(const Info &info)
{
    return info.param.name;
}

} // namespace

TEST(LogLines, StampAndPostActionFormats)
{
    // Day, month, hour, minute and second all have one digit, so a missing leading zero would
    // show.
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 2));
    EXPECT_EQ(stampLogLine(QStringLiteral("Grup #2"), when), QStringLiteral("[07.03.2026 09:05:02] Grup #2"));
    // Blanks around the tag are kept. A text of blanks is dropped along with its separator, but
    // blanks around a real text stay, which gives the two blanks before "x" below.
    EXPECT_EQ(postActionLogLine(QStringLiteral(" Email.Send "), QStringLiteral("ok"), when),
              QStringLiteral("[07.03.2026 09:05:02] [ Email.Send ] ok"));
    EXPECT_EQ(postActionLogLine(QStringLiteral("SMS"), QStringLiteral("   "), when),
              QStringLiteral("[07.03.2026 09:05:02] [SMS]"));
    EXPECT_EQ(postActionLogLine(QStringLiteral("Web"), QStringLiteral(" x "), when),
              QStringLiteral("[07.03.2026 09:05:02] [Web]  x "));
}

TEST(LogLines, ALineStampedNowCarriesTheLocalTimeOfItsSecond)
{
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm:ss");
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        const QString line = stampLogLineNow(QStringLiteral("Grup #2"));
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_TRUE(line.endsWith(QStringLiteral("] Grup #2"))) << line.toStdString();
        // Skips the opening bracket and takes the 19 characters that the format produces.
        const QDateTime stamp = QDateTime::fromString(line.mid(1, 19), format);
        ASSERT_TRUE(stamp.isValid()) << line.toStdString();
        // The stamp has no milliseconds, so the lower bound is cut to its second by writing and
        // reading it back. With a start at 09:05:02.700 the stamp reads 09:05:02 and would
        // otherwise seem too early. The upper bound needs no cut, because dropping milliseconds
        // can only make the stamp smaller.
        EXPECT_GE(stamp, QDateTime::fromString(before.toString(format), format));
        EXPECT_LE(stamp, after);
    }
}

TEST(LogLines, ClassificationIsAPlainSubstringTest)
{
    EXPECT_EQ(classifyOtoLogMessage(QStringLiteral("okuma hata verdi")), kLogError);
    // The "err" inside "interrupt" is enough here, whereas IsErrorLogLine() below says no to the
    // same word. The two functions answer differently and cannot replace each other.
    EXPECT_EQ(classifyOtoLogMessage(QStringLiteral("interrupt count 3")), kLogError);
    EXPECT_EQ(classifyOtoLogMessage(QStringLiteral("[BCC_ERR]")), kLogError);
    EXPECT_EQ(classifyOtoLogMessage(QStringLiteral("Grup #1 başlatıldı.")), kLogNormal);
}

TEST(LogLines, WarningMarkIsAddedOnce)
{
    EXPECT_EQ(markWarning(QStringLiteral("a")), QStringLiteral("a [WARN]"));
    // The mark is found in any case and anywhere in the line, not just at its end.
    EXPECT_EQ(markWarning(QStringLiteral("a [warn] b")), QStringLiteral("a [warn] b"));
}

TEST(LogLines, VisibilityTable)
{
    // {line level, log level, debug switch} -> shown
    struct Row { int line; int level; bool debug; bool shown; };
    // The debug switch matters for detail lines at log level 1; it does not open level 0. Levels
    // outside 0 to 2 act like the nearest end: -3 still shows errors and 5 shows details.
    const Row rows[] = {
        {0, 0, false, false}, {1, 0, false, false}, {2, 0, false, true},  {0, 0, true, false},
        {0, 1, false, false}, {0, 1, true, true},   {1, 1, false, true},  {2, 1, false, true},
        {0, 2, false, true},  {1, 2, false, true},  {2, 2, false, true},  {2, -3, false, true},
        {1, -3, false, false}, {0, 5, false, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(isOtoLogLineShown(row.line, row.level, row.debug), row.shown)
            << "line " << row.line << " level " << row.level << " debug " << row.debug;
    }
}

TEST_P(MemoRouting, TagSelectsTheMemo)
{
    EXPECT_EQ(MemoForLogTag(QString::fromUtf8(GetParam().tag)), GetParam().memo);
}

// Tags can match several rules, so their order counts: "WEB.SMS" goes to the SMS memo and
// "EMAIL.WEB" to the document memo, both ahead of the web rule. Case is ignored and a word may
// stand inside the tag, as in "post.meterrl". DocStatus also receives tags that match nothing, the
// empty one included.
INSTANTIATE_TEST_SUITE_P(
    Tags, MemoRouting,
    ::testing::Values(TagCase{"Sms", "Sms.Send", LogMemo::SmsStatus},
                      TagCase{"SmsBeatsWeb", "WEB.SMS", LogMemo::SmsStatus},
                      TagCase{"Email", "Email.Attach.OSF.Meter", LogMemo::DocStatus},
                      TagCase{"Export", " export.csv ", LogMemo::DocStatus},
                      TagCase{"PostAction", "PostAction", LogMemo::DocStatus},
                      TagCase{"EmailContainingWeb", "EMAIL.WEB", LogMemo::DocStatus},
                      TagCase{"WebStartup", "Web.StartupMeterCountAlignment", LogMemo::WebStatus},
                      TagCase{"Outbox", "X.Outbox.Retry", LogMemo::WebStatus},
                      TagCase{"SyncMeters", "SyncMeters", LogMemo::WebStatus},
                      TagCase{"MeterRL", "post.meterrl", LogMemo::WebStatus},
                      TagCase{"OsfData", "OsfData", LogMemo::WebStatus},
                      TagCase{"ExportNotAtStart", "X.EXPORT", LogMemo::DocStatus},
                      TagCase{"Nothing", "Scheduler", LogMemo::DocStatus},
                      TagCase{"Empty", "", LogMemo::DocStatus}),
    [](const auto &caseInfo) { return caseName(caseInfo); });

TEST_P(ErrorLines, WordListDecides)
{
    EXPECT_EQ(IsErrorLogLine(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// "err" counts when a bracket follows, as in "[tcp err]", but not within "interrupt". A full
// Unicode upper-casing would turn the dotless i into I, so "faıl" would become "FAIL" and match;
// the last three rows pin that it does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorLines,
    ::testing::Values(TextCase{"TurkishFailed", "TABLO/0 başarısız; deneme 2/3", true},
                      TextCase{"TurkishTimeout", "işlem süresi doldu", true},
                      TextCase{"Hata", "okuma hatası", true},
                      TextCase{"ErrorTag", "[tcp err] x", true},
                      TextCase{"Fail", "Connection failed", true},
                      TextCase{"Timeout", "read timeout", true},
                      TextCase{"ZamanAsimi", "zaman asimi", true},
                      TextCase{"Bcc", "bcc kontrol", true},
                      TextCase{"Nak", "NAK alindi", true},
                      TextCase{"Disconnect", "disconnected", true},
                      TextCase{"Exception", "EAccessViolation exception", true},
                      TextCase{"Deneme", "deneme 1", true},
                      TextCase{"SifreyiKontrol", "Sifreyi kontrol edin", true},
                      TextCase{"Normal", "Okuma tamamlandi.", false},
                      TextCase{"Empty", "", false},
                      TextCase{"ErrWithoutBracket", "interrupt", false},
                      // Only a to z are raised: a dotless i stays what it is.
                      TextCase{"DotlessIUnreachable", "sayaca ulasılamıyor", false},
                      TextCase{"DotlessITimeout", "zaman asımı", false},
                      TextCase{"DotlessIFail", "faıl", false}),
    [](const auto &caseInfo) { return caseName(caseInfo); });

TEST_P(SecretMasking, SecretsNeverReachALine)
{
    EXPECT_EQ(maskLogSecrets(QString::fromUtf8(GetParam().line)), QString::fromUtf8(GetParam().masked));
}

// Frame passwords become eight stars whatever their length, so 4711 does not reveal that it has
// four digits; named fields become three. The parity row holds characters whose top bit is set:
// 0x31, the digit 1, arrives as 0xB1, and the closing bracket 0x29 as 0xA9. An unquoted value ends
// at a blank, semicolon or "&", and a quoted one at its closing quote. The letter a is written
// \x61 because "\x03a" would be read as a single escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, SecretMasking,
    ::testing::Values(
        MaskCase{"FrameWithControlChars", "TX: \x01P1\x02(12345678)\x03\x61", "TX: \x01P1\x02(********)\x03\x61"},
        MaskCase{"FrameWithNames", "-> <SOH>P1<STX>(secret)<ETX>", "-> <SOH>P1<STX>(********)<ETX>"},
        MaskCase{"FrameWithBrackets", "[SOH]P2[STX](00000000)[ETX]", "[SOH]P2[STX](********)[ETX]"},
        MaskCase{"FrameWithParityBits", "P\u00B1\u0082(4711\u00A9\x03", "P\u00B1\u0082(********\u00A9\x03"},
        MaskCase{"SeedIsNotSecret", "<SOH>P0<STX>(1234)<ETX>", "<SOH>P0<STX>(1234)<ETX>"},
        MaskCase{"Field", "SayPws=1234 SaySer=55", "SayPws=*** SaySer=55"},
        MaskCase{"SmtpPass", "SmtpPass: hunter2; host=x", "SmtpPass: ***; host=x"},
        MaskCase{"ApiKey", "WebApiKey=abc&x=1", "WebApiKey=***&x=1"},
        MaskCase{"QuotedJson", R"({"apiKey":"k-1","serial":"5"})", R"({"apiKey":"***","serial":"5"})"},
        MaskCase{"QuotedValue", "password=\"a b\" next", "password=*** next"},
        MaskCase{"TurkishName", "Şifre: 9999", "Şifre: ***"},
        MaskCase{"Bearer", "Authorization: Bearer eyJhbGciOi", "Authorization: Bearer ***"},
        MaskCase{"PassedIsNoField", "3 tests passed: ok", "3 tests passed: ok"},
        MaskCase{"PlainLine", "Grup #1 tetiklendi — 3 sayaç", "Grup #1 tetiklendi — 3 sayaç"}),
    [](const auto &caseInfo) { return caseName(caseInfo); });

// The error line of a web window older than the limit, in each interface
// language; "hata: " marks it as a failed step's line in all three.
#include "delivery/postactions/post_action_log.h"
#include "delivery/web/web_post_window.h"
#include "util/lang_res.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One row per language: name becomes the test's suffix, language goes to SetLangResDil, and line
// is the expected UTF-8 text.
struct LineCase
{
    const char *name;
    int language;
    const char *line;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the short name instead
// of the whole struct.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class WebWindowLineTest : public ::testing::TestWithParam<LineCase>
{
protected:
    void TearDown() override
    {
        // The sink holds a reference to a list local to the test body, which is gone by now; a
        // later log call through it would write to a dead object. The language is reset so that
        // later tests start from 0.
        SetPostActionLogSink(nullptr);
        SetLangResDil(0);
    }
};

TEST_P(WebWindowLineTest, TheSkippedRowsAreNamedInTheInterfaceLanguage)
{
    QStringList lines;
    // Sink and language must both be in place before the call below, which logs its line while
    // working out the start.
    SetPostActionLogSink([&lines](const QString &tag, const QString &msg) { lines << tag + u'|' + msg; });
    SetLangResDil(GetParam().language);
    const QDateTime stored(QDate(2024, 2, 20), QTime(12, 0));
    const QDateTime queuedAt(QDate(2024, 5, 1), QTime(12, 30));
    // Counting 62 days back from 2024-05-01 12:30 gives 2024-02-29 12:30, as 2024 is a leap year.
    // The stored start, 20 February, is older, so the limit is returned in its place.
    EXPECT_EQ(webWindowStartFrom(stored, queuedAt), queuedAt.addDays(-kWebWindowLimitDays));
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().endsWith(QString::fromUtf8(GetParam().line))) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("WebPost.Window|"))) << lines.front().toStdString();
}

// The texts spell out 62 and the resulting date, so changing kWebWindowLimitDays means editing all
// three rows, although the check on the returned time follows the constant.
INSTANTIATE_TEST_SUITE_P(
    Languages, WebWindowLineTest,
    ::testing::Values(LineCase{"tr", 0,
                               "hata: web penceresi 2024-02-20 12:00:00 tarihinde başlıyor, 62 günden daha eski: "
                               "2024-02-29 12:30:00 öncesinde kaydedilen satırlar gönderilmiyor"},
                      LineCase{"en", 1,
                               "hata: the web window starts at 2024-02-20 12:00:00, more than 62 days ago: rows "
                               "stored before 2024-02-29 12:30:00 are not sent"},
                      LineCase{"de", 2,
                               "hata: das Web-Fenster beginnt am 2024-02-20 12:00:00, vor mehr als 62 Tagen: vor "
                               "2024-02-29 12:30:00 gespeicherte Zeilen werden nicht gesendet"}),
    [](const ::testing::TestParamInfo<LineCase> &row) { return std::string(row.param.name); });

} // namespace

/*
 * Follows log lines from the call that adds them to the text of a memo. Lines pass a level filter
 * or are routed by tag, are masked, and wait in one queue shared by the memos; the flush moves
 * them to the hub's own lists and to the sink. The tests call the timer handler by hand, so
 * nothing depends on real time. Queue and memos each have a limit and drop their oldest lines
 * first. Code without a hub pointer, worker threads included, reaches the hub registered by
 * makeProcessHub().
 */
#include "util/log_hub.h"

#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <thread>

namespace {

// Records what the hub hands to the panels.
class RecordingSink final : public LogMemoSink
{
public:
    void resetMemo(LogMemo memo, const QStringList &lines) override
    {
        memoText[static_cast<int>(memo)] = lines;
        ++resets;
    }
    // The drop count refers to the text after the append and may reach into the new lines.
    // Removing first could ask for more lines than the memo holds, which QList::remove() does not
    // allow.
    void appendToMemo(LogMemo memo, const QStringList &appended, int droppedFromTop) override
    {
        QStringList &text = memoText[static_cast<int>(memo)];
        text += appended;
        text.remove(0, droppedFromTop);
        ++appends;
    }

    std::array<QStringList, kLogMemoCount> memoText;
    int resets = 0;
    int appends = 0;
};

class LogHubTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // The level is one value for the whole process and several tests change it, so it is set
        // before each test and put back afterwards.
        LogLevel.store(1);
        m_hub.setSink(&m_sink);
    }
    void TearDown() override
    {
        LogLevel.store(1);
        StationFixture::TearDown();
    }

    // The sink builds its text from the appends alone, so comparing it with memoLines() shows that
    // the hub reports its drops correctly.
    const QStringList &sinkLines(LogMemo memo) const { return m_sink.memoText[static_cast<int>(memo)]; }

    LogHub m_hub;
    RecordingSink m_sink;
};

QString numbered(int i)
{
    return QStringLiteral("line %1").arg(i);
}

struct FilterCase
{
    const char *name;
    int logLevel;
    bool debug;
    // 0 is detail, 1 is normal and 2 is an error; the classification of AddOtoLog yields the last
    // two in these tests.
    int lineLevel;
    const char *line;
    const char *shown;  // nullptr: dropped
};

class LogHubFilter : public LogHubTest, public ::testing::WithParamInterface<FilterCase>
{
};

} // namespace

TEST_P(LogHubFilter, LevelAndDebugSwitchDecide)
{
    const FilterCase &c = GetParam();
    LogLevel.store(c.logLevel);
    m_hub.setShowDebugLogs(c.debug);
    m_hub.AddOtoLogLine(QString::fromUtf8(c.line), c.lineLevel);
    m_hub.OtoLogFlushTimerTimer();
    if (c.shown)
        EXPECT_EQ(m_hub.memoLines(LogMemo::OtoStatus), QStringList{QString::fromUtf8(c.shown)});
    else
        EXPECT_TRUE(m_hub.memoLines(LogMemo::OtoStatus).isEmpty());
}

// At log level 0, or below, just errors pass. Level 1 adds normal lines, and detail lines if the
// debug switch is on; level 2 shows details without it. The search for an existing mark ignores
// case, so "a [Warn]" gets no second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogHubFilter,
    ::testing::Values(FilterCase{"ErrorAtZeroIsMarked", 0, false, 2, "x", "x [WARN]"},
                      FilterCase{"NormalAtZeroDropped", 0, false, 1, "x", nullptr},
                      FilterCase{"DetailAtOneDropped", 1, false, 0, "x", nullptr},
                      FilterCase{"DetailAtOneWithDebug", 1, true, 0, "x", "x"},
                      FilterCase{"DetailAtTwo", 2, false, 0, "x", "x"},
                      FilterCase{"NormalAtOne", 1, false, 1, "x", "x"},
                      FilterCase{"MarkedOnlyOnce", 2, false, 2, "a [Warn]", "a [Warn]"},
                      FilterCase{"NegativeLevelKeepsErrors", -1, false, 2, "e", "e [WARN]"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LogHubTest, AddOtoLogStampsAndClassifies)
{
    // Level 0 leaves the lines classified as errors: "hata" marks the first and the "err" inside
    // "interrupt" the third, while the second is dropped. Hence two lines from three calls.
    LogLevel.store(0);
    m_hub.AddOtoLog(QStringLiteral("okuma hata verdi"));
    m_hub.AddOtoLog(QStringLiteral("sessiz satir"));
    m_hub.AddOtoLog(QStringLiteral("interrupt"));
    m_hub.OtoLogFlushTimerTimer();
    const QStringList lines = m_hub.memoLines(LogMemo::OtoStatus);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamped(QStringLiteral(R"(^\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\] okuma hata verdi \[WARN\]$)"));
    EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] interrupt [WARN]")));
}

TEST_F(LogHubTest, QueueKeepsTheNewest4000)
{
    for (int i = 1; i <= 4001; ++i)
        m_hub.QueueMemoLine(LogMemo::DocStatus, numbered(i));
    EXPECT_EQ(m_hub.pendingCount(), 4000);
    EXPECT_TRUE(m_hub.flushScheduled());
    m_hub.OtoLogFlushTimerTimer();
    EXPECT_FALSE(m_hub.flushScheduled());
    EXPECT_EQ(m_hub.pendingCount(), 0);
    const QStringList &lines = m_hub.memoLines(LogMemo::DocStatus);
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.front(), numbered(3502));
    EXPECT_EQ(lines.back(), numbered(4001));
    EXPECT_EQ(sinkLines(LogMemo::DocStatus), lines);
}

TEST_F(LogHubTest, FloodOfFiveThousandKeepsWhatEachMemoKeeps)
{
    for (int i = 1; i <= 5000; ++i)
        m_hub.QueueMemoLine(i % 2 ? LogMemo::OtoStatus : LogMemo::WebStatus, numbered(i));
    m_hub.OtoLogFlushTimerTimer();
    // The newest 4000 were 1001..5000: 2000 for each memo.
    const QStringList &oto = m_hub.memoLines(LogMemo::OtoStatus);
    const QStringList &web = m_hub.memoLines(LogMemo::WebStatus);
    // Odd numbers went to this memo, so its newest 1000 start at 4999 - 2 * 999 = 3001. The even
    // ones start at 5000 - 2 * 499 = 4002, because the other memo keeps 500.
    ASSERT_EQ(oto.size(), 1000);
    ASSERT_EQ(web.size(), 500);
    EXPECT_EQ(oto.front(), numbered(3001));
    EXPECT_EQ(oto.back(), numbered(4999));
    EXPECT_EQ(web.front(), numbered(4002));
    EXPECT_EQ(web.back(), numbered(5000));
    EXPECT_EQ(sinkLines(LogMemo::OtoStatus), oto);
    EXPECT_EQ(sinkLines(LogMemo::WebStatus), web);
}

TEST_F(LogHubTest, TrimAfterEachBatchKeepsTheNewest)
{
    // The reset line counts towards the limit too. The memo holds 301 lines after the first batch
    // and 500 after the second and third; of the 900 numbered lines, 0 to 399 are gone.
    m_hub.resetMemo(LogMemo::SmsStatus, {QStringLiteral("SMS log hazır.")});
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 300; ++i)
            m_hub.QueueMemoLine(LogMemo::SmsStatus, numbered(batch * 300 + i));
        m_hub.OtoLogFlushTimerTimer();
    }
    const QStringList &lines = m_hub.memoLines(LogMemo::SmsStatus);
    ASSERT_EQ(lines.size(), 500);
    EXPECT_EQ(lines.front(), numbered(400));
    EXPECT_EQ(lines.back(), numbered(899));
    EXPECT_EQ(sinkLines(LogMemo::SmsStatus), lines);
    // One append for each flush, not for each line, even when the same flush also trims.
    EXPECT_EQ(m_sink.appends, 3);
}

TEST_F(LogHubTest, MultiLineTextCountsEveryLine)
{
    // Both orders of carriage return and line feed count as a single break, so no empty line
    // appears between the parts.
    m_hub.QueueMemoLine(LogMemo::DocStatus, QStringLiteral("a\r\nb\n\rc"));
    m_hub.OtoLogFlushTimerTimer();
    EXPECT_EQ(m_hub.memoLines(LogMemo::DocStatus),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(LogHubTest, QueuedLinesAreMasked)
{
    m_hub.QueueMemoLine(LogMemo::OtoStatus, QStringLiteral("<SOH>P1<STX>(87654321)<ETX>"));
    // Resetting a memo bypasses the queue call, so masking is checked on this way in as well.
    m_hub.resetMemo(LogMemo::WebStatus, {QStringLiteral("ApiKey=abc")});
    m_hub.OtoLogFlushTimerTimer();
    EXPECT_EQ(m_hub.memoLines(LogMemo::OtoStatus), QStringList{QStringLiteral("<SOH>P1<STX>(********)<ETX>")});
    EXPECT_EQ(m_hub.memoLines(LogMemo::WebStatus), QStringList{QStringLiteral("ApiKey=***")});
}

TEST_F(LogHubTest, PostActionLinesAreRoutedByTag)
{
    m_hub.postActionLog(QStringLiteral("Sms.Gateway"), QStringLiteral("gönderildi"));
    m_hub.postActionLog(QStringLiteral("Web.Post"), QStringLiteral("200"));
    m_hub.postActionLog(QStringLiteral("Export.Csv"), QStringLiteral("  "));
    m_hub.OtoLogFlushTimerTimer();
    ASSERT_EQ(m_hub.memoLines(LogMemo::SmsStatus).size(), 1);
    EXPECT_TRUE(m_hub.memoLines(LogMemo::SmsStatus)[0].endsWith(QStringLiteral("] [Sms.Gateway] gönderildi")));
    EXPECT_TRUE(m_hub.memoLines(LogMemo::WebStatus)[0].endsWith(QStringLiteral("] [Web.Post] 200")));
    // A text of blanks is left out together with the blank after the tag.
    EXPECT_TRUE(m_hub.memoLines(LogMemo::DocStatus)[0].endsWith(QStringLiteral("] [Export.Csv]")));
    EXPECT_TRUE(m_hub.memoLines(LogMemo::OtoStatus).isEmpty());
}

TEST_F(LogHubTest, LevelMenuChoiceIsStoredAndLogged)
{
    // Starts at another level so that the change shows. The line about the change is a normal one
    // and passes at the new level 1; the menu's "&" is removed from it.
    LogLevel.store(2);
    m_hub.OtoLogLevelClick(1, QStringLiteral("Log: &Normal"));
    EXPECT_EQ(LogLevel.load(), 1);
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("LogLevel")), QStringLiteral("1"));
    m_hub.OtoLogFlushTimerTimer();
    ASSERT_EQ(m_hub.memoLines(LogMemo::OtoStatus).size(), 1);
    EXPECT_TRUE(m_hub.memoLines(LogMemo::OtoStatus)[0].endsWith(QStringLiteral("] Log seviyesi: Log: Normal")));
}

TEST_F(LogHubTest, LinesFromAWorkerArriveInOrderOnTheWindowThread)
{
    m_hub.makeProcessHub();
    constexpr int kCount = 1500;
    std::thread worker([] {
        for (int i = 0; i < kCount; ++i)
            PostActionLogToUi(QStringLiteral("Outbox"), numbered(i));
    });
    // Joined before the count is read, so all 1500 calls have been posted by then.
    worker.join();
    // Nothing is written on the worker: the lines wait as queued calls.
    EXPECT_EQ(m_hub.pendingCount(), 0);
    // Delivers the calls posted to this hub without running an event loop. Until then the queue
    // stays empty, which keeps it in the hands of one thread.
    QCoreApplication::sendPostedEvents(&m_hub);
    ASSERT_EQ(m_hub.pendingCount(), kCount);
    m_hub.OtoLogFlushTimerTimer();
    const QStringList &lines = m_hub.memoLines(LogMemo::WebStatus);
    ASSERT_EQ(lines.size(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(lines[i].endsWith(QStringLiteral("] [Outbox] ") + numbered(kCount - 500 + i))) << i;
}

TEST_F(LogHubTest, ProcessFunctionsOnTheWindowThreadQueueAtOnce)
{
    m_hub.makeProcessHub();
    EXPECT_EQ(LogHub::processHub(), &m_hub);
    AddOtoLog(QStringLiteral("Grup #1 başlatıldı."));
    QueueMemoLine(LogMemo::DocStatus, QStringLiteral("Doc"));
    // Counted without delivering events: on the hub's own thread the lines enter the queue
    // directly.
    EXPECT_EQ(m_hub.pendingCount(), 2);
}

TEST(LogHubLifetime, ADestroyedHubIsNoLongerTheTarget)
{
    {
        LogHub hub;
        hub.makeProcessHub();
        EXPECT_EQ(LogHub::processHub(), &hub);
    }
    EXPECT_EQ(LogHub::processHub(), nullptr);
    // Without a hub the line goes to the debug output and nothing fails.
    PostActionLogToUi(QStringLiteral("Web"), QStringLiteral("after the window"));
}

TEST_F(LogHubTest, ClearingTheAutomaticLogKeepsOtherQueuedLines)
{
    m_hub.QueueMemoLine(LogMemo::OtoStatus, QStringLiteral("a"));
    m_hub.OtoLogFlushTimerTimer();
    // "b" is still queued when the log is cleared. Were it left in the shared queue, the next
    // flush would bring it back into the emptied memo; "w" belongs to another memo and must
    // survive.
    m_hub.QueueMemoLine(LogMemo::OtoStatus, QStringLiteral("b"));
    m_hub.QueueMemoLine(LogMemo::WebStatus, QStringLiteral("w"));
    m_hub.clearOtoLog();
    EXPECT_TRUE(sinkLines(LogMemo::OtoStatus).isEmpty());
    m_hub.OtoLogFlushTimerTimer();
    EXPECT_TRUE(m_hub.memoLines(LogMemo::OtoStatus).isEmpty());
    EXPECT_EQ(m_hub.memoLines(LogMemo::WebStatus), QStringList{QStringLiteral("w")});
}

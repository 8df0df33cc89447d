/*
 * Checks how a meter job is queued, retried and judged, with no channel or timer running.
 * applyRetryDefaults sets the retry numbers, KanalJobQueue decides what runs next, takeCurrentJob
 * turns a job into the record of the running attempt, and evaluateAttempt judges that record and
 * may hand back the job for another try. The tests call these steps separately and pass in by hand
 * what an earlier step would have set.
 */
#include "comm/kanal_channel.h"
#include "comm/kanal_job.h"

#include <gtest/gtest.h>

namespace {
// HamVeriKaydet starts false and the other three flags true, the opposite of what a BCC fault
// leaves in the context, so the change is visible.
PSayacNokta job(const QString &grup, int retryLeft = 0, int attempt = 0, std::uint64_t tick = 0)
{
    auto j = std::make_unique<TSayacNokta>();
    j->Grup = grup;
    j->Komut = QStringLiteral("0");
    j->RetryLeft = retryLeft;
    j->RetryAttempt = attempt;
    j->OperationStartedAtTick = tick;
    j->ExcelKaydet = j->ExcelGoster = j->VTKaydet = true;
    j->HamVeriKaydet = false;
    return j;
}
} // namespace

TEST(KanalJobQueue, RetryDefaults)
{
    // Attempt 0 marks a job that has not run yet: it becomes attempt 1 and its old start tick is
    // wiped. KOMUTSET also loses the retry it asked for.
    auto set = job(QStringLiteral("KOMUTSET"), 1, 0, 55);
    applyRetryDefaults(*set);
    EXPECT_EQ(set->RetryLeft, 0);
    EXPECT_EQ(set->RetryAttempt, 1);
    EXPECT_EQ(set->OperationStartedAtTick, 0u);

    // A later attempt must keep its numbers; setting them afresh would let a failing job start
    // over without end.
    auto later = job(QStringLiteral("TABLO"), 1, 2, 1234);
    applyRetryDefaults(*later);
    EXPECT_EQ(later->RetryLeft, 1);
    EXPECT_EQ(later->RetryAttempt, 2);
    EXPECT_EQ(later->OperationStartedAtTick, 1234u);

    auto fresh = job(QStringLiteral("PROFIL"), 0, 0, 99);
    applyRetryDefaults(*fresh);
    EXPECT_EQ(fresh->RetryLeft, 2);
    EXPECT_EQ(fresh->RetryAttempt, 1);
    EXPECT_EQ(fresh->OperationStartedAtTick, 0u);
}

TEST(KanalJobQueue, FurtherAttemptRunsFirstAndCounts)
{
    KanalJobQueue q;
    q.add(job(QStringLiteral("TABLO")));
    q.add(job(QStringLiteral("OSF")));
    auto retry = job(QStringLiteral("LOG"), 1, 2);
    // The retry has a place of its own ahead of the queue, which count() includes and
    // queuedCount() does not, hence 3 and 2.
    q.setRetryNext(std::move(retry));
    EXPECT_EQ(q.count(), 3);
    EXPECT_EQ(q.queuedCount(), 2);
    EXPECT_EQ(q.takeNext()->Grup, QStringLiteral("LOG"));
    EXPECT_EQ(q.takeNext()->Grup, QStringLiteral("TABLO"));
    q.clear();
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(q.takeNext(), nullptr);

    q.setRetryNext(job(QStringLiteral("TABLO"), 1, 2));
    EXPECT_EQ(q.count(), 1);
    EXPECT_TRUE(q.hasRetry());
}

TEST(KanalJobQueue, OperationTimeoutNormalisation)
{
    // 999 is not raised to 1000 but replaced by 180000, which is three minutes.
    EXPECT_EQ(normalizedOperationTimeoutMs(999), 180000);
    EXPECT_EQ(normalizedOperationTimeoutMs(1000), 1000);
}

TEST(KanalJobQueue, TakingAJobKeepsTheStartTickOnlyForLaterAttempts)
{
    // Attempt 1 starts the clock at 9000, while attempt 2 keeps 500, so the time limit spans the
    // attempts of a job together.
    EXPECT_EQ(takeCurrentJob(*job(QStringLiteral("TABLO"), 2, 1, 500), 9000).operationStartedAtTick, 9000u);
    EXPECT_EQ(takeCurrentJob(*job(QStringLiteral("TABLO"), 1, 2, 500), 9000).operationStartedAtTick, 500u);
    EXPECT_EQ(takeCurrentJob(*job(QStringLiteral("TABLO"), 1, 0, 0), 9000).retryAttempt, 1);
    // From 500 to 1200 takes 700 of the 1000 ms and leaves 300. At 1600 the limit is passed by
    // 100, and the answer is 1 instead of a negative interval.
    EXPECT_EQ(operationTimerInterval(1000, 500, 1200), 300);
    EXPECT_EQ(operationTimerInterval(1000, 500, 1600), 1);
}

namespace {
// 'Z' (0x5A) just fills the place of the check character; the XOR of this body is 0x22. The reply
// still counts as complete, because IsReadoutComplete goes by structure.
const QString kCompleteTable = QStringLiteral("/ABC5\r\n\x02" "0.0.0(1)\r\n!\r\n\x03" "Z");

// The job handed to takeCurrentJob is destroyed at the end of that statement, so the record must
// hold its own copies.
KanalCurrentJob failedAttempt(int attempt, int left, const QString &sonuc, bool bcc)
{
    KanalCurrentJob c = takeCurrentJob(*job(QStringLiteral("TABLO"), left, attempt), 1);
    c.sonuc = sonuc;
    c.bccHata = bcc;
    return c;
}
} // namespace

TEST(KanalJobPolicy, BccFaultOnSecondAttemptLimitsStorageAndRetries)
{
    // A complete reply is still refused while another attempt is left. RetryMax is 2 + 1 = 3, the
    // running attempt plus those left, and the retry job moves one on to attempt 3 with 0 left.
    const AttemptOutcome out = evaluateAttempt(failedAttempt(2, 1, QStringLiteral("[BCC_ERR]"), true),
                                               IsReadoutComplete(kCompleteTable, QStringLiteral("TABLO")),
                                               QStringLiteral("TCPIP"), 0, 0);
    EXPECT_FALSE(out.okumaOK);
    EXPECT_TRUE(out.context.BccError);
    EXPECT_TRUE(out.context.HamVeriKaydet);
    EXPECT_FALSE(out.context.ExcelKaydet);
    EXPECT_FALSE(out.context.ExcelGoster);
    EXPECT_FALSE(out.context.VTKaydet);
    EXPECT_TRUE(out.context.RetryPending);
    EXPECT_EQ(out.context.RetryAttempt, 2);
    EXPECT_EQ(out.context.RetryMax, 3);
    ASSERT_TRUE(out.retryJob);
    EXPECT_EQ(out.retryJob->RetryAttempt, 3);
    EXPECT_EQ(out.retryJob->RetryLeft, 0);
    EXPECT_TRUE(out.retryJob->ExcelKaydet); // the job's own flags travel on
}

TEST(KanalJobPolicy, ThirdAttemptAcceptsAStructurallyCompleteReply)
{
    const AttemptOutcome out = evaluateAttempt(
        failedAttempt(3, 0, QStringLiteral("Timeout(1ms) [BCC_MISSING] [bcc_err]"), true), true,
        QStringLiteral("TCPIP"), 0, 0);
    EXPECT_TRUE(out.okumaOK);
    EXPECT_TRUE(out.acceptedUnverified);
    EXPECT_FALSE(out.context.BccError);
    EXPECT_TRUE(out.context.VTKaydet);
    // Both old markers are cut out in any letter case and leave their two blanks behind; the new
    // marker adds one more, which makes three in a row.
    EXPECT_EQ(out.sonuc, QStringLiteral("Timeout(1ms)   [BCC_UNVERIFIED_ACCEPTED]"));
    EXPECT_FALSE(out.retryJob);
}

TEST(KanalJobPolicy, ContextCarriesTheDateOperandTheJobSent)
{
    // The profile and OSF stores bound their gap filling by the span asked for.
    PSayacNokta profile = job(QStringLiteral("PROFIL"));
    profile->TrhKomut = QStringLiteral("(2403150000;2403160000)");
    KanalCurrentJob current = takeCurrentJob(*profile, 1);
    current.okumaOK = true;
    EXPECT_EQ(evaluateAttempt(current, true, QStringLiteral("TCPIP"), 0, 0).context.TrhKomut,
              QStringLiteral("(2403150000;2403160000)"));
}

// These records still have 2 attempts left, so the refusal comes from the result text or the group
// and not from a used-up count.
TEST(KanalJobPolicy, NoRetryForInvalidIdentOperandOrCommandWrite)
{
    auto ident = evaluateAttempt(failedAttempt(1, 2, QStringLiteral("GecersizIdent"), false), false,
                                 QStringLiteral("TCPIP"), 0, 0);
    EXPECT_FALSE(ident.retryWanted);
    EXPECT_EQ(ident.context.RetryMax, 1);
    auto operand = evaluateAttempt(failedAttempt(1, 2, QStringLiteral("GecersizOperand"), false), false,
                                   QStringLiteral("TCPIP"), 0, 0);
    EXPECT_FALSE(operand.retryWanted);
    KanalCurrentJob set = takeCurrentJob(*job(QStringLiteral("KOMUTSET"), 2, 1), 1);
    auto write = evaluateAttempt(set, false, QStringLiteral("TCPIP"), 0, 0);
    EXPECT_FALSE(write.retryWanted);
    EXPECT_FALSE(write.reportReadDone);
}

struct CompleteCase
{
    const char *name;
    QString raw;
    QString grup;
    bool complete;
};

class ReadoutComplete : public ::testing::TestWithParam<CompleteCase>
{
};

// An error text counts in any letter case, but not when it stands ahead of the last STX. TABLO
// needs the closing "!" and PROFIL does not, and the LOG row passes without an STX.
TEST_P(ReadoutComplete, Structure)
{
    EXPECT_EQ(IsReadoutComplete(GetParam().raw, GetParam().grup), GetParam().complete);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReadoutComplete,
    ::testing::Values(
        CompleteCase{"table", kCompleteTable, QStringLiteral("TABLO"), true},
        CompleteCase{"tableWithoutBang", QStringLiteral("\x02" "0.0.0(1)\x03"), QStringLiteral("TABLO"), false},
        CompleteCase{"profileWithoutBang", QStringLiteral("\x02" "P.01(1)\x03"), QStringLiteral("PROFIL"), true},
        CompleteCase{"noEtx", QStringLiteral("\x02" "0.0.0(1)!"), QStringLiteral("TABLO"), false},
        CompleteCase{"error", QStringLiteral("\x02(ERROR)\x03"), QStringLiteral("PROFIL"), false},
        CompleteCase{"errorInLowerCase", QStringLiteral("\x02P.01(1)(Error)\x03"), QStringLiteral("PROFIL"), false},
        CompleteCase{"errorBeforeTheLastBlock", QStringLiteral("(ERROR)\x02P.01(1)\x03"), QStringLiteral("PROFIL"), true},
        CompleteCase{"blankBody", QStringLiteral("\x02  \x03"), QStringLiteral("PROFIL"), false},
        CompleteCase{"noStx", QStringLiteral("P.01(1)\x03"), QStringLiteral("LOG"), true}),
    [](const auto &param) { return std::string(param.param.name); });

#pragma once

#include "comm/sayac_nokta.h"

#include <QString>

#include <cstdint>
#include <deque>

// Queue and retry rules shared by both reading channels.

// Retry defaults applied when a job joins a channel: "KOMUTSET" gets no retry
// and attempt 1; any other job without an attempt number gets two retries and
// attempt 1; a first attempt's total time starts when it is taken.
void applyRetryDefaults(TSayacNokta &item);

// Waiting jobs of one channel and the further attempt of a failed job, which
// runs before any queued job. Owns every item.
class KanalJobQueue final
{
public:
    void add(PSayacNokta item);
    void clear();
    // Queued items plus 1 when a further attempt waits.
    std::int32_t count() const;
    // Queued items, the further attempt not counted.
    std::int32_t queuedCount() const;
    bool hasRetry() const { return m_retryNext != nullptr; }
    // The further attempt when one waits, else the oldest queued item; null when empty.
    PSayacNokta takeNext();
    // Replaces (and disposes of) a waiting further attempt.
    void setRetryNext(PSayacNokta item);

private:
    std::deque<PSayacNokta> m_queue;
    PSayacNokta m_retryNext;
};

// The job a channel is working on: a copy of the job's fields and the state of
// its current attempt.
struct KanalCurrentJob
{
    TSayacNokta job;                   // the fields as taken (counters included)
    std::int32_t retryLeft = 0;
    std::int32_t retryAttempt = 1;     // at least 1
    std::uint64_t operationStartedAtTick = 0;
    bool okumaOK = false;
    QString sonuc;                     // result words of the attempt
    bool bccHata = false;
    bool operationTimedOut = false;

    // The job is finished with (or dropped): its run no longer waits for it.
    void letGo() { job.RunHold.reset(); }
};

// Copies a job into the current-job state (a meter operand made at the start
// is made now): the total time keeps the job's
// start tick only for a later attempt that carries one, else starts at nowTick.
KanalCurrentJob takeCurrentJob(const TSayacNokta &job, std::uint64_t nowTick);

// Milliseconds until the total time of a job is up; at least 1.
std::int64_t operationTimerInterval(std::uint64_t startedAtTick, std::int32_t timeoutMs,
                                    std::uint64_t nowTick);

// The result text reports a failed or missing block check.
bool sonucHasBccFault(const QString &sonuc);

// Is the raw text a structurally complete reply: the last ETX exists, the body
// before it (from the last STX before it) is not blank, holds no "(ERROR)",
// holds "(" and ")", and for the table groups also "!".
bool IsReadoutComplete(const QString &raw, const QString &grup);

// What the completion of one attempt decides.
struct AttemptOutcome
{
    bool okumaOK = false;
    QString sonuc;
    bool retryWanted = false;
    bool acceptedUnverified = false;   // a block check fault accepted on the third attempt
    bool storageLimited = false;       // block check fault: raw text only
    bool reportReadDone = true;        // false for "KOMUTSET"
    TSayacKontekst context;
    PSayacNokta retryJob;              // set when a retry is wanted
};

// Applies the completion rules to a finished attempt: retry wanted, acceptance
// of a structurally complete reply on the third attempt, the context with its
// storage limits, and the further attempt's record. connectionType, comPort and
// baud go into the context and the further attempt.
AttemptOutcome evaluateAttempt(const KanalCurrentJob &current, bool replyComplete,
                               const QString &connectionType, std::int32_t comPort,
                               std::int32_t baud);

// Log line of a queued further attempt: group/command, attempt n of m.
QString retryQueuedLogText(const QString &grup, const QString &komut, std::int32_t nextAttempt,
                           std::int32_t maxAttempt);

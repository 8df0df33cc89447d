/*
 * Holds a channel's waiting jobs and judges each attempt at one. add() sets the retry counters,
 * takeNext() hands a job out, takeCurrentJob() makes the working copy of it, and evaluateAttempt()
 * turns the finished attempt into a result, a storage context and, if wanted, a job for the next
 * attempt. That job goes back through setRetryNext() and is taken before the queue. RetryLeft
 * falls as RetryAttempt rises, so their sum stays the same through a job's attempts.
 */
#include "comm/kanal_job.h"

#include "comm/iec_frames.h"
#include "comm/kanal_channel.h"
#include "comm/result_words.h"

#include <algorithm>

namespace {
const QString kKomutSet = QStringLiteral("KOMUTSET");

QString removeAllIgnoringCase(QString text, const QString &word)
{
    return text.remove(word, Qt::CaseInsensitive);
}
} // namespace

// A "KOMUTSET" item gets a single attempt whatever it came with, so a write is not repeated. Other
// items get 1 attempt plus 2 retries, but only while RetryAttempt is unset; one already counting
// keeps its numbers.
void applyRetryDefaults(TSayacNokta &item)
{
    if (item.Grup == kKomutSet) {
        item.RetryLeft = 0;
        item.RetryAttempt = 1;
    } else if (item.RetryAttempt <= 0) {
        item.RetryLeft = 2;
        item.RetryAttempt = 1;
    }
    // A first attempt must not bring an old start time; with 0, takeCurrentJob() counts from the
    // moment the work begins.
    if (item.RetryAttempt <= 1)
        item.OperationStartedAtTick = 0;
}

void KanalJobQueue::add(PSayacNokta item)
{
    if (!item)
        return;
    applyRetryDefaults(*item);
    m_queue.push_back(std::move(item));
}

void KanalJobQueue::clear()
{
    m_queue.clear();
    m_retryNext.reset();
}

std::int32_t KanalJobQueue::count() const
{
    return queuedCount() + (m_retryNext ? 1 : 0);
}

std::int32_t KanalJobQueue::queuedCount() const
{
    return static_cast<std::int32_t>(m_queue.size());
}

PSayacNokta KanalJobQueue::takeNext()
{
    // The waiting retry goes ahead of the queue. Moving it out empties the slot, so it is handed
    // out once.
    if (m_retryNext)
        return std::move(m_retryNext);
    if (m_queue.empty())
        return nullptr;
    PSayacNokta item = std::move(m_queue.front());
    m_queue.pop_front();
    return item;
}

void KanalJobQueue::setRetryNext(PSayacNokta item)
{
    m_retryNext = std::move(item);
}

// Works on a copy. SayKomut is computed now if the job has a function for it, so it fits the start
// of the attempt and not the time of queueing; a retry copies the function too and computes it
// again.
KanalCurrentJob takeCurrentJob(const TSayacNokta &job, std::uint64_t nowTick)
{
    KanalCurrentJob current;
    current.job = job;
    if (job.SayKomutAtStart)
        current.job.SayKomut = job.SayKomutAtStart();
    current.retryLeft = job.RetryLeft;
    current.retryAttempt = std::max(1, job.RetryAttempt);
    // A start tick of 0 means none was set. Only a later attempt that carries one keeps it;
    // otherwise the time runs from nowTick.
    current.operationStartedAtTick =
        (current.retryAttempt > 1 && job.OperationStartedAtTick != 0) ? job.OperationStartedAtTick
                                                                       : nowTick;
    return current;
}

std::int64_t operationTimerInterval(std::uint64_t startedAtTick, std::int32_t timeoutMs,
                                    std::uint64_t nowTick)
{
    // Start 1000, timeout 180000 and now 61000 leave 120000 ms. Once the time is up the result is
    // 1, never 0 or negative; comparing before subtracting keeps the unsigned difference from
    // wrapping.
    const std::uint64_t due = startedAtTick + static_cast<std::uint64_t>(std::max(0, timeoutMs));
    if (due > nowTick)
        return static_cast<std::int64_t>(due - nowTick);
    return 1;
}

bool sonucHasBccFault(const QString &sonuc)
{
    const QString upper = sonuc.toUpper();
    // The second key has no closing bracket, so longer words with the same beginning match too.
    return upper.contains(u"[BCC_ERR]") || upper.contains(u"[BCC_MISSING");
}

// Judges the last block in the text, because earlier ones, such as the password prompt, also end
// with ETX. With STX at 10 and ETX at 50 the body is the 39 characters between; without an STX it
// is everything before the ETX. It needs both brackets and no "(ERROR)", and for a table group
// also the closing "!".
bool IsReadoutComplete(const QString &raw, const QString &grup)
{
    const qsizetype etx = raw.lastIndexOf(QChar(0x03));
    if (etx < 0)
        return false;
    const qsizetype stx = raw.lastIndexOf(QChar(0x02), etx);
    // Read in place: the reply may be a large table.
    const QStringView body = stx >= 0 ? QStringView(raw).mid(stx + 1, etx - stx - 1) : QStringView(raw).left(etx);
    if (body.trimmed().isEmpty() || body.contains(u"(ERROR)", Qt::CaseInsensitive))
        return false;
    if (!body.contains(u'(') || !body.contains(u')'))
        return false;
    if (Iec::isTableGroup(grup))
        return body.contains(u'!');
    return true;
}

// Decides on the retry first, since both the acceptance of unchecked data and the context depend
// on it.
AttemptOutcome evaluateAttempt(const KanalCurrentJob &current, bool replyComplete,
                               const QString &connectionType, std::int32_t comPort,
                               std::int32_t baud)
{
    const TSayacNokta &job = current.job;
    AttemptOutcome out;
    out.okumaOK = current.okumaOK;
    out.sonuc = current.sonuc;
    bool bccHata = current.bccHata;
    const QString upper = out.sonuc.toUpper();
    // An invalid identification or an operand that cannot be sent is never retried.
    const bool invalidIdent = upper.contains(ResultWords::kGecersizIdentKey)
                              || upper.contains(ResultWords::kGecersizOperand.trimmed().toUpper());

    out.retryWanted = !invalidIdent && !out.okumaOK && current.retryLeft > 0 && job.Grup != kKomutSet;

    // On the third attempt or later, with no retry to come, a complete reply is accepted although
    // its block check failed. The fault words give way to the one for unverified data, and
    // clearing bccHata also spares it the storage limits below.
    if (bccHata && !out.retryWanted && current.retryAttempt >= 3 && replyComplete) {
        out.okumaOK = true;
        bccHata = false;
        QString s = removeAllIgnoringCase(out.sonuc, ResultWords::kBccMissingDisconnected.trimmed());
        s = removeAllIgnoringCase(s, ResultWords::kBccMissing.trimmed());
        s = removeAllIgnoringCase(s, ResultWords::kBccErr.trimmed());
        out.sonuc = (s + ResultWords::kBccUnverifiedAccepted).trimmed();
        out.acceptedUnverified = true;
    }

    TSayacKontekst &ctx = out.context;
    ctx.SayId = job.SayId;
    ctx.SaySer = job.SaySer;
    ctx.SayDes = job.SayDes;
    ctx.Carpan = job.Carpan;
    ctx.Grup = job.Grup;
    ctx.Komut = job.Komut;
    ctx.TrhKomut = job.TrhKomut;
    ctx.ExcelKaydet = job.ExcelKaydet;
    ctx.ExcelGoster = job.ExcelGoster;
    ctx.HamVeriKaydet = job.HamVeriKaydet;
    ctx.VTKaydet = job.VTKaydet;
    ctx.EkrandaGoster = job.EkrandaGoster;
    ctx.BccError = bccHata;
    ctx.MeterProducer = job.MeterProducer;
    ctx.MeterModel = job.MeterModel;
    ctx.ProtoKol = job.ProtoKol;
    ctx.SenaryoId = job.SenaryoId;
    ctx.ConnectionType = connectionType;
    ctx.ComPort = comPort;
    ctx.Baud = baud;
    ctx.IpNo = job.Ipno;
    ctx.IpPort = job.Ipport;
    ctx.RetryAttempt = current.retryAttempt;
    // Attempt 2 with 1 left gives 3, the same total as attempt 1 with 2 left.
    ctx.RetryMax = current.retryAttempt + current.retryLeft;

    // Data with an open block check fault is kept as raw text only, out of the database and Excel.
    if (bccHata) {
        out.storageLimited = true;
        ctx.HamVeriKaydet = true;
        ctx.ExcelKaydet = false;
        ctx.ExcelGoster = false;
        ctx.VTKaydet = false;
    }
    ctx.RetryPending = out.retryWanted;
    // No further attempt will come, so the total shrinks to the attempt just made.
    if (invalidIdent)
        ctx.RetryMax = ctx.RetryAttempt;
    out.reportReadDone = job.Grup != kKomutSet;

    if (out.retryWanted) {
        // The next attempt is tied to the connection this one used. The counters go from 2 left at
        // attempt 1 to 1 at attempt 2 and 0 at attempt 3, and the cleared start tick gives each
        // its full time.
        out.retryJob = std::make_unique<TSayacNokta>(job);
        out.retryJob->Cikis = connectionType;
        out.retryJob->ComPort = comPort;
        out.retryJob->Baud = baud;
        out.retryJob->RetryLeft = current.retryLeft - 1;
        out.retryJob->RetryAttempt = current.retryAttempt + 1;
        out.retryJob->OperationStartedAtTick = 0;
    }
    return out;
}

QString retryQueuedLogText(const QString &grup, const QString &komut, std::int32_t nextAttempt,
                           std::int32_t maxAttempt)
{
    return QStringLiteral("%1/%2 başarısız; deneme %3/%4, tekrar kuyruğa alındı.")
        .arg(grup, komut)
        .arg(nextAttempt)
        .arg(maxAttempt);
}

std::int32_t normalizedOperationTimeoutMs(std::int32_t value)
{
    return value < 1000 ? kDefaultOperationTimeoutMs : value;
}

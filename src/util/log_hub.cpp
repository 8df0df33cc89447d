/*
 * Carries log lines from the calling thread to the memos of one hub. The free functions go through
 * onHub, which looks up the registered hub under g_hubMutex and runs the work on the hub's thread;
 * the mutex guards only that pointer, so the queue and the memo lines belong to the hub's thread.
 * Lines wait in m_pending until the timer's tick, which masks them, splits them by memo, trims
 * each memo and tells the sink. Until makeProcessHub is called, the free functions reach no hub.
 */
#include "util/log_hub.h"

#include "platform/registry_settings.h"
#include "util/lang_res.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <exception>

Q_LOGGING_CATEGORY(lcStationLog, "vemra.log")

namespace {

QMutex g_hubMutex;
LogHub *g_hub = nullptr;

int memoIndex(LogMemo memo)
{
    return static_cast<int>(memo);
}

QStringList splitMemoLines(const QString &text)
{
    // The two-character breaks stand first, so "a\r\nb" gives two lines; with the single
    // characters first it would give an empty line in between.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n\r|\r|\n"));
    return text.split(lineBreak);
}

// Runs `work` on the hub's thread: at once when called there, else by a
// queued call that is dropped if the hub is gone by then. Without a hub the
// line goes to the debug output.
template<typename Work>
void onHub(const QString &fallbackLine, Work work)
{
    // Held until the call is queued: the destructor takes the same mutex, so the hub cannot go
    // away between reading the pointer and posting to it.
    QMutexLocker lock(&g_hubMutex);
    LogHub *hub = g_hub;
    if (!hub) {
        lock.unlock();
        // Hub lines are masked at the flush, which this path never reaches, so it masks here.
        qCInfo(lcStationLog).noquote() << maskLogSecrets(fallbackLine);
        return;
    }
    if (QThread::currentThread() == hub->thread()) {
        // Released before the work runs, because QMutex is not recursive and work that logged
        // through onHub again would deadlock.
        lock.unlock();
        work(hub);
        return;
    }
    QMetaObject::invokeMethod(hub, [hub, work]() { work(hub); }, Qt::QueuedConnection);
}

} // namespace

LogHub::LogHub(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setInterval(kFlushIntervalMs);
    m_flushTimer.setSingleShot(false);
    connect(&m_flushTimer, &QTimer::timeout, this, &LogHub::OtoLogFlushTimerTimer);
}

LogHub::~LogHub()
{
    QMutexLocker lock(&g_hubMutex);
    // A hub that has since been replaced by another must not unregister its successor.
    if (g_hub == this)
        g_hub = nullptr;
}

void LogHub::makeProcessHub()
{
    QMutexLocker lock(&g_hubMutex);
    g_hub = this;
}

LogHub *LogHub::processHub()
{
    QMutexLocker lock(&g_hubMutex);
    return g_hub;
}

void LogHub::AddOtoLog(const QString &msg)
{
    AddOtoLogLine(stampLogLineNow(msg), classifyOtoLogMessage(msg));
}

void LogHub::AddOtoLogLine(const QString &line, int level)
{
    if (!isOtoLogLineShown(level, LogLevel.load(), m_showDebugLogs))
        return;
    QueueMemoLine(LogMemo::OtoStatus, level == kLogError ? markWarning(line) : line);
}

void LogHub::QueueMemoLine(LogMemo memo, const QString &line)
{
    m_pending.push_back({memo, line});
    // One line comes in at a time, so one removal is enough to hold the limit: the 4001st line
    // pushes out the oldest, whichever memo that one was meant for.
    if (static_cast<qsizetype>(m_pending.size()) > kMaxPendingLines)
        m_pending.pop_front();
    // A running timer is not restarted; otherwise a steady stream of lines would keep putting the
    // flush off.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void LogHub::postActionLog(const QString &tag, const QString &msg)
{
    QueueMemoLine(MemoForLogTag(tag), postActionLogLine(tag, msg, QDateTime::currentDateTime()));
}

void LogHub::OtoLogFlushTimerTimer()
{
    // The next queued line starts the timer again, so an idle hub does not tick.
    m_flushTimer.stop();
    if (m_pending.empty())
        return;
    std::array<QStringList, kLogMemoCount> batches;
    std::vector<LogMemo> order;
    for (const PendingLine &pending : m_pending) {
        QStringList &batch = batches[memoIndex(pending.memo)];
        // Splitting gives at least one line even for an empty text, so a batch is empty only
        // before its memo's first line and each memo enters the order once.
        if (batch.isEmpty())
            order.push_back(pending.memo);
        // Masked here rather than when queued, so that a burst costs one
        // append per line and lines dropped from the queue cost nothing.
        batch += splitMemoLines(maskLogSecrets(pending.line));
    }
    // Emptied before the sink is called, so a line that gets queued during the writing waits for
    // the next batch instead of being cleared with this one.
    m_pending.clear();

    for (LogMemo memo : order) {
        QStringList &lines = m_lines[memoIndex(memo)];
        const QStringList &batch = batches[memoIndex(memo)];
        const int keep = logMemoKeepLines(memo);
        // Caught per memo, so a failure in one does not keep the others from being written. The
        // memo's own lines are changed before the sink is told.
        try {
            // A batch this large pushes out all older lines: with 1000 to keep and 1200 in the
            // batch, the first 200 are skipped and the rest replace the memo.
            if (batch.size() >= keep) {
                lines = batch.mid(batch.size() - keep);
                if (m_sink)
                    m_sink->resetMemo(memo, lines);
                continue;
            }
            lines += batch;
            // With 900 lines held, 150 added and 1000 to keep, 50 go from the top; the sink gets
            // the same number, so that its view matches.
            const int dropped = static_cast<int>(std::max<qsizetype>(0, lines.size() - keep));
            lines.remove(0, dropped);
            if (m_sink)
                m_sink->appendToMemo(memo, batch, dropped);
        } catch (const std::exception &error) {
            qCWarning(lcStationLog) << "Log panel" << memoIndex(memo) << "could not be written:" << error.what();
        }
    }
}

void LogHub::resetMemo(LogMemo memo, const QStringList &lines)
{
    // Lines still waiting in the queue are not touched and are appended at the next flush.
    QStringList &memoLines = m_lines[memoIndex(memo)];
    memoLines.clear();
    for (const QString &line : lines)
        memoLines += splitMemoLines(maskLogSecrets(line));
    if (m_sink)
        m_sink->resetMemo(memo, memoLines);
}

void LogHub::clearOtoLog()
{
    // Without this the next flush would write the waiting lines into the memo just cleared.
    std::erase_if(m_pending, [](const PendingLine &pending) { return pending.memo == LogMemo::OtoStatus; });
    clearMemo(LogMemo::OtoStatus);
}

void LogHub::OtoLogLevelClick(int level, const QString &caption)
{
    // Set before it is stored, so the choice holds for this run even when writing the setting
    // fails. The failure message contains "HATA" and so passes the filter at level 0.
    LogLevel.store(level);
    try {
        writeLogLevel(level);
    } catch (const std::exception &error) {
        AddOtoLog(QStringLiteral("HATA [LogLevel]: log seviyesi kaydedilemedi: ") + QString::fromUtf8(error.what()));
    }
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    AddOtoLog(QStringLiteral("Log seviyesi: ") + plain);
}

const QStringList &LogHub::memoLines(LogMemo memo) const
{
    return m_lines[memoIndex(memo)];
}

QString logLevelCaption(int level)
{
    switch (level) {
    case 0:
        return langPick(QString::fromUtf8("Log: Sadece hatalar"), QStringLiteral("Log: Errors only"),
                        QStringLiteral("Log: Nur Fehler"));
    case 1:
        return QStringLiteral("Log: Normal");
    default:
        return langPick(QString::fromUtf8("Log: Detaylı (TCP izleme + ham veri)"),
                        QStringLiteral("Log: Detailed (TCP trace + raw data)"),
                        QStringLiteral("Log: Detailliert (TCP-Verfolgung + Rohdaten)"));
    }
}

QString clearLogCaption()
{
    return langPick(QStringLiteral("Logu Temizle"), QStringLiteral("Clear Log"), QString::fromUtf8("Log löschen"));
}

void AddOtoLog(const QString &msg)
{
    // Stamped here, so that a line handed over from a worker keeps its time.
    const QString line = stampLogLineNow(msg);
    const int level = classifyOtoLogMessage(msg);
    onHub(line, [line, level](LogHub *hub) { hub->AddOtoLogLine(line, level); });
}

void AddOtoLogLine(const QString &line, int level)
{
    onHub(line, [line, level](LogHub *hub) { hub->AddOtoLogLine(line, level); });
}

void QueueMemoLine(LogMemo memo, const QString &line)
{
    onHub(line, [memo, line](LogHub *hub) { hub->QueueMemoLine(memo, line); });
}

void PostActionLogToUi(const QString &tag, const QString &msg)
{
    const QString line = postActionLogLine(tag, msg, QDateTime::currentDateTime());
    const LogMemo memo = MemoForLogTag(tag);
    onHub(line, [memo, line](LogHub *hub) { hub->QueueMemoLine(memo, line); });
}

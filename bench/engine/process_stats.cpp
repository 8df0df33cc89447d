/*
 * Samples the process and the calling thread from Linux's /proc. Both now() functions read afresh
 * on each call and keep no state, so callers compare two samples themselves; a file that cannot be
 * opened leaves its figures at 0.
 */
#include "process_stats.h"

#include <QDir>
#include <QFile>

#include <malloc.h>

namespace {

qint64 statusKb(const QByteArray &status, const QByteArray &field)
{
    const qsizetype at = status.indexOf(field + ':');
    if (at < 0)
        return 0;
    const qsizetype end = status.indexOf('\n', at);
    // For "VmRSS:   5120 kB" the text after the colon trims to "5120 kB", and cutting three
    // characters leaves "5120".
    QByteArray value = status.mid(at + field.size() + 1, end - at - field.size() - 1).trimmed();
    value.chop(3);   // " kB"
    return value.trimmed().toLongLong();
}

} // namespace

ProcessStats ProcessStats::now()
{
    // Freed memory goes back to the system first, so that resident size
    // shows what is still held rather than the allocator's free lists.
    malloc_trim(0);
    ProcessStats stats;
    // QDir::System is needed because descriptors of sockets and pipes are links without an
    // ordinary target, which the listing would otherwise skip.
    stats.openDescriptors = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
    stats.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs).size());
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = status.readAll();
        stats.peakResidentKb = statusKb(text, "VmHWM");
        stats.residentKb = statusKb(text, "VmRSS");
    }
    return stats;
}

ThreadSchedStats ThreadSchedStats::now()
{
    ThreadSchedStats stats;
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return stats;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() >= 2) {
        stats.runNs = fields[0].toLongLong();
        stats.waitNs = fields[1].toLongLong();
    }
    return stats;
}

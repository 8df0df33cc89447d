/*
 * Runs possibly slow status queries on a worker thread and returns each answer to the owner as a
 * signal. ask posts the query to a worker object living on that thread; the result is posted back
 * to the reader, which clears m_asking and emits. That flag is touched only on the owner's side
 * and so needs no lock.
 */
#include "comm/line_status_reader.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

LineStatus readLineStatus(int fd)
{
    LineStatus status;
    int bits = 0;
    // The two requests are independent: one that fails leaves its field empty and the other still
    // counts.
    if (ioctl(fd, TIOCMGET, &bits) == 0)
        status.modemBits = bits;
    serial_icounter_struct counts {};
    if (ioctl(fd, TIOCGICOUNT, &counts) == 0) {
        LineCounters counters;
        counters.ring = quint32(counts.rng);
        counters.frame = quint32(counts.frame);
        counters.overrun = quint32(counts.overrun);
        counters.parity = quint32(counts.parity);
        counters.bufferOverrun = quint32(counts.buf_overrun);
        counters.brk = quint32(counts.brk);
        status.counters = counters;
    }
    return status;
}

LineStatusReader::LineStatusReader(QObject *parent)
    : QObject(parent)
    , m_worker(new QObject)
    , m_query(readLineStatus)
{
    m_thread.setObjectName(QStringLiteral("line status"));
    // The worker has no parent because Qt does not move an object that has one; the destructor
    // therefore deletes it.
    m_worker->moveToThread(&m_thread);
}

LineStatusReader::~LineStatusReader()
{
    // The thread ends after a question still out, which closes its
    // descriptor (within the adapter's time-out).
    if (m_thread.isRunning()) {
        // Posted so that it queues behind a pending question; a direct quit() could end the loop
        // before that question ran and closed its descriptor.
        QMetaObject::invokeMethod(m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
        m_thread.wait();
    }
    delete m_worker;
}

void LineStatusReader::setQuery(LineStatusQuery query)
{
    // An empty function restores readLineStatus, so the worker always has something to call.
    m_query = query ? std::move(query) : LineStatusQuery(readLineStatus);
}

bool LineStatusReader::ask(int fd, quint64 ticket)
{
    // Ownership of fd passes to this call even when it refuses, so the caller must not close it.
    if (m_asking) {
        ::close(fd);
        return false;
    }
    m_asking = true;
    if (!m_thread.isRunning())
        m_thread.start();
    // The query is copied into the task, so a later setQuery affects only the next question.
    QMetaObject::invokeMethod(
        m_worker,
        [this, fd, ticket, query = m_query] {
            LineStatus status;
            try {
                status = query(fd);
            } catch (...) {
                // A question that failed tells nothing.
            }
            ::close(fd);
            QMetaObject::invokeMethod(
                this,
                [this, ticket, status] {
                    // Cleared before the signal, so a slot may ask again at once.
                    m_asking = false;
                    Q_EMIT lineStatusRead(ticket, status);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

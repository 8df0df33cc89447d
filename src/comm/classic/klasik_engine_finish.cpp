// The end of a classic job: storage of the readout, the block-check retry at
// the head of the queue, the next entry or the end of the run; and the small
// helpers of the engine.
#include "comm/classic/klasik_engine.h"

#include "comm/classic/klasik_readout.h"
#include "comm/serial_port_locks.h"
#include "comm/tick_clock.h"
#include "util/parity.h"

#include <QLocale>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

// Counts the first reading plus two repeats. It appears only in the log lines; the limit itself is
// the comparison of m_bccRetry with 2 in FinishKlasikJob, so the two must change together.
constexpr int kMaxAttempts = 3;

// The retry pause is given in milliseconds; tests run it at the tick scale.
int scaledMs(int ms)
{
    // The floor keeps a small scale from giving a zero pause: 1000 ms at a scale of 0.0005
    // truncates to 0 and becomes 1.
    return qMax(1, int(ms * TickClock::scale()));
}

QString className(const std::exception &e)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence free as the deleter; when it fails, the
    // mangled name is used instead.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

} // namespace

void KlasikEngine::FinishKlasikJob()
{
    setLights(false);
    remove(m_trg.timeOut);
    m_flagTot = false;
    // Must come before the after() call below: that pause takes the generation current when it is
    // armed, so a later endJob() would cancel the step to the next entry.
    endJob();
    m_jobOpen = false; // the job ends here with its own lines: stored, retried or failed
    const bool bccFailed = !m_okumaOk && m_okumaSonuc.contains(u"[BCC_ERR]");
    // m_bccRetry is 0 on the first reading, so two failures raise it to 2 and the third arrives
    // here. A structurally complete reply is then stored despite its block check; an incomplete
    // one is neither stored nor retried.
    if (bccFailed && m_bccRetry >= 2 && KlasikReadout::IsReadoutComplete(m_received.sevenBit(), isTable())) {
        m_okumaOk = true;
        m_okumaSonuc.clear();
        Q_EMIT commLog(QStringLiteral("[BCC_UNVERIFIED_ACCEPTED] %1/%2: %3. denemede BCC doğrulanamadı, yanıt yapısal olarak tam olduğu için kaydediliyor.")
                           .arg(m_job.Grup, m_job.Komut)
                           .arg(kMaxAttempts));
    }
    if (m_okumaOk) {
        storeReadout();
    } else if (bccFailed && m_bccRetry < 2) {
        ++m_bccRetry;
        auto entry = std::make_unique<TKlasikSayacNokta>(m_job);
        entry->RetryLeft = 0;
        // The copy goes to the front so that it is read again before the other entries.
        m_queue.push_front(std::move(entry));
        // Makes NextKlasikJob keep m_bccRetry; without it the count would restart at 0 and a
        // failing entry would be retried without end.
        m_retryPending = true;
        Q_EMIT commLog(QStringLiteral("BCC hatası: %1/%2 tekrar okunuyor (deneme %3/%4).")
                           .arg(m_job.Grup, m_job.Komut)
                           .arg(m_bccRetry + 1)
                           .arg(kMaxAttempts));
        m_okumaSonuc.clear();
        removeAll();
        closePort();
        // This timer is not tied to m_generation, so AbortKlasikSession has to stop it itself.
        m_retryTimer.start(scaledMs(onSocket() ? 3000 : 1000));
        return;
    }

    if (!onSocket() && !m_okumaSonuc.trimmed().isEmpty()) {
        Q_EMIT otoLog(m_dil == 1 || m_dil == 2
                          ? QStringLiteral("ERROR [read]: ") + m_okumaSonuc + QStringLiteral(" — readout not possible.")
                          : QStringLiteral("HATA [okuma]: ") + m_okumaSonuc + QStringLiteral(" — okunamamıştır."));
        m_okumaSonuc.clear();
    }
    if (m_queue.empty()) {
        removeAll();
        closePort();
        endRun();
        return;
    }
    // Taken now because NextKlasikJob replaces m_job before the second pause is chosen.
    const bool slowLine = isOpticJob();
    after(slowLine ? 5 : 10, [this, slowLine] {
        NextKlasikJob();
        // No error text is needed: a failed set-up has already logged its reason and aborted the
        // session.
        if (!SetupKlasikPort(nullptr))
            return;
        after(slowLine ? 40 : 60, [this] { KlasikSignOn(); });
    });
}

void KlasikEngine::endJob()
{
    // While this is false the trigger handlers return at once and pcpClose treats a close as one
    // between jobs.
    m_jobActive = false;
    ++m_generation;
}

void KlasikEngine::storeReadout()
{
    Readout readout{m_job, m_received.text(), KlasikReadout::rTypeOf(m_job.Grup, m_job.Komut)};
    // The handler may throw, and an exception must not escape into Qt's event loop. A failed
    // storage is logged and the run goes on; the entry is not queued again.
    try {
        if (m_onReadout)
            m_onReadout(readout);
    } catch (const std::exception &e) {
        m_okumaOk = false;
        Q_EMIT otoLog(QStringLiteral("HATA [okuma/kayit]: ") + className(e) + QStringLiteral(": ")
                      + QString::fromLocal8Bit(e.what()) + QStringLiteral(" — sonraki seçili komuta geçiliyor."));
    } catch (...) {
        m_okumaOk = false;
        Q_EMIT otoLog(QStringLiteral("HATA [okuma/kayit]: unknown: — sonraki seçili komuta geçiliyor."));
    }
}

void KlasikEngine::MainRetryTimerTimer()
{
    m_retryTimer.stop();
    // The queue is open to the owner through queue(), and NextKlasikJob takes its front unchecked.
    if (m_queue.empty()) {
        m_retryPending = false;
        endRun();
        return;
    }
    NextKlasikJob();
    QString error;
    if (!SetupKlasikPort(&error)) {
        Q_EMIT otoLog(QStringLiteral("HATA [BCC tekrar okuma]: ") + error);
        return; // the set-up has aborted the session
    }
    KlasikSignOn();
}

// Helpers.

TriggerPort &KlasikEngine::port()
{
    // Follows m_job, so once NextKlasikJob has run this may be the other port.
    return onSocket() ? static_cast<TriggerPort &>(m_cp2) : static_cast<TriggerPort &>(m_cp1);
}

bool KlasikEngine::onSocket() const
{
    return m_job.Cikis == u"TCPIP";
}

bool KlasikEngine::isOpticJob() const
{
    // Any output other than TCPIP, RS485 and RS232 counts as optic here, an empty one included.
    return !onSocket() && m_job.Cikis != u"RS485" && m_job.Cikis != u"RS232";
}

bool KlasikEngine::isTable() const
{
    return KlasikReadout::isTableGroup(m_job.Grup);
}

void KlasikEngine::log(const QString &line)
{
    Q_EMIT commLog(line + QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
}

void KlasikEngine::logPlain(const QString &line)
{
    Q_EMIT commLog(line);
}

QString KlasikEngine::text(KlasikText id) const
{
    return klasikText(id, m_dil);
}

QByteArray KlasikEngine::wire(const QByteArray &frame) const
{
    // Only the socket needs parity put into the bytes; the serial port does its own 7E1 framing.
    return onSocket() ? textToWireBytes(frame, m_bit) : frame;
}

QByteArray KlasikEngine::pattern(const QByteArray &bytes) const
{
    return onSocket() && m_bit == 8 ? textToWireBytes(bytes, 8) : bytes;
}

bool KlasikEngine::send(const QByteArray &frame)
{
    return port().write(wire(frame));
}

void KlasikEngine::after(int ticks, std::function<void()> next)
{
    // A pause armed at generation 4 does nothing if endJob() has made it 5 by the time it runs
    // out.
    const quint64 generation = m_generation;
    QTimer::singleShot(TickClock::ticksToMs(ticks), Qt::PreciseTimer, this, [this, generation, next = std::move(next)] {
        if (generation == m_generation)
            next();
    });
}

TriggerPort::Handle KlasikEngine::addData(const QByteArray &bytes)
{
    return port().addDataTrigger(bytes);
}

TriggerPort::Handle KlasikEngine::addTimer()
{
    return port().addTimerTrigger();
}

void KlasikEngine::remove(TriggerPort::Handle &handle)
{
    if (handle != 0)
        port().removeTrigger(handle);
    // Zeroing the caller's handle makes a second remove() harmless, and the trigger handlers
    // ignore handle 0.
    handle = 0;
}

void KlasikEngine::removeAll()
{
    // Both ports are cleared because the next job may use the other one; the stored handles are
    // reset with them.
    m_cp1.removeAllTriggers();
    m_cp2.removeAllTriggers();
    m_trg = Triggers{};
    m_tableEnded = false;
    m_errorArmed = false;
}

void KlasikEngine::closePort()
{
    // Tells pcpClose that the engine is closing the port itself, so a close signal arriving during
    // close() is not taken for a hang-up.
    m_closing = true;
    port().close();
    m_closing = false;
}

void KlasikEngine::appendKomutGrup()
{
    m_okumaSonuc += QStringLiteral(" ") + m_job.Komut + QStringLiteral(" ") + m_job.Grup + QStringLiteral(" ");
}

void KlasikEngine::setLights(bool on)
{
    Q_EMIT lightsChanged(on);
}

void KlasikEngine::releaseDevice()
{
    // Empty means no lock is held, so repeated calls from endRun, the destructor and a change of
    // device do nothing more.
    if (m_lockedDevice.isEmpty())
        return;
    SerialPortLocks::instance().unlock(m_lockedDevice, this);
    m_lockedDevice.clear();
}

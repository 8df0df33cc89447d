#include "readings/read_done_controller.h"

#include "comm/kanal_pool.h"
#include "platform/web_switch.h"
#include "readings/kanal_log_level.h"
#include "readings/kontak_answer.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_error.h"
#include "readings/readout_parser.h"
#include "util/log_hub.h"

#include <QPointer>

namespace {

const QString kBccParsed = QStringLiteral("[BCC Özel] BCC hatali ama parse başarili — veriler kaydedildi.");

QString bccParseFailure(const QString &message)
{
    return QStringLiteral("[BCC Özel] Parse hatası: ") + message + QStringLiteral(" — tekrar denenecek.");
}

QString unknownError()
{
    return QStringLiteral("bilinmeyen hata");
}

bool isPostedGroup(const QString &grup)
{
    return grup == u"OSF" || grup == u"TABLO" || grup == u"TABLO3" || grup == u"PROFIL" || grup == u"LOG";
}

} // namespace

ReadDoneController::ReadDoneController(ReadingsHost &host, Services services, QObject *parent)
    : QObject(parent), m_host(host), m_services(std::move(services))
{
    if (m_services.writers)
        connect(m_services.writers, &ReadingWriters::readingStored, this, &ReadDoneController::onReadingStored);
}

ReadDoneController::~ReadDoneController() = default;

void ReadDoneController::attachToPool()
{
    KanalPool *pool = m_services.pool;
    if (!pool)
        return;
    QPointer<ReadDoneController> self(this);
    pool->setHandlers(
        [self](IKanalChannel *sender, const QString &msg) {
            if (self)
                self->HandleKanalLog(sender, msg);
        },
        [self](IKanalChannel *sender, const TSayacKontekst &ctx, const QString &memo, bool ok, const QString &sonuc) {
            if (self)
                self->HandleKanalReadDone(sender, ctx, memo, ok, sonuc);
        },
        [self](IKanalChannel *sender) {
            if (self)
                self->HandleKanalSessionDone(sender);
        });
    connect(pool, &KanalPool::logLine, this, [this](const QString &text) { log(text); });
    connect(pool, &KanalPool::runFinished, this, &ReadDoneController::onRunFinished);
}

void ReadDoneController::HandleKanalLog(IKanalChannel *sender, const QString &msg)
{
    Q_UNUSED(sender);
    try {
        // The channel's line carries its own stamp and name already.
        const int level = ClassifyKanalLog(msg);
        if (m_services.logLine)
            m_services.logLine(msg, level);
        else
            AddOtoLogLine(msg, level);
    } catch (...) {
        // a log line is not worth ending the channel's completion for
    }
}

void ReadDoneController::HandleKanalReadDone(IKanalChannel *sender, const TSayacKontekst &ctx,
                                             const QString &memoText, bool okumaOK, const QString &sonuc)
{
    Q_UNUSED(sender);
    const bool listGroup = ctx.Grup == u"PROFIL" || ctx.Grup == u"LOG";
    const QString rawType = listGroup ? ctx.Komut : ctx.Grup;
    try {
        if (okumaOK) {
            // Whatever this reading hands to the writers belongs to it.
            ReadingWriters::ReadingScope reading(m_services.writers);
            if ((ctx.HamVeriKaydet || ctx.Grup == u"OSF") && m_services.writers)
                m_services.writers->pDBWriteMeterRawAsync(ctx, memoText, rawType);
            processReadout(ctx, memoText, reading.id());
        } else {
            storeFailedRaw(ctx, memoText, rawType);
        }
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [okuma tamamlama]: %1: %2").arg(errorKindName(error), errorText(error)));
    } catch (...) {
        log(QStringLiteral("HATA [okuma tamamlama]: ") + unknownError());
    }

    try {
        notifyReadError(ctx, sonuc);
    } catch (...) {
        log(QStringLiteral("HATA [okuma bildirimi]: ") + unknownError());
    }
}

void ReadDoneController::processStoredReadout(const TSayacKontekst &ctx, const QString &memoText)
{
    ReadingWriters::ReadingScope reading(m_services.writers);
    processReadout(ctx, memoText, reading.id());
}

void ReadDoneController::processReadout(const TSayacKontekst &ctx, const QString &memoText, quint64 readingId)
{
    if (ctx.Grup == u"OSF") {
        handleOsf(ctx, memoText);
    } else if (ctx.Grup == u"KOMUTOKU") {
        try {
            Q_EMIT kontakStateRead(ParseKontakReadout(memoText));
        } catch (const std::exception &error) {
            log(QStringLiteral("HATA [KOMUTOKU]: ") + errorText(error));
        }
    } else {
        handleParse(ctx, memoText);
    }
    // While a run goes on, the views follow at each session's end.
    if (!m_services.pool || !m_services.pool->otoAktif())
        refreshRawViews();
    askForPost(ctx, readingId);
}

// The readout of a last attempt whose block check failed is still kept raw
// when its job stores raw readouts; it is not parsed.
void ReadDoneController::storeFailedRaw(const TSayacKontekst &ctx, const QString &memoText, const QString &rawType)
{
    if (ctx.BccError && ctx.HamVeriKaydet && !ctx.RetryPending && !memoText.trimmed().isEmpty()
        && m_services.writers)
        m_services.writers->pDBWriteMeterRawAsync(ctx, memoText, rawType);
}

// The readout is stored and made into its sheets on the writer thread; what
// becomes of it is told here when it comes back.
void ReadDoneController::handleOsf(const TSayacKontekst &ctx, const QString &memoText)
{
    if (!m_services.writers)
        return;
    QPointer<ReadDoneController> self(this);
    m_services.writers->storeOsfReadout(ctx, memoText, now(), m_services.now,
                                        [self, ctx](const ReadingWriters::OsfOutcome &outcome) {
        if (!self)
            return;
        for (const QString &line : outcome.storeLog)
            self->log(line);
        if (!outcome.failedStage.isEmpty()) {
            if (ctx.BccError)
                self->log(bccParseFailure(outcome.failure));
            else
                self->log(QStringLiteral("HATA [OSF/%1]: %2: %3")
                              .arg(outcome.failedStage, outcome.failureKind, outcome.failure));
            return;
        }
        if (!outcome.stored) {
            if (ctx.BccError)
                self->log(QStringLiteral("[BCC Özel] Parse da başarısız — tekrar denenecek."));
            else
                self->osfStoredNothing(ctx, outcome.notStoredKind, outcome.notStored);
            return;
        }
        if (ctx.BccError)
            self->log(kBccParsed);
        for (const QString &path : outcome.toOpen)
            self->m_host.acKlzExecute(path);
        // The summary row was stored on the writer thread; the meter's views
        // follow the reading-stored event raised next.
    });
}

// A finished OSF reading that stored no row is a failed reading: the log
// and the meter's notifications say why.
void ReadDoneController::osfStoredNothing(const TSayacKontekst &ctx, const QString &kind, const QString &reason)
{
    log(QStringLiteral("HATA [OSF/parse]: %1: %2").arg(kind, reason));
    if (m_services.writers) {
        const QDateTime at = now();
        m_services.writers->AddReadNotificationAsync({notification::kReadError, notification::kWarn,
                                                      readErrorSource(ctx), readErrorFinalMessage(ctx, reason),
                                                      ctx.SayId, at, at});
    }
}

void ReadDoneController::handleParse(const TSayacKontekst &ctx, const QString &memoText)
{
    try {
        // A readout kept after a failed block check is reported saved once
        // it is known to have parsed (a profile's lines are known only off
        // the window thread); a failure is logged alone.
        QPointer<ReadDoneController> self(this);
        ReadoutParser::Parsed parsed;
        if (ctx.BccError)
            parsed = [self] {
                if (self)
                    self->log(kBccParsed);
            };
        if (m_services.parser)
            m_services.parser->ParseReadout(memoText, ctx, parsed);
    } catch (const std::exception &error) {
        if (ctx.BccError)
            log(bccParseFailure(errorText(error)));
        else
            log(QStringLiteral("HATA [Veri parse %1/%2]: %3: %4")
                    .arg(ctx.Grup, ctx.Komut, errorKindName(error), errorText(error)));
    }
}

// The recent readings are posted once the rows of this reading are in the
// database: when its reading-stored event comes, or, for a reading that
// stored nothing (or failed to), once its writes have ended.
void ReadDoneController::askForPost(const TSayacKontekst &ctx, quint64 readingId)
{
    if (!isPostedGroup(ctx.Grup) || !m_services.poster)
        return;
    try {
        const bool web = m_services.webEnabled ? m_services.webEnabled() : IsWebEnabled();
        if (!web)
            return;
        if (m_services.runHooks && (m_services.runHooks->OtoGrupAktifMi() || m_services.runHooks->SenaryoAktifMi()))
            return;
    } catch (...) {
        return; // a refusal here changes nothing
    }
    if (!m_services.writers) {
        post();
        return;
    }
    m_postWhenStored.insert(readingId);
    QPointer<ReadDoneController> self(this);
    m_services.writers->afterQueuedWrites([self, readingId] {
        if (self && self->m_postWhenStored.remove(readingId))
            self->post();
    });
}

void ReadDoneController::onReadingStored(const ReadingStored &stored)
{
    if (stored.readingId != 0 && m_postWhenStored.remove(stored.readingId))
        post();
}

void ReadDoneController::post()
{
    try {
        m_services.poster->PostRecentReadingsAsync();
    } catch (...) {
        // the poster keeps its failures
    }
}

void ReadDoneController::notifyReadError(const TSayacKontekst &ctx, const QString &sonuc)
{
    const QString trimmed = sonuc.trimmed();
    if (trimmed.isEmpty() || ctx.RetryPending)
        return;
    const QString upper = trimmed.toUpper();
    if (upper.contains(u"[BCC_UNVERIFIED_ACCEPTED]") || upper.contains(u"[EOT_END]"))
        return;
    if (m_services.writers) {
        // Stored on the writer thread, after this reading's other writes.
        const QDateTime at = now();
        m_services.writers->AddReadNotificationAsync({notification::kReadError, notification::kWarn,
                                                      readErrorSource(ctx), readErrorMessage(ctx, sonuc), ctx.SayId,
                                                      at, at});
    }
    log(QStringLiteral("HATA [okuma]: ") + sonuc + QStringLiteral(" okunmamıştır."));
}

void ReadDoneController::refreshRawViews()
{
    try {
        m_host.reopenMeterRawView();
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [Oturum kapanisi Q1]: ") + errorText(error));
    } catch (...) {
        log(QStringLiteral("HATA [Oturum kapanisi Q1]: ") + unknownError());
    }
    try {
        Q_EMIT fileTreeRefreshRequested();
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [Oturum kapanisi UI]: ") + errorText(error));
    } catch (...) {
        log(QStringLiteral("HATA [Oturum kapanisi UI]: ") + unknownError());
    }
}

void ReadDoneController::HandleKanalSessionDone(IKanalChannel *sender)
{
    refreshRawViews();
    if (!sender)
        return;
    try {
        sender->ISetVisible(false);
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [Frame gizleme]: ") + errorText(error));
    } catch (...) {
        log(QStringLiteral("HATA [Frame gizleme]: ") + unknownError());
    }
    // The pool counts the session off next, starts waiting bundles and, when
    // the run is over, reports it once through runFinished.
}

void ReadDoneController::onRunFinished()
{
    // The post-actions of the scenarios read what the run stored: they wait
    // for the writes of the run.
    QPointer<ReadDoneController> self(this);
    const auto runPostActions = [self] {
        if (!self)
            return;
        try {
            if (self->m_services.runHooks)
                self->m_services.runHooks->RunPendingSenaryoPostActions();
        } catch (const std::exception &error) {
            self->log(QStringLiteral("HATA [Senaryo post-aksiyon]: ") + errorText(error));
        } catch (...) {
            self->log(QStringLiteral("HATA [Senaryo post-aksiyon]: ") + unknownError());
        }
    };
    if (m_services.writers)
        m_services.writers->afterQueuedWrites(runPostActions);
    else
        runPostActions();
    if (m_services.pool)
        m_services.pool->clearChannelLogs();
    TrimWorkingSet();
    log(QStringLiteral("Tüm oto okuma oturumları tamamlandı."));
    try {
        if (m_services.runHooks)
            m_services.runHooks->RefreshOtoGrupList();
    } catch (...) {
        log(QStringLiteral("HATA [Grup listesi]: ") + unknownError());
    }
    Q_EMIT runEnded();
}

void ReadDoneController::log(const QString &text) const
{
    m_host.AddOtoLog(text);
}

QDateTime ReadDoneController::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

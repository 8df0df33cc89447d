#include "readings/read_done_controller.h"

#include "comm/kanal_pool.h"
#include "db/dm_connection.h"
#include "db/tf_dm.h"
#include "platform/web_switch.h"
#include "readings/kanal_log_level.h"
#include "readings/kontak_answer.h"
#include "readings/osf_export.h"
#include "readings/osf_readout.h"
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
            if ((ctx.HamVeriKaydet || ctx.Grup == u"OSF") && m_services.writers)
                m_services.writers->pDBWriteMeterRawAsync(ctx, memoText, rawType);
            processStoredReadout(ctx, memoText);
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
    postRecentReadings(ctx);
}

// The readout of a last attempt whose block check failed is still kept raw
// when its job stores raw readouts; it is not parsed.
void ReadDoneController::storeFailedRaw(const TSayacKontekst &ctx, const QString &memoText, const QString &rawType)
{
    if (ctx.BccError && ctx.HamVeriKaydet && !ctx.RetryPending && !memoText.trimmed().isEmpty()
        && m_services.writers)
        m_services.writers->pDBWriteMeterRawAsync(ctx, memoText, rawType);
}

void ReadDoneController::handleOsf(const TSayacKontekst &ctx, const QString &memoText)
{
    QString stage = QStringLiteral("parse");
    try {
        ConnectionHold hold(connection());
        const OsfStoreResult stored =
            SaveOsfReadout(hold.db(), memoText, ctx.SayId, now(), [this](const QString &text) { log(text); });
        if (!stored.ok) {
            if (ctx.BccError)
                log(QStringLiteral("[BCC Özel] Parse da başarısız — tekrar denenecek."));
            return;
        }
        if (ctx.BccError)
            log(kBccParsed);
        stage = QStringLiteral("export");
        OsfExportRequest request =
            osfExportRequestFor(stored, ctx, [this](const QString &path) { m_host.acKlzExecute(path); });
        request.now = m_services.now;
        ExportOsfExcel(hold.db(), request);
        stage = QStringLiteral("notification");
        if (m_services.notifier)
            m_services.notifier->AddReadNotification(notification::kOsfSummary, notification::kInfo, ctx.Grup,
                                                     osfSummaryMessage(stored.firstAt, stored.lastAt), ctx.SayId,
                                                     now(), stored.lastAt);
        if (ctx.SayId == m_host.veriMeterId()) {
            try {
                m_host.ShowVeriMeter();
            } catch (...) {
                // the inspection tab shows the meter again at its next refresh
            }
        }
    } catch (const std::exception &error) {
        if (ctx.BccError)
            log(bccParseFailure(errorText(error)));
        else
            log(QStringLiteral("HATA [OSF/%1]: %2: %3").arg(stage, errorKindName(error), errorText(error)));
    }
}

void ReadDoneController::handleParse(const TSayacKontekst &ctx, const QString &memoText)
{
    try {
        if (m_services.parser)
            m_services.parser->ParseReadout(memoText, ctx);
        if (ctx.BccError)
            log(kBccParsed);
    } catch (const std::exception &error) {
        if (ctx.BccError)
            log(bccParseFailure(errorText(error)));
        else
            log(QStringLiteral("HATA [Veri parse %1/%2]: %3: %4")
                    .arg(ctx.Grup, ctx.Komut, errorKindName(error), errorText(error)));
    }
}

void ReadDoneController::postRecentReadings(const TSayacKontekst &ctx)
{
    if (!isPostedGroup(ctx.Grup) || !m_services.poster)
        return;
    try {
        const bool web = m_services.webEnabled ? m_services.webEnabled() : IsWebEnabled();
        if (!web)
            return;
        if (m_services.runHooks && (m_services.runHooks->OtoGrupAktifMi() || m_services.runHooks->SenaryoAktifMi()))
            return;
        m_services.poster->PostRecentReadingsAsync();
    } catch (...) {
        // the poster keeps its failures; a refusal here changes nothing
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
    if (m_services.notifier) {
        const QDateTime at = now();
        m_services.notifier->AddReadNotification(notification::kReadError, notification::kWarn, readErrorSource(ctx),
                                                 readErrorMessage(ctx, sonuc), ctx.SayId, at, at);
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

DmConnection &ReadDoneController::connection() const
{
    if (m_services.connection)
        return *m_services.connection;
    if (!fDm)
        throw ReadoutError(QStringLiteral("veri modülü yok"));
    return fDm->conQDB1();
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
    try {
        if (m_services.runHooks)
            m_services.runHooks->RunPendingSenaryoPostActions();
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [Senaryo post-aksiyon]: ") + errorText(error));
    } catch (...) {
        log(QStringLiteral("HATA [Senaryo post-aksiyon]: ") + unknownError());
    }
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

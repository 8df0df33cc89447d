/*
 * Decides from which moment a scenario's web step picks up rows, and records how far it got.
 * webPostWindowStart reads the stored time and has webWindowStartFrom bound it; once the step is
 * complete, saveWebPostWindow stores the time its run was queued, which a later run reads back as
 * its start. Work without a valid queue time neither reads nor moves the stored window.
 */
#include "delivery/web/web_post_window.h"

#include "db/database.h"
#include "delivery/postactions/channel_labels.h"
#include "delivery/postactions/post_action_executor.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_steps.h"
#include "schedule/scenarios/tolerant_fields.h"
#include "util/lang_res.h"

QDateTime webWindowStartFrom(const QDateTime &stored, const QDateTime &queuedAt)
{
    // A window later than the run: the clock was set back; the run's own
    // rule applies.
    if (stored > queuedAt)
        return postActionRunWindowStart(stored, queuedAt);
    // A run queued on 2024-03-01 12:00 has its limit at 2023-12-30 12:00; a window stored at
    // exactly that time is still kept whole.
    const QDateTime limit = queuedAt.addDays(-kWebWindowLimitDays);
    if (stored >= limit)
        return stored;
    // In the interface language; "hata: " marks the post-action log's failed
    // lines in every language.
    const QString why = langPick(QString::fromUtf8("web penceresi %1 tarihinde başlıyor, %2 günden daha eski: %3 "
                                                   "öncesinde kaydedilen satırlar gönderilmiyor"),
                                 QStringLiteral("the web window starts at %1, more than %2 days ago: rows stored "
                                                "before %3 are not sent"),
                                 QString::fromUtf8("das Web-Fenster beginnt am %1, vor mehr als %2 Tagen: vor %3 "
                                                   "gespeicherte Zeilen werden nicht gesendet"))
                            .arg(DbDateTimeText(stored))
                            .arg(kWebWindowLimitDays)
                            .arg(DbDateTimeText(limit));
    LogWebPost(QStringLiteral("WebPost.Window"), QStringLiteral("hata: ") + why);
    return limit;
}

QDateTime webPostWindowStart(Database &db, const PostActionWork &work)
{
    if (!work.QueuedAt.isValid())
        return work.RunAt;
    Statement query = db.prepare("SELECT WebPostedUntil FROM Senaryo WHERE Id = :id");
    query.bind(":id", work.ScenarioId);
    // A scenario without a row gives an invalid time here, so the run's own start applies below.
    const QDateTime stored = query.step() ? ReadDateTimeField(query.value(0), QDateTime()) : QDateTime();
    return stored.isValid() ? webWindowStartFrom(stored, work.QueuedAt) : work.RunAt;
}

void saveWebPostWindow(Database &db, const PostActionWork &work)
{
    if (!work.QueuedAt.isValid())
        return;
    // The queue time is stored, not the time the step ended, so rows stored after queueing stay
    // inside the next window.
    db.prepare("UPDATE Senaryo SET WebPostedUntil = :at WHERE Id = :id")
        .bind(":at", DbDateTimeText(work.QueuedAt))
        .bind(":id", work.ScenarioId)
        .execute();
}

#include "delivery/web/outbox_pass.h"

#include "db/database.h"
#include "delivery/web/http_call.h"
#include "delivery/web/plain_http_warning.h"
#include "delivery/web/secret_box.h"
#include "delivery/web/url_join.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

constexpr int kWorkerTimeoutMs = 8000;
constexpr int kMaxErrorLength = 1000;

std::optional<QDateTime> parseDottedDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{1,2})\.(\d{1,2})\.(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int year = match.captured(3).toInt();
    if (match.captured(3).size() <= 2)
        year += year < 70 ? 2000 : 1900;
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    const QTime time = match.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(match.captured(4).toInt(), match.captured(5).toInt(),
                                   match.captured(6).isEmpty() ? 0 : match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// The outbox's own form "yyyy-MM-dd HH:mm:ss", read without the general
// parser (every due row is read at every pass); empty for any other text.
std::optional<QDateTime> parseOwnForm(const QString &text)
{
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':'
        || text[16] != u':')
        return std::nullopt;
    auto number = [&](int from, int length) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t digit = text[i].unicode();
            if (digit < u'0' || digit > u'9')
                return -1;
            value = value * 10 + (digit - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime dateTime(date, time);
    return dateTime.isValid() ? std::optional<QDateTime>(dateTime) : std::nullopt;
}

} // namespace

QString outboxTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<QDateTime> parseOutboxTime(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<QDateTime> own = parseOwnForm(text))
        return own;
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (time.isValid())
        return time;
    time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid())
        return time.toLocalTime();
    // The invariant date form of the Windows station's files: month first.
    for (const QString &format : {QStringLiteral("MM/dd/yyyy HH:mm:ss"), QStringLiteral("MM/dd/yyyy")}) {
        time = QDateTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    const QLocale locale = QLocale::system();
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        time = locale.toDateTime(text, format);
        if (time.isValid())
            return time;
        const QDate date = locale.toDate(text, format);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    return parseDottedDate(text);
}

int outboxRetryDelaySeconds(int failedReposts)
{
    if (failedReposts >= 9)
        return 1800;
    const qint64 seconds = 5LL << std::max(0, failedReposts);
    return static_cast<int>(std::clamp<qint64>(seconds, 5, 1800));
}

QString postOutboxRow(HttpCall &http, const QString &serverUrl, const QString &storedApiKey,
                      const QString &endpointPath, const QString &storedPayload,
                      const std::atomic_bool *cancel)
{
    const std::optional<QString> payload = SecretBox::unprotect(storedPayload);
    if (!payload)
        return QStringLiteral("stored body cannot be opened with this installation's key");
    const std::optional<QString> apiKey = SecretBox::unprotect(storedApiKey);
    if (!apiKey)
        return QStringLiteral("stored API key cannot be opened with this installation's key");

    HttpRequest request;
    request.method = "POST";
    request.url = outboxPostUrl(serverUrl, endpointPath);
    request.connectTimeoutMs = kWorkerTimeoutMs;
    request.readTimeoutMs = kWorkerTimeoutMs;
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
    if (!apiKey->trimmed().isEmpty())
        request.headers.append({"X-API-Key", apiKey->toUtf8()});
    request.body = payload->toUtf8();
    request.cancel = cancel;
    warnOnceIfPlainHttpToOtherComputer(request.url);

    const HttpResponse response = http.perform(request);
    if (response.isSuccess())
        return QString();
    // An error answer (a client or server error, or a redirect that was not
    // followed) carries its status text after the code; any other status
    // (an informational one, or a 3xx such as 304) only its code.
    if (response.answered && (response.status >= 400 || response.redirectRefused))
        return QStringLiteral("http=%1 %2").arg(response.status).arg(response.statusText);
    if (response.answered)
        return QStringLiteral("http=%1").arg(response.status);
    return response.errorText;
}

OutboxPassResult runOutboxPass(Database &outbox, HttpCall &http, const std::atomic_bool &stop,
                               const QDateTime &now, qint64 *firstUnsent, std::mutex *lock)
{
    std::unique_lock<std::mutex> held;
    if (lock)
        held = std::unique_lock(*lock);
    struct Row
    {
        qint64 id;
        int retryCount;
        QString serverUrl, apiKey, endpoint, payload;
    };
    std::vector<Row> due;
    {
        // In `Id` order straight from the table (the unary plus keeps the
        // planner off the pending index, whose order would need a sort of
        // every unsent row at every pass).
        Statement pending = outbox.prepare(
            "SELECT Id, RetryCount, NextTryAt, ServerUrl, ApiKey, EndpointPath, Payload "
            "FROM WebOutbox WHERE Id>=:from AND +Sent=0 ORDER BY Id");
        pending.bind(":from", firstUnsent ? *firstUnsent : qint64(0));
        bool metUnsent = false;
        while (static_cast<int>(due.size()) < kOutboxRowsPerPass && !stop && pending.step()) {
            if (!metUnsent && firstUnsent) {
                // Rows are never unsent again and new ones get higher ids:
                // every row below the first unsent one stays sent.
                *firstUnsent = pending.int64(0);
                metUnsent = true;
            }
            const std::optional<QDateTime> nextTry = parseOutboxTime(pending.text(2));
            if (nextTry && *nextTry > now)
                continue;
            due.push_back({pending.int64(0), pending.integer(1), pending.text(3), pending.text(4),
                           pending.text(5), pending.text(6)});
        }
    }

    // Each outcome is written as soon as its post has ended, so that a
    // station killed during a pass sends again at most the row in flight.
    // A row's back-off counts from the end of its own post, not from the
    // start of the pass: the posts before it may have taken minutes.
    Statement sent = outbox.prepare("UPDATE WebOutbox SET Sent=1, SentAt=:at, LastError=NULL WHERE Id=:id");
    Statement failed =
        outbox.prepare("UPDATE WebOutbox SET RetryCount=:n, NextTryAt=:next, LastError=:error WHERE Id=:id");
    // The posts run without the lock: queuing a post never waits for the
    // network, even when a server takes each of these to its time-out.
    if (held)
        held.unlock();
    OutboxPassResult result;
    for (const Row &row : due) {
        if (stop)
            break;
        const QString error = postOutboxRow(http, row.serverUrl, row.apiKey, row.endpoint, row.payload, &stop);
        if (!error.isEmpty() && stop)
            break; // abandoned by the stop: not a failure of the row
        const QDateTime finished = QDateTime::currentDateTime();
        if (lock)
            held.lock();
        if (error.isEmpty()) {
            sent.bind(":at", outboxTimeText(finished)).bind(":id", row.id).execute();
            sent.reset();
            ++result.sent;
        } else {
            const int failures = row.retryCount + 1;
            failed.bind(":n", failures)
                .bind(":next", outboxTimeText(finished.addSecs(outboxRetryDelaySeconds(failures))))
                .bind(":error", error.left(kMaxErrorLength))
                .bind(":id", row.id)
                .execute();
            failed.reset();
            ++result.failed;
        }
        if (held)
            held.unlock();
    }
    return result;
}

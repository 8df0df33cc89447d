/*
 * Sends requests to the web service and makes sure that a post which did not get through is kept
 * for later. PostJson tries a request up to RetryMax + 1 times and hands a failed one to its queue
 * step, which writes to the outbox at once or, after the stop flag is raised, collects it in
 * m_stopQueue. flushStopQueue later writes that collection as one batch; StopQueueFlush and the
 * client's destructor both call it, so it has to cope with an empty queue. The GET calls share the
 * settings and the stop flag but never queue.
 */
#include "delivery/web/kivo_web_client.h"

#include "delivery/web/http_call.h"
#include "delivery/web/plain_http_warning.h"
#include "delivery/web/url_join.h"
#include "delivery/web/web_outbox.h"
#include "platform/delphi_conversions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

namespace {

// Looks for the socket error's number or phrase anywhere in the text, without regard to case. A
// timeout is recognised by its number alone: "Connection timed out (10060)" matches through 10060,
// while a text that only says "timed out" does not and is retried as an ordinary network failure.
bool isSocketOffline(const QString &errorText)
{
    const QString upper = errorText.toUpper();
    static const char *const markers[] = {"10061", "10060", "10065", "10051", "CONNECTION REFUSED",
                                          "HOST UNREACH", "NETWORK UNREACH"};
    for (const char *marker : markers)
        if (upper.contains(QLatin1String(marker)))
            return true;
    return false;
}

// Reads a 32-bit integer from a JSON integer number or a text holding one
// (read as the rest of the station reads stored integers); a number
// outside that range reads as none rather than as a wrapped-round count.
// A number written with a fraction or an exponent ("12.0", "1.2e1") is not
// an integer, whatever its value.
std::optional<int> integerOf(const nlohmann::json &value)
{
    // Unsigned has to be asked first, because is_number_integer is also true for unsigned numbers
    // and a value above the 64-bit signed range would wrap in the second branch. 3000000000 is
    // above 2147483647 and so gives none.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::optional<int>(static_cast<int>(number))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()
                   ? std::optional<int>(static_cast<int>(number))
                   : std::nullopt;
    }
    if (value.is_string())
        return strictStrToInt(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

// The "dedupe_key" of a post's body (inside its "WebPostRowData" wrapper
// when it has one); empty for a body without one.
QString dedupeKeyOf(const QString &body)
{
    // The false argument turns exceptions off: a body that is not JSON parses to a discarded
    // value, which is no object and so gives an empty key.
    const nlohmann::json json = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (!json.is_object())
        return {};
    const auto wrapped = json.find("WebPostRowData");
    // `row` refers into `json` without a copy, so `json` has to live as long as `row` is used.
    const nlohmann::json &row = wrapped != json.end() && wrapped->is_object() ? *wrapped : json;
    const auto key = row.find("dedupe_key");
    return key != row.end() && key->is_string() ? QString::fromStdString(key->get<std::string>()) : QString();
}

QString stoppedText()
{
    return QStringLiteral("the station is shutting down");
}

// A post kept nowhere, named so that a person can find it: an error line.
QString notQueuedText(const QString &path, const QString &dedupeKey, const QString &why)
{
    return QStringLiteral("hata: not queued endpoint=%1 key=%2: %3").arg(path, dedupeKey, why);
}

} // namespace

TKivoWebClient::TKivoWebClient(const TWebSettings &settings, ConnectionParams mainDatabase)
    : m_settings(settings)
    , m_mainDatabase(std::move(mainDatabase))
    , m_http(std::make_unique<HttpCall>())
{
    // Only values that cannot work are replaced. A RetryMax of 0 is kept and means a single
    // attempt.
    if (m_settings.TimeoutMS < 1)
        m_settings.TimeoutMS = TWebSettings::Default().TimeoutMS;
    if (m_settings.RetryMax < 0)
        m_settings.RetryMax = TWebSettings::Default().RetryMax;
}

TKivoWebClient::~TKivoWebClient()
{
    flushStopQueue({});
}

// Takes the whole queue, writes it as one batch and reports the outcome. The return value counts
// the losses of this call, while m_notQueued adds them up over the client's life.
int TKivoWebClient::flushStopQueue(const WebPostLog &log)
{
    if (m_stopQueue.isEmpty())
        return 0;
    const auto say = [&log](const QString &text) {
        if (log)
            log(QStringLiteral("Outbox.Enqueue"), text);
        else
            std::fprintf(stderr, "[Outbox.Enqueue] %s\n", qUtf8Printable(text));
    };
    // The queue is emptied before the write, so a second call, such as the destructor's after a
    // StopQueueFlush, finds nothing and cannot write the same posts twice.
    const QList<OutboxPost> posts = std::exchange(m_stopQueue, {});
    int lost = 0;
    try {
        const QList<qint64> ids = EnqueueOutboxBatch(posts);
        say(QStringLiteral("stopped queued=%1").arg(ids.size()));
    } catch (const std::exception &error) {
        const QString why = QString::fromUtf8(error.what());
        for (const OutboxPost &post : posts)
            say(notQueuedText(post.EndpointPath, post.DedupeKey, why));
        // The batch is written whole or not at all, so one error counts every post in it as lost.
        lost = int(posts.size());
    }
    m_notQueued += lost;
    m_stopQueueing.settle();
    const std::chrono::milliseconds pause = pauseAfterStopQueueing();
    // The flag is only set when there is a pause to make, and it holds later flushes of this
    // client back from pausing again.
    if (pause.count() > 0 && !std::exchange(m_pausedAfterStopQueueing, true))
        std::this_thread::sleep_for(pause);
    return lost;
}

StopQueueFlush::~StopQueueFlush()
{
    // An exception leaving a destructor ends the program, and this one may run while another
    // exception is already unwinding the stack.
    try {
        m_client.flushStopQueue(m_log);
    } catch (...) {
        // The log failed; the client's own end writes what is left.
    }
}

TWebSyncResult TKivoWebClient::webDisabledResult()
{
    return {false, 0, QStringLiteral("web posting is switched off")};
}

QString TKivoWebClient::BuildUrl(const QString &path) const
{
    return joinServerUrl(m_settings.ServerUrl, path);
}

// The one path of the GET calls. A raised stop comes back as an unanswered response with a text,
// so callers treat it like any failed request.
HttpResponse TKivoWebClient::get(const QString &url)
{
    HttpRequest request;
    request.url = url;
    request.connectTimeoutMs = m_settings.TimeoutMS;
    request.readTimeoutMs = m_settings.TimeoutMS;
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
    if (!m_settings.ApiKey.isEmpty())
        request.headers.append({"X-API-Key", m_settings.ApiKey.toUtf8()});
    request.cancel = m_stop;
    if (stopRequested()) {
        HttpResponse stopped;
        stopped.errorText = stoppedText();
        return stopped;
    }
    warnOnceIfPlainHttpToOtherComputer(request.url);
    return m_http->perform(request);
}

TWebSyncResult TKivoWebClient::TestConnection()
{
    // Only a 404 leads to the second request; a 401 or 500 from the health path is reported as it
    // is. The fallback uses ServerUrl itself, not BuildUrl.
    HttpResponse response = get(BuildUrl(QStringLiteral("/api/delphi/health")));
    if (response.answered && response.status == 404)
        response = get(m_settings.ServerUrl);
    // Every 2xx answer is reported as 200, so a 204 also reads as 200 to the caller.
    if (response.isSuccess())
        return {true, 200, QString::fromUtf8(response.body)};
    if (response.answered)
        return {false, response.status, response.statusText};
    return {false, 0, response.errorText};
}

bool TKivoWebClient::GetRemoteMeterCount(int &count)
{
    // Set first, so that each early return below leaves the caller with -1 and not with an old
    // count.
    count = -1;
    const HttpResponse response = get(BuildUrl(QStringLiteral("/api/delphi/metrics")));
    if (!response.isSuccess())
        return false;
    const nlohmann::json answer = nlohmann::json::parse(response.body.toStdString(), nullptr, false);
    if (!answer.is_object())
        return false;
    const auto metrics = answer.find("metrics");
    if (metrics == answer.end() || !metrics->is_object())
        return false;
    const auto devices = metrics->find("devices");
    if (devices == metrics->end() || !devices->is_object())
        return false;
    const auto total = devices->find("total_delphi");
    if (total == devices->end())
        return false;
    count = integerOf(*total).value_or(-1);
    // Refuses both the -1 of an unreadable value and a negative number in the answer; 0 is a valid
    // count.
    return count >= 0;
}

// A success returns at once from inside the loop. Any other end leaves the last failure in
// `result`, with the queue step's note added to its message; Success stays false even when the
// post was queued.
TWebSyncResult TKivoWebClient::PostJson(const QString &path, const QString &body)
{
    TWebSyncResult result;
    try {
        // After the stop no request is made, and the stop queue starts the
        // outbox once for all of its posts.
        if (!stopRequested())
            StartOutboxWorker();
    } catch (const std::exception &) {
        // The outbox file is met again when a post has to be queued.
    }

    HttpRequest request;
    request.method = "POST";
    request.url = BuildUrl(path);
    request.body = body.toUtf8();
    request.connectTimeoutMs = m_settings.TimeoutMS;
    request.readTimeoutMs = m_settings.TimeoutMS;
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
    if (!m_settings.ApiKey.isEmpty())
        request.headers.append({"X-API-Key", m_settings.ApiKey.toUtf8()});
    warnOnceIfPlainHttpToOtherComputer(request.url);

    // Adds to result.Message, so `result` has to hold the failure before this is called; assigning
    // it afterwards would wipe the note and the QueuedAtStop or NotQueued mark.
    auto queue = [&](const QString &errorText) {
        const QString dedupeKey = dedupeKeyOf(body);
        if (stopRequested()) {
            // Written with the rest of the stop queue, in one transaction.
            m_stopQueue.append(OutboxPost{m_settings.ServerUrl, m_settings.ApiKey, path, body,
                                          QStringLiteral("web_sync"), dedupeKey, errorText});
            m_stopQueueing.add();
            result.QueuedAtStop = true;
            result.Message += QStringLiteral(" | queued at the stop");
            return;
        }
        try {
            const qint64 id = EnqueueOutbox(m_settings.ServerUrl, m_settings.ApiKey, path, body,
                                            QStringLiteral("web_sync"), dedupeKey, errorText);
            if (id > 0)
                result.Message += QStringLiteral(" | queued outboxId=%1").arg(id);
        } catch (const std::exception &error) {
            // Kept nowhere: the log line must say which post was lost.
            ++m_notQueued;
            result.NotQueued = true;
            result.Message += QStringLiteral(" | ") + notQueuedText(path, dedupeKey, QString::fromUtf8(error.what()));
        }
    };

    request.cancel = m_stop;
    // With RetryMax 3 the attempts are 0 to 3, following each other without a wait. Four answers
    // of 503 queue the post once, after the fourth; four answers of 404 queue nothing.
    for (int attempt = 0; attempt <= m_settings.RetryMax; ++attempt) {
        const bool last = attempt == m_settings.RetryMax;
        if (stopRequested()) {
            // The program is ending: the post waits in the outbox for the
            // next start instead of for more attempts.
            if (attempt == 0)
                result = {false, 0, stoppedText()};
            queue(QStringLiteral("stopped msg=") + stoppedText());
            break;
        }
        const HttpResponse response = m_http->perform(request);
        if (response.isSuccess())
            return {true, 200, QString::fromUtf8(response.body)};
        if (response.answered) {
            result = {false, response.status, response.statusText};
            if (last && (response.status == 0 || response.status >= 500))
                queue(QStringLiteral("http=%1 msg=%2").arg(response.status).arg(response.statusText));
            continue;
        }
        result = {false, 0, response.errorText};
        // Without a connection the remaining attempts are given up and the post is queued at once,
        // even on the first attempt.
        if (isSocketOffline(response.errorText)) {
            queue(QStringLiteral("socket-offline msg=") + response.errorText);
            break;
        }
        // A request abandoned by the stop ends up here as well. Before the last attempt the loop
        // goes round and the stop check queues it; on the last one this call does, and the queue
        // step itself picks the stop queue.
        if (last)
            queue(QStringLiteral("network=") + response.errorText);
    }
    return result;
}

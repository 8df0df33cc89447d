// Stored rows posted to a local web service.
//
// Builds an encrypted main database with N `MeterData` rows (100 meters,
// four channels each) and a "Mail.ini" with web posting on, and measures,
// each in a process of its own:
//  - poster: the table poster of the web-post step reading the rows and
//    posting one body per row with the web client (the web switch and the
//    outbox start on every post included),
//  - outbox: the same bodies queued in the outbox while the service is down,
//    then delivered by the outbox worker once it is up (passes back to back),
//  - stop: the poster with the program's stop raised before the first row:
//    every row queued in the outbox in one transaction, no request (the work
//    of a shut-down; `web_post_bench 10000 --only stop` gives the time that
//    queueing ten thousand rows takes),
//  - curl: a bare statement reading the same rows and a plain libcurl loop
//    posting the same bodies, a new connection per request,
//  - curl-ka: the same loop on one kept-alive connection, as the web client
//    and the outbox worker keep theirs: the like-for-like floor.
// Reported: rows per second of the requests the service received (the stop
// side: of the rows it queued; a side with fewer than planned is marked) and
// the peak resident memory,
// for every round; the sides run in alternating order from round to round.
// Usage: web_post_bench [rows] [--rounds N] [--no-outbox] [--only SIDE,SIDE...]
// (default 100000 rows, 1 round; --only runs the sides named, no summary)

#include "bench_http_server.h"

#include "db/database.h"
#include "db/main_schema.h"
#include "delivery/postactions/channel_labels.h"
#include "delivery/web/kivo_web_client.h"
#include "db/outbox_schema.h"
#include "delivery/web/web_outbox.h"
#include "delivery/web/web_payloads.h"
#include "delivery/web/web_table_posters.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kMeters = 100;
const QString kSince = QStringLiteral("2024-01-01 00:00:00");

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Result
{
    double seconds = 0;
    qint64 rows = 0;
    qint64 peakKb = 0;
};

// Runs `work` in a child process; it returns the rows it posted.
Result measured(const std::function<qint64()> &work)
{
    int channel[2];
    if (pipe(channel) != 0)
        std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        QElapsedTimer timer;
        timer.start();
        Result result;
        result.rows = work();
        result.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        result.peakKb = peakResidentKb();
        if (write(channel[1], &result, sizeof result) != sizeof result)
            _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Result result;
    if (read(channel[0], &result, sizeof result) != sizeof result)
        std::fprintf(stderr, "a measurement failed\n");
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

void fillDatabase(const ConnectionParams &params, int rows)
{
    Database db = Database::open(params);
    main_schema::runNewFileList(db);
    main_schema::runTailList(db);
    Transaction transaction(db);
    for (int meter = 1; meter <= kMeters; ++meter)
        db.prepare("INSERT INTO Meter (Id, SerialNumber, MeterType) VALUES (:i, :s, 'EMH')")
            .bind(":i", meter)
            .bind(":s", QStringLiteral("SN%1").arg(meter, 6, 10, QLatin1Char('0')))
            .execute();
    Statement insert = db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1, c2, c3, c4, c5, c6, c7, "
                                  "c8, c9, c10, c11, c12, c13, c14, c15, c16) VALUES (:m, :t, :t, :a, :b, :c, :d, "
                                  "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    const QDateTime start(QDate(2024, 3, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        insert.bind(":m", 1 + i % kMeters)
            .bind(":t", DbDateTimeText(start.addSecs(900LL * (i / kMeters))))
            .bind(":a", 1000.0 + i * 0.25)
            .bind(":b", 0.125 * (i % 17))
            .bind(":c", 3.5)
            .bind(":d", i * 1e-3);
        insert.execute();
        insert.reset();
    }
    transaction.commit();
}

TWebSettings settingsFor(unsigned short port)
{
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    settings.ApiKey = QStringLiteral("bench-key");
    settings.TimeoutMS = 10000;
    settings.RetryMax = 3;
    return settings;
}


qint64 postThroughThePoster(const ConnectionParams &params, unsigned short port)
{
    TKivoWebClient client(settingsFor(port), params);
    Database db = Database::open(params);
    qint64 failed = 0;
    PostMeterDataRows(client, 0, kSince, false, db, [&](const QString &step, const QString &) {
        failed += step == QLatin1String("Outbox.Enqueue");
    });
    StopOutboxWorker();
    if (failed)
        std::fprintf(stderr, "poster: %lld rows failed\n", static_cast<long long>(failed));
    return 0;
}

// The poster at the program's end: the stop is raised before the first row,
// so every row is queued in the outbox without a request.
qint64 queueAtTheStop(const ConnectionParams &params, unsigned short port)
{
    QFile::remove(OutboxDbPath());
    TKivoWebClient client(settingsFor(port), params);
    const std::atomic_bool stop{true};
    client.setStopFlag(&stop);
    Database db = Database::open(params);
    const WebPostLog quiet = [](const QString &, const QString &) {};
    PostMeterDataRows(client, 0, kSince, false, db, quiet);
    // The rows taken at the stop are written together, as the step's end
    // does; that write alone is the queueing a leaving program waits for.
    QElapsedTimer queueing;
    queueing.start();
    if (client.flushStopQueue(quiet) > 0)
        std::fprintf(stderr, "stop: rows not queued\n");
    std::printf("stop: the rows taken at the stop written into the outbox in %.3f s\n",
                static_cast<double>(queueing.nsecsElapsed()) / 1e9);
    std::fflush(stdout);
    StopOutboxWorker();
    const qint64 queued = OutboxPendingCount();
    return queued;
}

// The bodies the poster would send, read by a bare statement.
template<typename Sink>
qint64 forEachBody(const ConnectionParams &params, Sink &&sink)
{
    Database db = Database::open(params);
    Statement rows = db.prepare("SELECT d.MeterId, m.SerialNumber, d.MeterDateTime, d.c1, d.c2, d.c3, d.c4 FROM MeterData d "
                                "INNER JOIN Meter m ON m.Id = d.MeterId ORDER BY m.SerialNumber, d.MeterDateTime");
    qint64 count = 0;
    while (rows.step()) {
        const QList<double> values{rows.real(3), rows.real(4), rows.real(5), rows.real(6)};
        const QDateTime date = storedDateTime(rows.text(2));
        sink(toJsonText(readingBody(rows.text(1), date, values, rows.integer(0), 0, {}, {}, QDateTime::currentDateTime())));
        ++count;
    }
    return count;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// `freshConnections`: a connection per request, as the web client makes them.
qint64 postWithPlainCurl(const ConnectionParams &params, unsigned short port, bool freshConnections)
{
    CURL *curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/delphi/reading";
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "X-API-Key: bench-key");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, freshConnections ? 1L : 0L);
    qint64 failed = 0;
    const qint64 posted = forEachBody(params, [&](const QString &body) {
        const QByteArray utf8 = body.toUtf8();
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, utf8.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(utf8.size()));
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK
            || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            ++failed;
    });
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (failed)
        std::fprintf(stderr, "curl: %lld rows failed\n", static_cast<long long>(failed));
    return posted;
}

// The rows as the client queues them while the service is down (in one
// transaction here, so that setting up does not take the benchmark's time).
void queueWhileDown(const ConnectionParams &params, unsigned short port)
{
    QFile::remove(OutboxDbPath());
    EnsureOutboxSchema();
    ConnectionParams outboxParams;
    outboxParams.path = OutboxDbPath();
    Database outbox = Database::open(outboxParams);
    Transaction transaction(outbox);
    Statement insert = outbox.prepare(
        "INSERT INTO WebOutbox (ServerUrl, ApiKey, EndpointPath, Payload, JobType, DedupeKey, RetryCount, "
        "NextTryAt, LastError, Sent, CreatedAt) VALUES (:u, 'bench-key', '/api/delphi/reading', :p, 'web_sync', '', "
        "0, '2024-01-01 00:00:00', 'socket-offline msg=bench', 0, '2024-01-01 00:00:00')");
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(port);
    forEachBody(params, [&](const QString &body) {
        insert.bind(":u", server).bind(":p", body);
        insert.execute();
        insert.reset();
    });
    transaction.commit();
}

// The worker delivers the queued rows, its passes back to back.
qint64 drainTheOutbox()
{
    const qint64 pending = OutboxPendingCount();
    setOutboxPassInterval(std::chrono::milliseconds(0));
    StartOutboxWorker();
    // Each look counts the unsent rows under the outbox lock, which the
    // worker needs for its passes: seldom while many are left, often near
    // the end.
    for (qint64 left = pending; left > 0; left = OutboxPendingCount())
        QThread::msleep(left > 2000 ? 250 : 20);
    StopOutboxWorker();
    return pending;
}

bool isListed(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (list.substr(0, comma) == name)
            return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

// Rows per second count what the service received, not what was planned.
void report(const char *name, const Result &result, qint64 received, qint64 planned)
{
    std::printf("%-8s %8lld rows %8.2f s %10.0f rows/s  peak %8lld kB%s\n", name, static_cast<long long>(received),
                result.seconds, static_cast<double>(received) / result.seconds, static_cast<long long>(result.peakKb),
                received == planned ? "" : "  (FEWER THAN PLANNED)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 100000;
    int rounds = 1;
    bool withOutbox = true;
    std::string_view only; // some sides alone, for a profiler or a long run
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--no-outbox")
            withOutbox = false;
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            rows = std::atoi(argv[i]);
    }
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    const BenchHttpServer server = startBenchHttpServer();

    QCoreApplication app(argc, argv);
    QTemporaryDir docs;
    qputenv("VEMRALOK_DOCS", QFile::encodeName(docs.path()));
    QDir().mkpath(docs.path() + QStringLiteral("/Vemra-Lok"));
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    ConnectionParams params;
    params.path = docs.path() + QStringLiteral("/Vemra-Lok/kivodb32.dbz");
    params.key = QStringLiteral("bench-key-for-the-main-database");
    fillDatabase(params, rows);
    IniFile mailIni(docs.path() + QStringLiteral("/Vemra-Lok/Mail.ini"));
    mailIni.writeString(QStringLiteral("Web"), QStringLiteral("WebEtkin"), QStringLiteral("1"));
    mailIni.writeString(QStringLiteral("Web"), QStringLiteral("WebServerUrl"),
                        QStringLiteral("http://127.0.0.1:%1").arg(server.port));
    mailIni.writeString(QStringLiteral("Web"), QStringLiteral("WebApiKey"), QStringLiteral("bench-key"));
    std::printf("%d MeterData rows of %d meters, each posted as one body\n", rows, kMeters);
    std::fflush(stdout);

    struct Side
    {
        const char *name;
        std::function<qint64()> work;
        std::vector<double> seconds;
        std::vector<qint64> peakKb;
        std::vector<double> received;
        // A side that posts is counted by what the service received; the
        // stop side posts nothing and is counted by the rows it queued.
        bool posts = true;
    };
    std::vector<Side> sides;
    sides.push_back({"curl", [&] { return postWithPlainCurl(params, server.port, true); }, {}, {}, {}, true});
    sides.push_back({"curl-ka", [&] { return postWithPlainCurl(params, server.port, false); }, {}, {}, {}, true});
    sides.push_back({"poster", [&] { return postThroughThePoster(params, server.port); }, {}, {}, {}, true});
    if (withOutbox) {
        sides.push_back({"outbox", nullptr, {}, {}, {}, true}); // queued, then delivered: below
        sides.push_back({"stop", [&] { return queueAtTheStop(params, server.port); }, {}, {}, {}, false});
    }

    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d (load average %s)\n", round + 1, loadAverage().c_str());
        for (size_t i = 0; i < sides.size(); ++i) {
            Side &side = sides[round % 2 == 0 ? i : sides.size() - 1 - i];
            if (!only.empty() && !isListed(only, side.name))
                continue;
            Result result;
            long long before = 0;
            if (!side.work) {
                // Queued in a process of its own, delivered in the measured one.
                measured([&] {
                    queueWhileDown(params, server.port);
                    return qint64(0);
                });
                before = benchHttpReceived(server);
                result = measured([&] { return drainTheOutbox(); });
            } else {
                before = benchHttpReceived(server);
                result = measured(side.work);
            }
            const qint64 received = side.posts ? benchHttpReceived(server) - before : result.rows;
            report(side.name, result, received, rows);
            side.seconds.push_back(result.seconds);
            side.peakKb.push_back(result.peakKb);
            side.received.push_back(static_cast<double>(received));
        }
    }

    if (!only.empty()) {
        stopBenchHttpServer(server);
        return 0;
    }
    std::printf("median of %d round(s), load average now %s:\n", rounds, loadAverage().c_str());
    for (Side &side : sides) {
        Result middle;
        middle.seconds = median(side.seconds);
        middle.peakKb = static_cast<qint64>(median(std::vector<double>(side.peakKb.begin(), side.peakKb.end())));
        report(side.name, middle, static_cast<qint64>(median(side.received)), rows);
    }
    const double curlFresh = median(sides[0].seconds);
    const double curlKept = median(sides[1].seconds);
    for (size_t i = 2; i < sides.size(); ++i)
        std::printf("%s time: %.2fx curl-ka (like for like: kept connections), %.2fx curl (a connection per "
                    "request)\n",
                    sides[i].name, median(sides[i].seconds) / curlKept, median(sides[i].seconds) / curlFresh);
    std::fflush(stdout);

    stopBenchHttpServer(server);
    return 0;
}

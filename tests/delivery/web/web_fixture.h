/*
 * Gives each web test a station folder, a scripted HTTP server and a way to read the outbox
 * database directly. Setup holds the outbox worker back, so rows stay as the client wrote them
 * until a test lets the worker run. The worker's suspension and pass interval are global settings,
 * which is why teardown puts both back.
 */
#pragma once

#include "db/database.h"
#include "delivery/web/web_outbox.h"
#include "platform/registry.h"
#include "support/http_test_server.h"
#include "support/station_fixture.h"

#include <QFileInfo>
#include <QString>

#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A station with a scripted web service on 127.0.0.1. The outbox worker is
// suspended unless a test wakes it, and always stopped before the folder goes.
class WebFixture : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            qunsetenv(name);
        setOutboxWorkerSuspended(true);
        setOutboxPassInterval(std::chrono::milliseconds(10000));
    }

    void TearDown() override
    {
        // Stopped while still suspended; lifting the suspension first could let the worker start a
        // pass on this test's rows.
        StopOutboxWorker();
        setOutboxWorkerSuspended(false);
        setOutboxPassInterval(std::chrono::milliseconds(10000));
        StationFixture::TearDown();
    }

    void switchWeb(bool on)
    {
        WriteRegString(kRegistryKey, QStringLiteral("WebEnabled"), on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    Database openOutboxFile() const
    {
        ConnectionParams params;
        params.path = OutboxDbPath();
        return Database::open(params);
    }

    // The member order matches the column order of the query in outboxRows, which fills the struct
    // by position.
    struct OutboxRow
    {
        qint64 id;
        QString serverUrl, apiKey, endpoint, payload, lastError, nextTryAt;
        int retryCount;
        bool sent;
    };

    std::vector<OutboxRow> outboxRows() const
    {
        std::vector<OutboxRow> rows;
        // A missing file or table means that nothing was ever queued and gives an empty list, not
        // an error.
        if (!QFileInfo::exists(OutboxDbPath()))
            return rows;
        Database db = openOutboxFile();
        if (!db.tableExists(QStringLiteral("WebOutbox")))
            return rows;
        Statement query = db.prepare("SELECT Id, ServerUrl, ApiKey, EndpointPath, Payload, "
                                     "COALESCE(LastError, ''), NextTryAt, RetryCount, Sent FROM WebOutbox ORDER BY Id");
        while (query.step())
            rows.push_back({query.int64(0), query.text(1), query.text(2), query.text(3), query.text(4),
                            query.text(5), query.text(6), query.integer(7), query.integer(8) != 0});
        return rows;
    }

    HttpTestServer m_server;
};

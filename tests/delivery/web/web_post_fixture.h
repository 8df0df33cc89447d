/*
 * Gives the web-post tests a database, a scripted web service and a recorded log. SetUp() creates
 * the schema and an ok answer for each path; a test then stores rows with addMeter() and exec(),
 * runs the code it checks with log(), and reads the outcome through bodiesTo() and linesOf(). The
 * helpers that write rows open their own connection from m_params. The log lines are shared state
 * behind m_logMutex.
 */
#pragma once

#include "db/main_schema.h"
#include "delivery/web/web_table_posters.h"

#include "web_fixture.h"

#include <QFile>
#include <QStringList>

#include <mutex>

#include <nlohmann/json.hpp>

// A station with a web service on 127.0.0.1 that takes every post, a real
// encrypted main database and a log that keeps its lines.
class WebPostFixture : public WebFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines below use productPath() and m_server.
        WebFixture::SetUp();
        m_params.path = productPath() + QStringLiteral("/kivodb32.dbz");
        m_params.key = QStringLiteral("test-key");
        Database db = Database::open(m_params);
        main_schema::runNewFileList(db);
        main_schema::runTailList(db);
        // Health and sync-meters need answers too, since the step calls them besides the row
        // posts. A test changes an answer by scripting the path again.
        for (const char *path : {"/api/delphi/health", "/api/delphi/sync-meters", "/api/delphi/reading",
                                 "/api/delphi/load-profile", "/api/delphi/events", "/api/delphi/obis-snapshot",
                                 "/api/delphi/readout"})
            m_server.script(path, {ScriptedAnswer::ok("{}")});
    }

    Database open() const { return Database::open(m_params); }

    int addMeter(const QString &serial, const QString &type = QStringLiteral("EMH"))
    {
        // Insert and id lookup share one connection, because SQLite keeps the last row id per
        // connection.
        Database db = open();
        db.prepare("INSERT INTO Meter (SerialNumber, MeterType) VALUES (:s, :t)")
            .bind(":s", serial)
            .bind(":t", type)
            .execute();
        return static_cast<int>(db.lastInsertRowId());
    }

    void exec(const QString &sql) const
    {
        Database db = open();
        db.exec(sql.toStdString());
    }

    void writeMailIni(const QString &serverUrl, const QString &apiKey)
    {
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The two-argument arg() fills both places in one pass, so a percent sign in the URL is
        // not taken for a placeholder.
        file.write(QStringLiteral("[Web]\r\nWebPostEtkin=1\r\nWebServerUrl=%1\r\nWebApiKey=%2\r\n")
                       .arg(serverUrl, apiKey)
                       .toUtf8());
    }

    WebPostLog log()
    {
        // The function holds `this`, so it must not be called after the fixture is gone. linesOf()
        // relies on this separator.
        return [this](const QString &step, const QString &text) {
            const std::lock_guard lock(m_logMutex);
            m_lines.append(step + QStringLiteral(" | ") + text);
        };
    }

    QStringList lines() const
    {
        const std::lock_guard lock(m_logMutex);
        return m_lines;
    }

    QStringList linesOf(const QString &step) const
    {
        QStringList found;
        // The separator is part of the match, so "MeterData" does not pick up "MeterDataExt"
        // lines; 3 is its length.
        for (const QString &line : lines())
            if (line.startsWith(step + QStringLiteral(" | ")))
                found.append(line.mid(step.size() + 3));
        return found;
    }

    QList<nlohmann::json> bodiesTo(const QByteArray &path) const
    {
        QList<nlohmann::json> bodies;
        for (const RecordedRequest &request : m_server.requestsTo(path))
            bodies.append(nlohmann::json::parse(request.body.toStdString()));
        return bodies;
    }

    ConnectionParams m_params;
    // Mutable because the const readers lock it as well.
    mutable std::mutex m_logMutex;
    QStringList m_lines;
};

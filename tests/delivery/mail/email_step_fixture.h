/*
 * Supplies a filled station database, mail settings on disk and a ready run description for tests
 * that send through a local SMTP server. A test starts its server, takes a run, changes the fields
 * it cares about and hands it to the mail step together with m_db. Results are then read from the
 * server's received messages and from m_log, which a log sink fills. That sink points into the
 * fixture, so it has to be removed before the fixture goes.
 */
#pragma once

#include "db/tf_dm.h"
#include "delivery/mail/email_step.h"
#include "delivery/postactions/post_action_log.h"
#include "platform/ini_file.h"

#include "support/smtp_test_server.h"
#include "support/station_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A "Mail.ini" in the product folder that lets mail and bulk mail go, from
// station@example.org, with the SMTP authentication type given.
inline void writeTestMailIni(const QString &productPath, int authType)
{
    IniFile ini(productPath + QStringLiteral("/Mail.ini"));
    ini.writeBool(QStringLiteral("Smtp"), QStringLiteral("EmailEtkin"), true);
    ini.writeInteger(QStringLiteral("Smtp"), QStringLiteral("SMTPAuthenticationType"), authType);
    ini.writeString(QStringLiteral("Smtp"), QStringLiteral("FromAddress"), QStringLiteral("station@example.org"));
    ini.writeBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), true);
}

// A station with scenario 5 ("Gece") over meters 1 and 2, their readings,
// a "Mail.ini" and a real SMTP server on loopback.
class EmailStepTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        // Opened with the parameters of the data module's own connection, so the module has to
        // exist first and both work on the same database.
        m_db.emplace(Database::open(m_dm->conQDB1().params()));
        m_db->exec("INSERT INTO Meter (Id, MeterCode, SerialNumber, Eposta) VALUES "
                   "(1, 'Trafo 1', '1001', 'ops@example.org'), (2, 'Trafo 2', '1002', 'ops@example.org;b@example.org');"
                   "INSERT INTO Senaryo (Id, Ad) VALUES (5, 'Gece');"
                   "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (5, 1), (5, 2);"
                   "INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, ReadAt, Val1, Exponent, Description) "
                   "VALUES (1, '1.8.0', '', '1.8.0', '2026-03-01 10:00:00', '123.4', 'kWh', 'Aktif <ithal>');");
        m_scope.emplace(*m_db);
        // Each entry is the tag, a space and the text; tests compare whole entries, so this form
        // must stay.
        SetPostActionLogSink([this](const QString &tag, const QString &text) { m_log << tag + u' ' + text; });
        writeMailIni(1);
    }
    // Undoes SetUp backwards: the sink goes first because it writes to m_log, then the scope
    // before the database it was built from.
    void TearDown() override
    {
        SetPostActionLogSink({});
        m_scope.reset();
        m_db.reset();
        m_dm.reset();
        StationFixture::TearDown();
    }

    void writeMailIni(int authType) { writeTestMailIni(productPath(), authType); }

    // Sets no recipient list, so addresses come from the meters unless a test fills one in. The
    // run is returned by value, and changes stay within the test.
    EmailStepRun run(const SmtpTestServer &server) const
    {
        EmailStepRun r;
        r.action.EmailEtkin = true;
        r.action.EmailRaporEk = true;
        r.action.SmtpHost = QStringLiteral("127.0.0.1");
        r.action.SmtpPort = server.port();
        r.action.SmtpTls = false;
        r.scenarioId = 5;
        r.scenarioName = QStringLiteral("Gece");
        r.runAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        r.now = QDateTime(QDate(2026, 3, 1), QTime(11, 0));
        r.caFile = server.certificateFile();
        return r;
    }

    // Text that is not JSON gives an empty object, whose values read as empty strings, so
    // comparisons with expected text fail.
    static QJsonObject parsed(const SmtpTestServer::Received &message)
    {
        return QJsonDocument::fromJson(parseWithPythonEmail(message.content)).object();
    }

    std::unique_ptr<TfDm> m_dm;
    std::optional<Database> m_db;
    std::optional<PostActionConnectionScope> m_scope;
    QStringList m_log;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test would go on without a server.
#define START_OR_SKIP(server)                                                                                    \
    if (!(server).started())                                                                                      \
    GTEST_SKIP() << "SMTP test server did not start: " << (server).startError().toStdString()

/*
 * Adds a main database to the station fixture: the data module makes it, then its connection is
 * closed and the parameters are kept. The row helpers each open a connection of their own from
 * those parameters. Post-action log lines are captured on demand, through a sink that appends to a
 * list under a mutex.
 */
#include "support/scenario_db_fixture.h"

#include "delivery/postactions/post_action_log.h"
#include "support/db_rows.h"

void ScenarioDbFixture::SetUp()
{
    // The base goes first, because the data module makes its database in the product folder set up
    // there.
    StationFixture::SetUp();
    m_dm = std::make_unique<TfDm>();
    m_params = m_dm->conQDB1().params();
    m_dm->conQDB1().disconnect();
}

void ScenarioDbFixture::TearDown()
{
    // The sink holds `this`, so it has to be gone before the fixture is destroyed.
    if (m_capturing)
        SetPostActionLogSink(nullptr);
    // Released while the temporary folder and the settings store are still the test's own.
    m_dm.reset();
    StationFixture::TearDown();
}

int ScenarioDbFixture::addMeter(const QString &serial, const QString &comType, const QString &clist, int endBaud,
                                const QString &tcpIp, int tcpPort)
{
    Database db = open();
    db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, EndBaud, TcpIpNo, TcpPortNo, Pws, Mult) "
               "VALUES (:code, :serial, :kind, :clist, :baud, :ip, :port, :pws, 1)")
        .bind(":code", QStringLiteral("Meter ") + serial)
        .bind(":serial", serial)
        .bind(":kind", comType)
        .bind(":clist", clist)
        .bind(":baud", endBaud)
        .bind(":ip", tcpIp)
        .bind(":port", tcpPort)
        .bind(":pws", QStringLiteral("00000000"))
        .execute();
    return static_cast<int>(db.lastInsertRowId());
}

int ScenarioDbFixture::addScenario(const QString &name, const QList<int> &meterIds)
{
    Database db = open();
    db.prepare("INSERT INTO Senaryo (Ad) VALUES (:ad)").bind(":ad", name).execute();
    const int id = static_cast<int>(db.lastInsertRowId());
    for (const int meterId : meterIds)
        db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:sid, :mid)")
            .bind(":sid", id)
            .bind(":mid", meterId)
            .execute();
    return id;
}

QStringList ScenarioDbFixture::rows(std::string_view sql) const
{
    Database db = open();
    return queryRows(db, sql);
}

void ScenarioDbFixture::exec(std::string_view sql) const
{
    Database db = open();
    db.exec(sql);
}

void ScenarioDbFixture::capturePostActionLog()
{
    m_capturing = true;
    SetPostActionLogSink([this](const QString &tag, const QString &text) {
        // Pairs with the lock in postActionLog(), as lines may come while a test reads the list.
        const std::lock_guard lock(m_logMutex);
        m_postActionLog << tag + u'|' + text;
    });
}

QStringList ScenarioDbFixture::postActionLog() const
{
    const std::lock_guard lock(m_logMutex);
    return m_postActionLog;
}


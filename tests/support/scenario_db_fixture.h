#pragma once

#include "db/database.h"
#include "db/tf_dm.h"

#include "support/event_wait.h"
#include "support/station_fixture.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

// A station with its real encrypted main database made by the data module
// in the temporary product folder, for the scenario and post-action tests.
class ScenarioDbFixture : public StationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    DmConnection &conQDB1() { return m_dm->conQDB1(); }
    ConnectionParams params() const { return m_params; }
    Database open() const { return Database::open(m_params); }

    // A meter row; returns its id.
    int addMeter(const QString &serial, const QString &comType = QStringLiteral("RS485"),
                 const QString &clist = QStringLiteral("COM3"), int endBaud = 9600,
                 const QString &tcpIp = QString(), int tcpPort = 0);
    // A scenario row with its meters; returns its id.
    int addScenario(const QString &name, const QList<int> &meterIds);
    // Every row of a query, its columns joined with "|" (NULL as "<null>").
    QStringList rows(std::string_view sql) const;
    void exec(std::string_view sql) const;

    // From now on every post-action log line is kept as "tag|text" (any
    // thread); TearDown removes the sink.
    void capturePostActionLog();
    QStringList postActionLog() const;

    std::unique_ptr<TfDm> m_dm;

private:
    ConnectionParams m_params;
    mutable std::mutex m_logMutex;
    QStringList m_postActionLog;
    bool m_capturing = false;
};

#pragma once

#include "comm/tick_clock.h"
#include "db/database.h"
#include "db/dm_connection.h"
#include "db/tf_dm.h"
#include "support/event_wait.h"
#include "support/station_fixture.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string_view>

// A station for the reading groups and their readings: the real encrypted
// main database made by the data module in the temporary product folder (its
// connection left closed; the test reads on connections of its own), the
// channels' pauses at a twenty-fifth of their length, and the TCP channel's
// record of closed connections forgotten before and after.
class GroupReadingFixture : public StationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    TfDm &dm() const { return *m_dm; }
    DmConnection &conQDB1() { return m_dm->conQDB1(); }
    ConnectionParams params() const { return m_params; }
    Database open() const { return Database::open(m_params); }

    struct MeterRow
    {
        QString comType = QStringLiteral("RS485");
        QString clist = QStringLiteral("COM3");
        QString ip = {};
        int port = 0;
        int baud = 9600;
        bool autoRead = true;
        QString serial = QStringLiteral("12345678");
        QString code = {}; // empty: "M-" and the serial number
    };
    // A meter row with the password "00000000" and multiplier 1; returns its id.
    int addMeter(const MeterRow &meter);
    // An `OtoOkumaJob` row; returns its id.
    int addJobRow(const QString &key, const QString &cron, const QString &list, bool enabled = true,
                  const QString &tarihTipi = {});
    // Every row of a query, its columns joined with "|" (NULL as "<null>").
    QStringList rows(std::string_view sql) const;
    void exec(std::string_view sql) const;

    std::unique_ptr<TfDm> m_dm;

private:
    ScopedTickScale m_fastTicks{0.04};
    ConnectionParams m_params;
};

#pragma once

#include "db/database.h"
#include "db/dm_connection.h"
#include "db/tf_dm.h"
#include "readings/qt_printers.h"
#include "support/station_fixture.h"

#include <QStringList>

#include <memory>
#include <string_view>

// A station with its real encrypted main database, made by the data module
// in the temporary product folder; the test reads it back on a connection of
// its own.
class GroupsDbFixture : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        m_params = m_dm->conQDB1().parameterText();
        m_dm->conQDB1().disconnect();
    }

    void TearDown() override
    {
        m_dm.reset();
        StationFixture::TearDown();
    }

    DmConnection &conQDB1() { return m_dm->conQDB1(); }
    Database open() const { return Database::open(ConnectionParams::fromText(m_params)); }

    struct MeterRow
    {
        QString comType = QStringLiteral("RS485");
        QString clist = QStringLiteral("COM3");
        QString ip = {};
        int port = 0;
        int baud = 9600;
        bool autoRead = true;
        QString serial = QStringLiteral("12345678");
        QString code = {};
    };

    int addMeter(const MeterRow &m)
    {
        Database db = open();
        db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, "
                   "Mult, Auto) VALUES (:code, :serial, :type, :clist, :ip, :port, :baud, '00000000', 1, :auto)")
            .bind(":code", m.code.isEmpty() ? QStringLiteral("M-") + m.serial : m.code)
            .bind(":serial", m.serial)
            .bind(":type", m.comType)
            .bind(":clist", m.clist)
            .bind(":ip", m.ip)
            .bind(":port", m.port)
            .bind(":baud", m.baud)
            .bind(":auto", m.autoRead ? 1 : 0)
            .execute();
        return int(db.lastInsertRowId());
    }

    int addJobRow(const QString &key, const QString &cron, const QString &list, bool enabled = true,
                  const QString &tarihTipi = {})
    {
        Database db = open();
        db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled, TarihTipi) "
                   "VALUES (:key, :cron, :list, :enabled, :tip)")
            .bind(":key", key)
            .bind(":cron", cron)
            .bind(":list", list)
            .bind(":enabled", enabled)
            .bind(":tip", tarihTipi)
            .execute();
        return int(db.lastInsertRowId());
    }

    // Every row of a query, columns joined with "|" (NULL as "<null>").
    QStringList rows(std::string_view sql) const
    {
        Database db = open();
        Statement query = db.prepare(sql);
        QStringList result;
        while (query.step()) {
            QStringList columns;
            for (int i = 0; i < query.columnCount(); ++i)
                columns << (query.isNull(i) ? QStringLiteral("<null>") : query.text(i));
            result << columns.join(u'|');
        }
        return result;
    }

    void exec(std::string_view sql) const
    {
        Database db = open();
        db.exec(sql);
    }

    std::unique_ptr<TfDm> m_dm;
    QString m_params;
};

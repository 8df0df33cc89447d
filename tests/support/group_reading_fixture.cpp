/*
 * Prepares a station's main database for each test and gives the test short ways to fill and read
 * it. The data module creates the database and supplies the connection parameters, then its
 * connection is closed. Each helper opens a connection of its own from those parameters and drops
 * it on return, so SetUp must have run before any of them.
 */
#include "support/group_reading_fixture.h"

#include "comm/kanal_log.h"
#include "support/db_rows.h"

void GroupReadingFixture::SetUp()
{
    StationFixture::SetUp();
    ForgetTcpKanalCloses();
    m_dm = std::make_unique<TfDm>();
    // Taken while the module is at hand: open() builds each later connection from this copy.
    m_params = m_dm->conQDB1().params();
    m_dm->conQDB1().disconnect();
}

void GroupReadingFixture::TearDown()
{
    // The data module goes before the base fixture takes down the station it was made in.
    m_dm.reset();
    ForgetTcpKanalCloses();
    StationFixture::TearDown();
}

int GroupReadingFixture::addMeter(const MeterRow &meter)
{
    Database db = open();
    // With the default serial and no code, the meter's code becomes "M-12345678".
    db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, "
               "Mult, Auto) VALUES (:code, :serial, :type, :clist, :ip, :port, :baud, '00000000', 1, :auto)")
        .bind(":code", meter.code.isEmpty() ? QStringLiteral("M-") + meter.serial : meter.code)
        .bind(":serial", meter.serial)
        .bind(":type", meter.comType)
        .bind(":clist", meter.clist)
        .bind(":ip", meter.ip)
        .bind(":port", meter.port)
        .bind(":baud", meter.baud)
        .bind(":auto", meter.autoRead ? 1 : 0)
        .execute();
    // Asked on the connection that made the insert, as the last row id belongs to a connection.
    return int(db.lastInsertRowId());
}

int GroupReadingFixture::addJobRow(const QString &key, const QString &cron, const QString &list, bool enabled,
                                   const QString &tarihTipi)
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

QStringList GroupReadingFixture::rows(std::string_view sql) const
{
    Database db = open();
    return queryRows(db, sql);
}

void GroupReadingFixture::exec(std::string_view sql) const
{
    Database db = open();
    db.exec(sql);
}


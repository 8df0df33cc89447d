/*
 * Sets up and clears away the station database for the reading tests. Reads and inserts each open
 * a short connection of their own from the saved parameters.
 */
#include "readings_db_fixture.h"
#include "support/db_rows.h"

ReadingsDbFixture::ReadingsDbFixture()
{
    StationFixture::SetUp();
    m_dm = std::make_unique<TfDm>();
    m_params = m_dm->conQDB1().params();
    // Tests start with the data module's connection closed; one that needs it open connects it
    // itself.
    m_dm->conQDB1().disconnect();
}

void ReadingsDbFixture::TearDown()
{
    // The data module goes first, while the station it was created in still exists.
    m_dm.reset();
    StationFixture::TearDown();
}

Database ReadingsDbFixture::open() const
{
    return Database::open(m_params);
}

int ReadingsDbFixture::addMeter(const QString &serial)
{
    Database db = open();
    db.prepare("INSERT INTO Meter (MeterCode, SerialNumber) VALUES (:code, :serial)")
        .bind(":code", QStringLiteral("Meter ") + serial)
        .bind(":serial", serial)
        .execute();
    // The id belongs to this connection, so it must be read before db closes.
    return static_cast<int>(db.lastInsertRowId());
}

QStringList ReadingsDbFixture::rows(std::string_view sql) const
{
    Database db = open();
    return queryRows(db, sql);
}

void ReadingsDbFixture::exec(std::string_view sql) const
{
    Database db = open();
    db.exec(sql);
}

#include "readings_db_fixture.h"

ReadingsDbFixture::ReadingsDbFixture()
{
    StationFixture::SetUp();
    m_dm = std::make_unique<TfDm>();
    m_params = m_dm->conQDB1().params();
    m_dm->conQDB1().disconnect();
}

void ReadingsDbFixture::TearDown()
{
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
    return static_cast<int>(db.lastInsertRowId());
}

QStringList ReadingsDbFixture::rows(std::string_view sql) const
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

void ReadingsDbFixture::exec(std::string_view sql) const
{
    Database db = open();
    db.exec(sql);
}

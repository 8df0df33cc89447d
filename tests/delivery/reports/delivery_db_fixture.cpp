/*
 * Builds the database that the delivery tests read and fills it row by row. SetUp lets TfDm create
 * the database, keeps its connection parameters and opens a separate connection, through which the
 * add methods and the tests work until TearDown. addMeter and addScenario return the new row's id,
 * which the methods for profiles, channels, indexes, displays and scenarios take to link their
 * rows. runPythonReader stands apart from the fixture and hands output to a Python program for an
 * independent check.
 */
#include "delivery_db_fixture.h"

#include "support/report_rows.h"

#include <QProcess>

void DeliveryDbFixture::SetUp()
{
    // Must come first: the data module creates its database inside the temporary product folder.
    StationFixture::SetUp();
    m_dm = std::make_unique<TfDm>();
    // Kept as a copy, so params() can still serve further connections after the module's own one
    // is closed on the next line.
    m_params = m_dm->conQDB1().params();
    m_dm->conQDB1().disconnect();
    m_db = std::make_unique<Database>(Database::open(params()));
}

void DeliveryDbFixture::TearDown()
{
    // Reverse order of SetUp: the tests' connection closes first, then the data module goes, and
    // only then the station around them.
    m_db.reset();
    m_dm.reset();
    StationFixture::TearDown();
}

ConnectionParams DeliveryDbFixture::params() const
{
    return m_params;
}

int DeliveryDbFixture::addMeter(const QString &serial, double mult)
{
    // The company name holds quotes and an ampersand on purpose of the data: serial 1 gives Firma
    // "1" & Ortak, so a report that writes it has to escape it properly.
    db().prepare("INSERT INTO Meter (MeterCode, SerialNumber, Mult, AboneNo, FirmaAdi) "
                 "VALUES (:code, :serial, :mult, :abone, :firma)")
        .bind(":code", QStringLiteral("Meter ") + serial)
        .bind(":serial", serial)
        .bind(":mult", mult)
        .bind(":abone", QStringLiteral("A-") + serial)
        .bind(":firma", QStringLiteral("Firma \"%1\" & Ortak").arg(serial))
        .execute();
    return static_cast<int>(db().lastInsertRowId());
}

void DeliveryDbFixture::addProfile(const char *table, int meterId, const QString &stamp,
                                   const std::vector<double> &values, const QString &readAt)
{
    // The column list grows with the values: two values give "MeterId, MeterDateTime, ReadAt, c1,
    // c2" and the matching placeholders ":c1" and ":c2".
    QString columns = QStringLiteral("MeterId, MeterDateTime, ReadAt");
    QString params = QStringLiteral(":mid, :at, :readAt");
    for (size_t i = 0; i < values.size(); ++i) {
        columns += QStringLiteral(", c%1").arg(i + 1);
        params += QStringLiteral(", :c%1").arg(i + 1);
    }
    // A table name can't be bound as a parameter, so it goes into the text and must be a name from
    // the test's code. The three texts are filled in by a single arg call, which doesn't search
    // inserted text for further markers.
    Statement insert = db().prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(table), columns, params).toStdString());
    insert.bind(":mid", meterId).bind(":at", stamp);
    // No read time is stored as NULL, not as an empty text.
    if (readAt.isEmpty())
        insert.bindNull(":readAt");
    else
        insert.bind(":readAt", readAt);
    for (size_t i = 0; i < values.size(); ++i)
        insert.bind(QStringLiteral(":c%1").arg(i + 1).toStdString(), values[i]);
    insert.execute();
}

void DeliveryDbFixture::addChannel(int meterId, const QString &kanType, int index, const QString &obis,
                                   const QString &unit, const QString &name)
{
    db().prepare("INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd) "
                 "VALUES (:mid, :type, :idx, :obis, :unit, :name)")
        .bind(":mid", meterId)
        .bind(":type", kanType)
        .bind(":idx", index)
        .bind(":obis", obis)
        .bind(":unit", unit)
        .bind(":name", name)
        .execute();
}

void DeliveryDbFixture::addIndex(int meterId, const QString &obis, const QString &historiId, const QString &value,
                                 const QString &stamp, const QString &readAt)
{
    // The unit "kWh" goes into the Exponent column, and the description is the same for every row.
    db().prepare("INSERT INTO MeterTable (MeterId, ObisCode, HistoriID, Val1, Exponent, Description, "
                 "MeterDateTime, ReadAt) VALUES (:mid, :obis, :hid, :val, 'kWh', 'Aktif', :at, :readAt)")
        .bind(":mid", meterId)
        .bind(":obis", obis)
        .bind(":hid", historiId)
        .bind(":val", value)
        .bind(":at", stamp)
        .bindValue(":readAt", readAt.isEmpty() ? QVariant() : QVariant(readAt))
        .execute();
}

void DeliveryDbFixture::addDisplay(int meterId, const QString &stamp, const QString &obis, const QString &value,
                                   const QString &unit)
{
    db().prepare("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1, Unit) "
                 "VALUES (:mid, :at, :obis, :val, :unit)")
        .bind(":mid", meterId)
        .bind(":at", stamp)
        .bind(":obis", obis)
        .bind(":val", value)
        .bind(":unit", unit)
        .execute();
}

int DeliveryDbFixture::addScenario(const QString &name, const QList<int> &meters)
{
    db().prepare("INSERT INTO Senaryo (Ad) VALUES (:name)").bind(":name", name).execute();
    // Read before the loop, because each insert into SenaryoSayac may change the last row id of
    // this connection.
    const int id = static_cast<int>(db().lastInsertRowId());
    for (int meter : meters)
        db().prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:sid, :mid)")
            .bind(":sid", id)
            .bind(":mid", meter)
            .execute();
    return id;
}

int DeliveryDbFixture::addReport(const QString &name, const std::vector<QPair<QString, QString>> &columns)
{
    return insertReport(db(), name, columns);
}

QStringList DeliveryDbFixture::rows(Statement statement)
{
    QStringList result;
    while (statement.step()) {
        QStringList columns;
        // NULL gets its own mark, so a test can tell it from an empty text.
        for (int i = 0; i < statement.columnCount(); ++i)
            columns << (statement.isNull(i) ? QStringLiteral("<null>") : statement.text(i));
        result << columns.join(u'|');
    }
    return result;
}

QString runPythonReader(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The program text follows -c, so the script finds the arguments from sys.argv[1] on.
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + arguments);
    // EXPECT and not ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(process.waitForStarted(30000)) << "python3 did not start";
    process.waitForFinished(120000);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

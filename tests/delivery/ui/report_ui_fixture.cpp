/*
 * Sets up and feeds the database behind the report window tests, and gives them helpers for
 * waiting, screenshots and running Python. SetUp builds the station, then the data module, then a
 * separate connection for the test, and TearDown releases them in reverse. The add functions write
 * through that connection, and addMeter returns the id that the channel and profile rows refer to.
 */
#include "report_ui_fixture.h"

#include "support/kept_grab.h"
#include "support/report_rows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QProcess>
#include <QWidget>

void ReportUiFixture::SetUp()
{
    StationFixture::SetUp();
    m_dm = std::make_unique<TfDm>();
    // The connection parameters come from the data module, so it must exist first; its own
    // connection is then closed.
    m_db = std::make_unique<Database>(Database::open(m_dm->conQDB1().params()));
    m_dm->conQDB1().disconnect();
}

void ReportUiFixture::TearDown()
{
    m_db.reset();
    m_dm.reset();
    StationFixture::TearDown();
}

int ReportUiFixture::addMeter(const QString &code, const QString &serial, double mult)
{
    db().prepare("INSERT INTO Meter (MeterCode, SerialNumber, Mult, MeterType) VALUES (:c, :s, :m, 'EMH')")
        .bind(":c", code)
        .bind(":s", serial)
        .bind(":m", mult)
        .execute();
    // Holds the new meter's id only until the next insert on this connection, so it is read
    // straight away.
    return static_cast<int>(db().lastInsertRowId());
}

void ReportUiFixture::addChannel(int meterId, int index, const QString &obis, const QString &unit)
{
    db().prepare("INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit) "
                 "VALUES (:mid, 'P.01', :idx, :obis, :unit)")
        .bind(":mid", meterId)
        .bind(":idx", index)
        .bind(":obis", obis)
        .bind(":unit", unit)
        .execute();
}

void ReportUiFixture::addProfile(int meterId, const QString &stamp, double c1, double c2)
{
    db().prepare("INSERT INTO MeterData (MeterId, MeterDateTime, c1, c2) VALUES (:mid, :at, :c1, :c2)")
        .bind(":mid", meterId)
        .bind(":at", stamp)
        .bind(":c1", c1)
        .bind(":c2", c2)
        .execute();
}

int ReportUiFixture::addReport(const QString &name, const std::vector<std::pair<QString, QString>> &columns)
{
    return insertReport(db(), name, columns);
}

// Each pass handles events for up to 20 ms. The condition is tested once more after the last
// events, so the result is the state at return and false means the time ran out.
bool ReportUiFixture::waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

void ReportUiFixture::save(QWidget &widget, const QString &name)
{
    keepGrab(widget, QStringLiteral("%1.png").arg(name));
}

QString ReportUiFixture::python(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + arguments);
    process.waitForFinished(60000);
    // A failing script marks the test as failed and shows its error output, but does not end it;
    // the caller still receives whatever was printed.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

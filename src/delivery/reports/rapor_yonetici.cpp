/*
 * Holds the state of the report editor and fills it from the database: reports, meters, the
 * channels of the chosen meter, and the fields and columns of the chosen report. open loads the
 * lists, and loading the meters also loads the channels of the first one. selectReport replaces
 * the report's fields and columns and empties the column editor. Selections are kept as indexes
 * with -1 for none, so a load that replaces a list also resets its index.
 */
#include "delivery/reports/rapor_yonetici.h"

#include "db/dm_connection.h"
#include "delivery/postactions/post_action_templates.h"
#include "delivery/reports/obis_short_names.h"
#include "delivery/reports/report_sql.h"
#include "platform/shared_folders.h"
#include "util/code_names.h"

#include <QDir>
#include <QLocale>

namespace {

constexpr int kDailyMinutes = 1440;
// 30 days of 1440 minutes, used as the stored mark of the monthly choice.
constexpr int kMonthlyMinutes = 43200;

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

// Tries a full time stamp first, cutting off anything after the seconds, then the date alone.
// "2024-03-05" fails the first format and is read by the second; text that fits neither gives the
// fallback.
QDate storedDate(const QString &text, const QDate &fallback)
{
    const QDateTime stamp = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (stamp.isValid())
        return stamp.date();
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day : fallback;
}

} // namespace

TfrmRaporYonetici::TfrmRaporYonetici(DmConnection &connection, Ask ask)
    : m_connection(connection)
    , m_ask(std::move(ask))
{
    dateFrom = firstOfMonth(QDate::currentDate());
    dateTo = QDate::currentDate();
}

const QStringList &TfrmRaporYonetici::intervalChoices()
{
    // The two words must stay the same as those compared in intervalMinutes, or the choice would
    // fall back to 15 there.
    static const QStringList choices{QStringLiteral("5"),      QStringLiteral("10"), QStringLiteral("15"),
                                     QStringLiteral("30"),     QStringLiteral("60"), QStringLiteral("Günlük"),
                                     QStringLiteral("Aylık")};
    return choices;
}

// Day and month are matched as words before the number is read. Text that is no number, or a
// number of 0 or less, counts as 15.
int TfrmRaporYonetici::intervalMinutes(const QString &choice)
{
    if (choice == u"Günlük")
        return kDailyMinutes;
    if (choice == u"Aylık")
        return kMonthlyMinutes;
    bool ok = false;
    const int minutes = choice.trimmed().toInt(&ok);
    return ok && minutes > 0 ? minutes : 15;
}

// The reverse of intervalMinutes for stored values: 1440 gives the daily word and 60 gives "60". A
// number outside intervalChoices, such as 45, is returned as it is.
QString TfrmRaporYonetici::intervalChoice(int minutes)
{
    if (minutes == kDailyMinutes)
        return QStringLiteral("Günlük");
    if (minutes == kMonthlyMinutes)
        return QStringLiteral("Aylık");
    return QString::number(minutes);
}

void TfrmRaporYonetici::open()
{
    LoadMeterList();
    LoadReportList();
}

void TfrmRaporYonetici::LoadReportList()
{
    ConnectionHold hold(m_connection);
    Statement query = hold.db().prepare("SELECT Id, Ad FROM Rapor ORDER BY Ad");
    m_reports.clear();
    while (query.step())
        m_reports << Item{query.integer(0), query.text(1)};
}

void TfrmRaporYonetici::LoadMeterList()
{
    {
        // The inner block ends this hold before LoadChannelList takes its own.
        ConnectionHold hold(m_connection);
        Statement query = hold.db().prepare("SELECT Id, MeterCode, SerialNumber FROM Meter ORDER BY MeterCode");
        m_meters.clear();
        while (query.step())
            m_meters << Item{query.integer(0), QStringLiteral("%1 - %2 (%3)").arg(query.text(0), query.text(1),
                                                                                  query.text(2))};
    }
    meterIndex = m_meters.isEmpty() ? -1 : 0;
    // Cleared here as well, so that without any meter no channels of an earlier one remain.
    m_channels.clear();
    channelIndex = -1;
    if (meterIndex == 0)
        LoadChannelList(m_meters.first().id);
}

// Builds one entry per stored channel of the two listed profile types. The name comes from the
// channel itself, else from the stored code names of the meter's type, else from the short name of
// the code. An entry reads like "c3 - 1.8.0 [kWh] (name)", with the unit and name parts left out
// when empty.
void TfrmRaporYonetici::LoadChannelList(int meterId)
{
    ConnectionHold hold(m_connection);
    QString brand;
    {
        Statement query = hold.db().prepare("SELECT MeterType FROM Meter WHERE Id=:mid");
        query.bind(":mid", meterId);
        if (query.step())
            brand = query.text(0);
    }
    Statement query = hold.db().prepare(
        "SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
        "WHERE MeterId=:mid AND KanType IN ('P.01','P.02') ORDER BY KanalIdx");
    query.bind(":mid", meterId);
    m_channels.clear();
    while (query.step()) {
        const int index = query.integer(0);
        const QString obis = query.text(1);
        const QString unit = query.text(2);
        QString name = query.text(3);
        if (name.isEmpty() && !brand.isEmpty() && !obis.isEmpty())
            name = storedKodAd(brand, obis, 0);
        if (name.isEmpty())
            name = ObisShortName(obis);
        QString text = QStringLiteral("c%1 - %2").arg(index).arg(obis);
        if (!unit.isEmpty())
            text += QStringLiteral(" [%1]").arg(unit);
        if (!name.isEmpty())
            text += QStringLiteral(" (%1)").arg(name);
        m_channels << Item{index, text};
    }
    // A meter without stored channels still offers c1 to c16, so the list is never empty here and
    // index 0 below is valid.
    if (m_channels.isEmpty()) {
        for (int i = 1; i <= 16; ++i)
            m_channels << Item{i, QStringLiteral("c%1").arg(i)};
    }
    channelIndex = 0;
}

// The id is set before loading and stays set even if LoadReport finds no row.
void TfrmRaporYonetici::selectReport(int raporId)
{
    m_currentRaporId = raporId;
    LoadReport(raporId);
    LoadColumns(raporId);
    ClearColumnEditor();
}

void TfrmRaporYonetici::LoadReport(int raporId)
{
    ConnectionHold hold(m_connection);
    Statement query = hold.db().prepare("SELECT Ad, DateFrom, DateTo, IntervalMin FROM Rapor WHERE Id=:id");
    query.bind(":id", raporId);
    // Without a row the name, dates and interval keep the values they had.
    if (!query.step())
        return;
    raporAd = query.text(0);
    // An unreadable start falls back to 30 days before today and an unreadable end to today.
    dateFrom = storedDate(query.text(1), QDate::currentDate().addDays(-30));
    dateTo = storedDate(query.text(2), QDate::currentDate());
    interval = intervalChoice(query.integer(3));
}

void TfrmRaporYonetici::LoadColumns(int raporId)
{
    ConnectionHold hold(m_connection);
    // The Id as second key gives columns with the same KolIdx a fixed order.
    Statement query = hold.db().prepare(
        "SELECT Id, KolIdx, KolAd, Formul FROM RaporKolon WHERE RaporId=:rid ORDER BY KolIdx, Id");
    query.bind(":rid", raporId);
    m_columns.clear();
    while (query.step())
        m_columns << Kolon{query.integer(0), query.integer(1), query.text(2), query.text(3)};
    // The old row number would point into the replaced list.
    m_selectedRow = -1;
}

void TfrmRaporYonetici::ClearColumnEditor()
{
    kolAd.clear();
    formul.clear();
}

// Gives 0 for an index outside the list, which selectMeter takes as no meter.
int TfrmRaporYonetici::selectedMeterId() const
{
    return meterIndex >= 0 && meterIndex < m_meters.size() ? m_meters[meterIndex].id : 0;
}

void TfrmRaporYonetici::selectMeter(int index)
{
    // The index is stored unchecked; if it names no meter, the channel list stays as it was.
    meterIndex = index;
    if (const int id = selectedMeterId(); id > 0)
        LoadChannelList(id);
}

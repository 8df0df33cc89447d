#include "readings/views/inspection_presenter.h"

#include "db/dm_connection.h"
#include "readings/osf_export.h"
#include "readings/reading_files.h"
#include "readings/stored_time.h"
#include "readings/views/channel_captions.h"
#include "readings/views/grouped_queries.h"
#include "readings/views/inspection_columns.h"
#include "readings/views/inspection_queries.h"
#include "readings/views/interval_buckets.h"
#include "readings/views/view_export.h"
#include "util/lang_res.h"

#include <exception>

namespace {

// The meter's description and serial number (both empty when it is gone).
std::pair<QString, QString> meterNames(Database &db, int meterId)
{
    Statement meter = db.prepare("SELECT MeterCode, SerialNumber FROM Meter WHERE Id = :m");
    meter.bind(":m", meterId);
    if (!meter.step())
        return {};
    return {meter.text(0), meter.text(1)};
}

QString panelName(InspectionPresenter::Pane pane)
{
    using Pane = InspectionPresenter::Pane;
    switch (pane) {
    case Pane::MeterList:
        return QStringLiteral("Tablo");
    case Pane::Index:
        return QStringLiteral("Endeks");
    case Pane::ScreenLog:
        return QStringLiteral("EkranKaydi");
    case Pane::Osf:
        return QStringLiteral("OSF");
    case Pane::Profile:
        return QStringLiteral("Profil");
    case Pane::RawProfile:
        return QStringLiteral("Profil-Ham");
    case Pane::Events:
        return QStringLiteral("Olay");
    case Pane::Notifications:
        break;
    }
    return {};
}

} // namespace

InspectionPresenter::InspectionPresenter(DmConnection &connection, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_meters(new ViewRowsModel(meterListColumns(), this)),
      m_index(new ViewRowsModel(indexColumns(), this)),
      m_screenLog(new ViewRowsModel(screenLogColumns(), this)),
      m_osf(new ViewRowsModel(osfColumns(), this)),
      m_profile(new ViewRowsModel(profileColumns(true), this)),
      m_rawProfile(new ViewRowsModel(profileColumns(false), this)),
      m_events(new ViewRowsModel(eventColumns(), this)),
      m_notifications(new ViewRowsModel(notificationColumns(), this))
{
    const auto [from, to] = monthRangeOf(QDate::currentDate());
    m_from = from;
    m_to = to;
    m_intervalItems = intervalItemsFor(15);
    m_filterItems = {GetLangResText(361)};
}

ViewRowsModel *InspectionPresenter::model(Pane pane) const
{
    switch (pane) {
    case Pane::MeterList:
        return m_meters;
    case Pane::Index:
        return m_index;
    case Pane::ScreenLog:
        return m_screenLog;
    case Pane::Osf:
        return m_osf;
    case Pane::Profile:
        return m_profile;
    case Pane::RawProfile:
        return m_rawProfile;
    case Pane::Events:
        return m_events;
    case Pane::Notifications:
        return m_notifications;
    }
    return nullptr;
}

void InspectionPresenter::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &error) {
        // A locked or failing query leaves the pane as it was; the next
        // trigger tries again.
        Q_EMIT queryFailed(QString::fromUtf8(error.what()));
    }
}

void InspectionPresenter::setRange(const QDateTime &from, const QDateTime &to)
{
    m_from = from;
    m_to = to;
    Q_EMIT rangeChanged(from, to);
}

void InspectionPresenter::refresh()
{
    guarded([this] {
        ConnectionHold hold(m_connection);
        m_meters->setRows(queryMeterList(hold.db()));
    });
    if (!m_ready || m_meters->rowCount() == 0)
        return;
    if (m_meterId <= 0) {
        showMeter(m_meters->rows().value(0, QStringLiteral("Id")).toInt());
        return;
    }
    if (m_meters->findRow(QStringLiteral("Id"), QString::number(m_meterId)) >= 0)
        showMeter(m_meterId);
}

void InspectionPresenter::showMeter(int meterId)
{
    if (meterId <= 0 || m_refreshing)
        return;
    m_refreshing = true;
    m_meterId = meterId;
    Q_EMIT meterShown(meterId);
    guarded([this] { refreshIndex(); });
    guarded([this] {
        if (m_ensureDisplaySchema)
            m_ensureDisplaySchema();
        fillFilter();
        refreshScreenLog();
    });
    guarded([this] {
        fillIntervalItems();
        refreshOsf();
    });
    guarded([this] { refreshProfile(); });
    guarded([this] { refreshEvents(); });
    refreshNotifications(meterId);
    guarded([this] { applyCaptions(); });
    m_refreshing = false;
}

void InspectionPresenter::applyDates(const QDate &start, const QDate &endInclusive)
{
    setRange(QDateTime(start, QTime(0, 0)), QDateTime(endInclusive.addDays(1), QTime(0, 0)));
    if (m_meterId > 0)
        showMeter(m_meterId);
}

void InspectionPresenter::setIntervalText(const QString &text)
{
    m_intervalText = text;
    if (m_meterId <= 0)
        return;
    guarded([this] {
        refreshOsf();
        refreshProfile();
    });
}

void InspectionPresenter::setFilterIndex(int index)
{
    m_filterIndex = index;
    if (m_meterId > 0)
        guarded([this] { refreshScreenLog(); });
}

void InspectionPresenter::refreshIndex()
{
    ConnectionHold hold(m_connection);
    m_index->setRows(queryIndexValues(hold.db(), m_meterId));
}

void InspectionPresenter::fillFilter()
{
    const QString remembered = m_filterItems.value(m_filterIndex);
    QStringList items{GetLangResText(361)};
    {
        ConnectionHold hold(m_connection);
        items << screenLogFilterItems(hold.db(), m_meterId);
    }
    const qsizetype again = items.indexOf(remembered, 1);
    m_filterItems = items;
    m_filterIndex = again > 0 ? static_cast<int>(again) : 0;
    Q_EMIT editorsChanged();
}

void InspectionPresenter::refreshScreenLog()
{
    ConnectionHold hold(m_connection);
    const QString code = screenLogFilterCode(m_filterItems.value(m_filterIndex), m_filterIndex);
    m_screenLog->setRows(queryScreenLog(hold.db(), m_meterId, storedRange(m_from, m_to), code));
}

void InspectionPresenter::fillIntervalItems()
{
    ConnectionHold hold(m_connection);
    m_intervalItems = intervalItemsFor(guessRecordingMinutes(hold.db(), m_meterId));
    m_intervalText = intervalItemToKeep(m_intervalItems, m_intervalText);
    Q_EMIT editorsChanged();
}

void InspectionPresenter::refreshOsf()
{
    ConnectionHold hold(m_connection);
    const IntervalBucket bucket = bucketForIntervalText(m_intervalText);
    ViewRows rows = queryGroupedOsf(hold.db(), m_meterId, storedRange(m_from, m_to), bucket);
    if (rows.rows.isEmpty()) {
        const QString newest = newestOsfTime(hold.db(), m_meterId);
        if (!newest.isEmpty()) {
            QDateTime when = QDateTime::fromString(newest.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!when.isValid())
                when = QDateTime(QDate::fromString(newest.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
            if (!when.isValid())
                when = QDateTime::currentDateTime();
            const auto [from, to] = monthRangeOf(when.date());
            setRange(from, to);
            rows = queryGroupedOsf(hold.db(), m_meterId, storedRange(m_from, m_to), bucket);
        }
    }
    m_osf->setRows(std::move(rows));
}

void InspectionPresenter::refreshProfile()
{
    ConnectionHold hold(m_connection);
    const IntervalBucket bucket = bucketForIntervalText(m_intervalText);
    GroupedProfile grouped = queryGroupedProfile(hold.db(), m_meterId, storedRange(m_from, m_to), bucket);
    m_profile->setRows(std::move(grouped.multiplied));
    m_rawProfile->setRows(std::move(grouped.plain));
}

void InspectionPresenter::refreshEvents()
{
    ConnectionHold hold(m_connection);
    m_events->setRows(queryEvents(hold.db(), m_meterId, storedRange(m_from, m_to)));
}

void InspectionPresenter::refreshNotifications(int meterId)
{
    if (meterId <= 0)
        return;
    guarded([this, meterId] {
        ConnectionHold hold(m_connection);
        m_notifications->setRows(queryNotifications(hold.db(), meterId, storedRange(m_from, m_to)));
    });
}

void InspectionPresenter::applyCaptions()
{
    ConnectionHold hold(m_connection);
    const ChannelCaptions osf = osfCaptions(hold.db(), m_meterId, GetLangResDil());
    for (auto it = osf.captions.cbegin(); it != osf.captions.cend(); ++it)
        m_osf->setCaption(it.key(), it.value());
    const ChannelCaptions profile = profileCaptions(hold.db(), m_meterId);
    for (int channel = 1; channel <= 16; ++channel) {
        const QString plain = QStringLiteral("c%1").arg(channel);
        const QString multiplied = plain + u'x';
        m_rawProfile->setCaption(plain, profile.captions.value(plain));
        m_profile->setCaption(multiplied, profile.captions.value(multiplied));
        const bool used = profile.usedChannels.contains(channel);
        m_rawProfile->setVisible(plain, used);
        m_profile->setVisible(multiplied, used);
    }
}

bool InspectionPresenter::prepareOsfSheet(const QDate &startEditorDate, OsfExportRequest &request)
{
    if (m_meterId <= 0)
        return false;
    const auto [from, to] = monthRangeOf(startEditorDate);
    setRange(from, to);
    ConnectionHold hold(m_connection);
    Statement meter = hold.db().prepare("SELECT MeterCode, SerialNumber, Mult FROM Meter WHERE Id = :m");
    meter.bind(":m", m_meterId);
    if (!meter.step())
        return false;
    request.preset = QStringLiteral("Tarih Aralığı");
    request.from = m_from;
    request.to = m_to;
    request.lang = GetLangResDil();
    request.ctx = TSayacKontekst();
    request.ctx.SayId = m_meterId;
    request.ctx.SayDes = meter.text(0);
    request.ctx.SaySer = meter.text(1);
    request.ctx.Carpan = meter.real(2);
    request.ctx.Grup = QStringLiteral("OSF");
    request.ctx.ExcelKaydet = true;
    request.ctx.ExcelGoster = true;
    return true;
}

QString InspectionPresenter::exportPane(Pane pane, const QDateTime &now)
{
    const QString panel = panelName(pane);
    if (panel.isEmpty())
        return {};
    ConnectionHold hold(m_connection);
    const auto [code, serial] = meterNames(hold.db(), m_meterId);
    const QString folder = meterDataFolder(serial, code) + u'/' + safeFileName(panel);
    const QString path = folder + u'/'
                         + safeFileName(now.toString(QStringLiteral("yyyy_MMdd_HHmmss")) + u'_' + serial + u'_' + panel
                                        + QStringLiteral(".xlsx"));
    writeViewRowsXlsx(path, panel, *model(pane));
    return path;
}

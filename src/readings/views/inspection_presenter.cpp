/*
 * Holds the state of the inspection page (meter, range, interval and filter) and refills its
 * panes. A change updates the state and calls request, which gathers the wanted parts and asks the
 * filler; prepareFill then copies the state into a job, the job reads the database, and applyFill
 * moves the result into the models and back into the state. While the page is hidden, requests
 * only mark it stale, and showing it again triggers one full refresh. The two export methods read
 * the meter over a held connection instead of going through a fill.
 */
#include "readings/views/inspection_presenter.h"

#include "db/dm_connection.h"
#include "readings/osf_export.h"
#include "readings/reading_files.h"
#include "readings/stored_time.h"
#include "readings/views/inspection_columns.h"
#include "readings/views/inspection_queries.h"
#include "readings/views/interval_buckets.h"
#include "readings/views/view_export.h"
#include "util/lang_res.h"

#include <exception>
#include <memory>
#include <utility>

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

// The name serves as subfolder, part of the file name and sheet title. Notifications has none, and
// the empty text is what keeps exportPane from writing that pane.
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

// The columns of the OSF pane with the captions of the meter's channels.
QList<ViewColumn> osfColumnsOf(QList<ViewColumn> columns, const ChannelCaptions &captions)
{
    // A field without an entry, such as MeterDateTime, keeps the caption it has.
    for (ViewColumn &column : columns) {
        const auto caption = captions.captions.constFind(column.field);
        if (caption != captions.captions.cend())
            column.caption = *caption;
    }
    return columns;
}

// The columns of a profile pane: the channels' captions, and only the
// channels in use shown. `suffix` is the channels' field suffix ("x" for the
// multiplied pane).
QList<ViewColumn> profileColumnsOf(QList<ViewColumn> columns, const ChannelCaptions &captions, const QString &suffix)
{
    // Fields are compared whole, so "c1" matches neither "c10" nor "c1x". The time column matches
    // no channel and stays visible.
    for (int channel = 1; channel <= 16; ++channel) {
        const QString field = QStringLiteral("c%1").arg(channel) + suffix;
        for (ViewColumn &column : columns) {
            if (column.field != field)
                continue;
            column.caption = captions.captions.value(field);
            column.visible = captions.usedChannels.contains(channel);
        }
    }
    return columns;
}

constexpr qint64 kFillGapMs = 200;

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
      m_notifications(new ViewRowsModel(notificationColumns(), this)),
      m_filler(new ViewFiller(connection.params(), kFillGapMs, [this] { return prepareFill(); }, this))
{
    connect(m_filler, &ViewFiller::fillFailed, this, &InspectionPresenter::queryFailed);
    // The rows a fill replaces are freed by the filler's worker.
    for (ViewRowsModel *pane : {m_meters, m_index, m_screenLog, m_osf, m_profile, m_rawProfile, m_events,
                                m_notifications})
        pane->setDisposal([filler = m_filler](ViewRows &&old) {
            // The old rows are moved, not copied, into the shared pointer, so handing them over
            // stays cheap on large panes. An empty set is not worth handing over.
            if (!old.rows.isEmpty())
                filler->discard(std::make_shared<ViewRows>(std::move(old)));
        });
    const auto [from, to] = monthRangeOf(QDate::currentDate());
    m_from = from;
    m_to = to;
    // A starting list for 15 minutes; a fill that reads the interval items replaces it with one
    // based on the meter's guessed recording minutes.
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

// Stores and announces the range but requests no fill. Callers that need new rows ask for them
// themselves; applyFill must not, since its rows were already read for the moved range.
void InspectionPresenter::setRange(const QDateTime &from, const QDateTime &to)
{
    m_from = from;
    m_to = to;
    Q_EMIT rangeChanged(from, to);
}

// m_shown has to be set before refresh, or request would just mark the page stale again. One flag
// is enough for all missed requests because refresh asks for every part.
void InspectionPresenter::setShown(bool shown)
{
    m_shown = shown;
    if (shown && m_stale) {
        m_stale = false;
        refresh();
    }
}

void InspectionPresenter::request(Parts parts)
{
    if (!m_shown) {
        m_stale = true;
        return;
    }
    // Parts add up until a fill starts: Osf and Profile followed by ScreenLog end up as one job
    // with all three.
    m_wanted |= parts;
    m_filler->request();
}

ViewFiller::Work InspectionPresenter::prepareFill()
{
    InspectionFillJob job;
    // Taking the parts empties m_wanted, so requests made while this fill runs gather for the next
    // one.
    job.parts = std::exchange(m_wanted, {});
    // The page was hidden between the request and this call. The parts have already been taken
    // out, so the stale flag is what brings them back later.
    if (!m_shown) {
        m_stale = true;
        return {};
    }
    // Only a job that reads the filter items or the screen log runs the schema step. If it throws,
    // just those two parts are dropped and the other panes are still filled.
    if (job.parts & (Parts(Part::FilterItems) | Part::ScreenLog) && m_ensureDisplaySchema) {
        try {
            m_ensureDisplaySchema();
        } catch (const std::exception &error) {
            job.parts &= ~(Parts(Part::FilterItems) | Part::ScreenLog);
            Q_EMIT queryFailed(QString::fromUtf8(error.what()));
        }
    }
    // Without a meter there is nothing to read, unless the meter list is part of the job: reading
    // it can pick the first meter.
    if (!job.parts.testFlag(Part::MeterList) && m_meterId <= 0)
        return {};
    job.ready = m_ready;
    job.meterId = m_meterId;
    job.from = m_from;
    job.to = m_to;
    job.intervalText = m_intervalText;
    job.filterItems = m_filterItems;
    job.filterIndex = m_filterIndex;
    job.allItemText = GetLangResText(361);
    job.lang = GetLangResDil();
    // The outer lambda reads only from its copy of the job and the database it is given, so
    // changes to the members cannot affect a running fill. It carries `this` along solely for the
    // inner lambda, which updates the members and models.
    return [this, job](Database &db) -> ViewFiller::Apply {
        auto fill = std::make_shared<InspectionFill>(readInspectionFill(db, job));
        return [this, job, fill] { applyFill(job, std::move(*fill)); };
    };
}

void InspectionPresenter::applyFill(const InspectionFillJob &job, InspectionFill fill)
{
    for (const QString &failure : std::as_const(fill.failures))
        Q_EMIT queryFailed(failure);
    const auto read = [&fill](Part part) { return fill.parts.testFlag(part); };
    if (read(Part::MeterList))
        m_meters->setRows(std::move(fill.meters));
    if (fill.meterId <= 0)
        return;
    // If a job for meter 5 ends after meter 7 was chosen, neither 5 equals 7 nor does the job's
    // own meter, so the fill is dropped. If a job with the list started at 0 and picked meter 3
    // while m_meterId is still 0, it is accepted.
    if (fill.meterId != m_meterId && (!read(Part::MeterList) || job.meterId != m_meterId))
        return; // another meter has been chosen since: its own fill follows
    // A listener of meterShown may select the meter and so call showMeter; the flag makes that
    // call return at once instead of requesting a second fill. The signal goes out even when the
    // meter is unchanged, as the list rows have just been replaced.
    if (read(Part::MeterList) && !m_refreshing) {
        m_refreshing = true;
        m_meterId = fill.meterId;
        Q_EMIT meterShown(m_meterId);
        m_refreshing = false;
    }
    if (fill.movedRange)
        setRange(fill.movedRange->first, fill.movedRange->second);
    if (read(Part::FilterItems)) {
        m_filterItems = fill.filterItems;
        m_filterIndex = fill.filterIndex;
    }
    if (read(Part::IntervalItems)) {
        m_intervalItems = fill.intervalItems;
        m_intervalText = fill.intervalText;
    }
    // Sent once, after both pairs are stored, so a listener finds items and choices that belong
    // together.
    if (read(Part::FilterItems) || read(Part::IntervalItems))
        Q_EMIT editorsChanged();
    if (read(Part::Index))
        m_index->setRows(std::move(fill.index));
    if (read(Part::ScreenLog))
        m_screenLog->setRows(std::move(fill.screenLog));
    applyChannelPanes(fill);
    if (read(Part::Events))
        m_events->setRows(std::move(fill.events));
    if (read(Part::Notifications))
        m_notifications->setRows(std::move(fill.notifications));
}

void InspectionPresenter::applyChannelPanes(InspectionFill &fill)
{
    const bool osf = fill.parts.testFlag(Part::Osf);
    const bool profile = fill.parts.testFlag(Part::Profile);
    // This is the path of an interval change, which requests no captions, and of a failed caption
    // query. The columns stay as they are, and only panes whose rows were read are replaced.
    if (!fill.parts.testFlag(Part::Captions)) {
        if (osf)
            m_osf->setRows(std::move(fill.osf));
        if (profile) {
            m_profile->setRows(std::move(fill.profile));
            m_rawProfile->setRows(std::move(fill.rawProfile));
        }
        return;
    }
    // The captions come with the rows, so that each grid is reset and
    // measured once; a pane whose rows could not be read keeps them.
    m_osf->setRows(osf ? std::move(fill.osf) : m_osf->rows(), osfColumnsOf(m_osf->columns(), fill.osfCaptions));
    // The multiplied pane's fields end in "x", the raw pane's do not; the same channel set decides
    // which columns both show.
    m_profile->setRows(profile ? std::move(fill.profile) : m_profile->rows(),
                       profileColumnsOf(m_profile->columns(), fill.profileCaptions, QStringLiteral("x")));
    m_rawProfile->setRows(profile ? std::move(fill.rawProfile) : m_rawProfile->rows(),
                          profileColumnsOf(m_rawProfile->columns(), fill.profileCaptions, QString()));
}

void InspectionPresenter::refresh()
{
    request(Parts(Part::MeterList) | InspectionFillJob::meterParts());
}

// Choosing the meter already shown sends no meterShown but still reads its panes again. m_meterId
// is set before the signal so that listeners see the new meter, and calls they make back into this
// method are ignored.
void InspectionPresenter::showMeter(int meterId)
{
    if (meterId <= 0 || m_refreshing)
        return;
    if (meterId != m_meterId) {
        m_refreshing = true;
        m_meterId = meterId;
        Q_EMIT meterShown(meterId);
        m_refreshing = false;
    }
    request(InspectionFillJob::meterParts());
}

// The end is the midnight after the last day: day 1 to day 3 becomes day 1 00:00 to day 4 00:00.
// Without a meter the range is only stored, and the next fill uses it.
void InspectionPresenter::applyDates(const QDate &start, const QDate &endInclusive)
{
    setRange(QDateTime(start, QTime(0, 0)), QDateTime(endInclusive.addDays(1), QTime(0, 0)));
    if (m_meterId > 0)
        showMeter(m_meterId);
}

// OSF is read before the profile, so if the OSF pane jumps to another month, the profile is read
// for that month too.
void InspectionPresenter::setIntervalText(const QString &text)
{
    m_intervalText = text;
    if (m_meterId > 0)
        request(Parts(Part::Osf) | Part::Profile);
}

// The filter items are not requested, so the fill uses the current list and this index to find the
// code.
void InspectionPresenter::setFilterIndex(int index)
{
    m_filterIndex = index;
    if (m_meterId > 0)
        request(Part::ScreenLog);
}

// Notifications for another meter are ignored here; they are read when that meter is shown.
void InspectionPresenter::refreshNotifications(int meterId)
{
    if (meterId > 0 && meterId == m_meterId)
        request(Part::Notifications);
}

// Moves the page to the month of the given date, and this stays so even if the meter's row turns
// out to be missing. `request` is left untouched whenever the result is false. No fill is
// requested, so the panes keep their rows.
bool InspectionPresenter::prepareOsfSheet(const QDate &startEditorDate, OsfExportRequest &request)
{
    if (m_meterId <= 0)
        return false;
    const auto [from, to] = monthRangeOf(startEditorDate);
    setRange(from, to);
    // Declared before the statement, so the statement is destroyed first, while the connection is
    // still held.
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

// Writes the rows the pane's model holds now, without reading them again, and returns the path, or
// an empty text when the pane has no panel name. For serial 123 the OSF file ends in
// "_123_OSF.xlsx" after the time stamp. The stamp goes down to seconds, so two exports of one pane
// within the same second get the same path.
QString InspectionPresenter::exportPane(Pane pane, const QDateTime &now)
{
    const QString panel = panelName(pane);
    if (panel.isEmpty())
        return {};
    ConnectionHold hold(m_connection);
    // For a meter that is gone both names are empty, and the export still goes ahead with them.
    const auto [code, serial] = meterNames(hold.db(), m_meterId);
    const QString folder = meterDataFolder(serial, code) + u'/' + safeFileName(panel);
    const QString path = folder + u'/'
                         + safeFileName(now.toString(QStringLiteral("yyyy_MMdd_HHmmss")) + u'_' + serial + u'_' + panel
                                        + QStringLiteral(".xlsx"));
    writeViewRowsXlsx(path, panel, *model(pane));
    return path;
}

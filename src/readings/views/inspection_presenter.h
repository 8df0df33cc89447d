#pragma once

#include "readings/views/inspection_fill.h"
#include "readings/views/view_filler.h"
#include "readings/views/view_rows_model.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

class DmConnection;
struct OsfExportRequest;

// The state and the refreshes of the "Veri İncele" page: the meter shown,
// the range, the interval and the screen-log filter, and one model per pane.
// The panes' queries run off the window thread (a `ViewFiller` on a
// connection of its own, opened from the data module's source): a refresh
// asks for the parts it needs and the rows come back through the event loop,
// each model reset once with its rows, captions and visible columns. While
// the page is not shown nothing is read: the page is stale and is refreshed
// in full when it is shown again. A pane whose query fails keeps its rows and
// the page shows no message, but the failure is told by `queryFailed` to
// whoever listens (a benchmark, a test). Window thread only.
class InspectionPresenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InspectionPresenter)

public:
    enum class Pane { MeterList, Index, ScreenLog, Osf, Profile, RawProfile, Events, Notifications };

    explicit InspectionPresenter(DmConnection &connection, QObject *parent = nullptr);

    // `EnsureMeterDisplaySchema` of the data module, run before the screen-log
    // filter and pane are read.
    void setEnsureDisplaySchema(std::function<void()> ensure) { m_ensureDisplaySchema = std::move(ensure); }

    // `FVeriReady`: nothing is shown before the start-up has finished.
    void setReady(bool ready) { m_ready = ready; }
    // Whether the page is on the screen. Refreshes asked for while it is not
    // read nothing; showing a stale page refreshes it.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isStale() const { return m_stale; }
    // Fills started so far, and whether one runs or waits.
    int fillsStarted() const { return m_filler->fillsStarted(); }
    bool isBusy() const { return m_filler->isBusy(); }
    bool isReady() const { return m_ready; }
    int meterId() const { return m_meterId; }
    QDateTime rangeStart() const { return m_from; }
    QDateTime rangeEnd() const { return m_to; }

    ViewRowsModel *model(Pane pane) const;

    // The refresh message: reloads the meter list and shows the current
    // meter (the first one when none is chosen yet).
    void refresh();
    // `ShowVeriMeter`: every pane for one meter. The meter is the shown one
    // at once; its panes follow when their fill comes back.
    void showMeter(int meterId);
    // The show button: the end date is inclusive.
    void applyDates(const QDate &start, const QDate &endInclusive);
    // The interval editor.
    QStringList intervalItems() const { return m_intervalItems; }
    QString intervalText() const { return m_intervalText; }
    void setIntervalText(const QString &text);
    // The screen-log filter: item 0 is "all".
    QStringList filterItems() const { return m_filterItems; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index);

    void refreshNotifications(int meterId);

    // The OSF sheet button: the range becomes the month of `startEditorDate`;
    // returns false when no meter is shown or it no longer exists, else fills
    // the request for the monthly OSF sheet.
    bool prepareOsfSheet(const QDate &startEditorDate, OsfExportRequest &request);

    // The spreadsheet of a pane in VLOKData/<serial>_<code>/<panel>, named
    // with the time; empty when the pane has no export (notifications).
    // Throws on a write failure.
    QString exportPane(Pane pane, const QDateTime &now);

Q_SIGNALS:
    // The range moved (the OSF pane's jump to its newest month, the OSF sheet).
    void rangeChanged(const QDateTime &from, const QDateTime &to);
    // The interval and filter items were rebuilt.
    void editorsChanged();
    // The meter shown changed (the list follows it).
    void meterShown(int meterId);
    // A pane's query failed: the pane kept its rows. `message` names the
    // statement and the reason.
    void queryFailed(const QString &message);

private:
    using Part = InspectionFillJob::Part;
    using Parts = InspectionFillJob::Parts;

    // Asks for a fill of these parts; merged with those asked for before it
    // starts. Marks the page stale instead while it is not shown.
    void request(Parts parts);
    ViewFiller::Work prepareFill();
    void applyFill(const InspectionFillJob &job, InspectionFill fill);
    void applyChannelPanes(InspectionFill &fill);
    void setRange(const QDateTime &from, const QDateTime &to);

    DmConnection &m_connection;
    std::function<void()> m_ensureDisplaySchema;
    bool m_ready = false;
    bool m_refreshing = false;
    bool m_shown = true;
    bool m_stale = false;
    Parts m_wanted;
    int m_meterId = 0;
    QDateTime m_from;
    QDateTime m_to;
    QStringList m_intervalItems;
    QString m_intervalText = QStringLiteral("15");
    QStringList m_filterItems;
    int m_filterIndex = 0;

    ViewRowsModel *m_meters;
    ViewRowsModel *m_index;
    ViewRowsModel *m_screenLog;
    ViewRowsModel *m_osf;
    ViewRowsModel *m_profile;
    ViewRowsModel *m_rawProfile;
    ViewRowsModel *m_events;
    ViewRowsModel *m_notifications;
    ViewFiller *m_filler;
};

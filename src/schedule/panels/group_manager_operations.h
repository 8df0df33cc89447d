#pragma once

#include "schedule/cron/max_cron.h"
#include "schedule/panels/connection_meters.h"
#include "schedule/panels/group_manager_ui.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DmConnection;
class Database;
class TOkumaGrup;
class TOtoOkumaManager;

// The five output options of a group.
struct GroupOutputFlags
{
    bool excelKaydet = true;
    bool excelGoster = true;
    bool hamVeriKaydet = true;
    bool vtKaydet = true;
    bool ekrandaGoster = false;
};

// The schedule editors as the window shows them at the time of a click.
struct GroupScheduleInput
{
    QString cronEditText;
    // The date list's index and whether its band is shown.
    int dateIndex = 0;
    bool dateBandShown = false;
};

// The operations behind the group manager window's buttons: they write the
// group table and the meter rows on the data module's connection, rebuild
// the manager's groups, start and stop them, and report through the window.
// Each returns true when it changed something the window must show again.
// Database and manager failures are thrown; the window catches them at its
// slot and shows them in one message box. Window thread only.
class GroupManagerOperations final
{
public:
    // `manager` or `cron` may be missing; `connection` none: no data module.
    GroupManagerOperations(TOtoOkumaManager *manager, TmaxCron *cron, DmConnection *connection, GroupManagerUi &ui);
    GroupManagerOperations(const GroupManagerOperations &) = delete;
    GroupManagerOperations &operator=(const GroupManagerOperations &) = delete;

    void setManager(TOtoOkumaManager *manager, TmaxCron *cron);
    TOtoOkumaManager *manager() const { return m_manager; }
    bool hasCron() const { return m_cron != nullptr; }
    TOkumaGrup *group(int grupId) const;

    // A group for a connection picked in the chooser, with the schedule and
    // reading list of the editors; the new group's id (-1 when it is not
    // found after the rebuild), none when nothing was created.
    std::optional<int> newGroup(const QString &cronEditText, const QString &readingList);
    bool deleteGroup(int grupId);
    bool addMeter(int grupId);
    bool removeMeter(int meterId);
    bool applySchedule(int grupId, const GroupScheduleInput &input);
    bool applyAll(int grupId, const GroupScheduleInput &input, bool enabled, const QString &readingList);
    bool assignReadingList(int grupId, const QString &readingList);
    // From the check box (`reportMissing` false: nothing without a group) or
    // the enable and disable buttons (message 57 without a group).
    bool setEnabled(int grupId, bool enabled, bool reportMissing);
    // Stored at once; "show in Excel" is cleared with "save to Excel". The
    // flags as stored.
    GroupOutputFlags setOutputFlags(int grupId, GroupOutputFlags flags);
    bool startAll();
    bool stopAll();
    bool startGroup(int grupId);
    bool stopGroup(int grupId);
    QString dumpText() const;

    // The meters grid: every meter of the group's connection, or, when the
    // database cannot be opened, the group's own meters.
    std::vector<ConnectionMeter> metersOfGroup(int grupId);
    // The stored reading list of a group (its job row), "110000000000"
    // without one.
    QString storedReadingList(int grupId);

    // The groups again from the database, started again when one ran.
    void reloadGroups();
    // The job rows in step and the main window refreshed.
    void afterGroupChange();

private:
    // Runs `work` on the open connection; false after the failure message
    // when it cannot be opened, or without a data module.
    bool withDatabase(const std::function<void(Database &)> &work);
    // The trimmed schedule when it can be run; else the refusal is shown.
    std::optional<QString> checkedSchedule(const QString &cronEditText);
    void saveGroupSchedule(TOkumaGrup &grup);
    void saveGroupEnabled(const TOkumaGrup &grup);
    void saveGroupReadingList(TOkumaGrup &grup, const QString &readingList);
    TOkumaGrup *requireGroup(int grupId, quint16 messageId);

    TOtoOkumaManager *m_manager;
    QPointer<TmaxCron> m_cron;
    DmConnection *m_connection;
    GroupManagerUi &m_ui;
};

// A group's key: connection key, schedule and reading list joined by "|".
QString groupKey(const QString &connectionKey, const QString &cronExpr, const QString &readingList);
// The connection key of a group: its key up to the first "|", or the key of
// its connection when the group has no key.
QString connectionKeyOfGroup(const TOkumaGrup &grup);

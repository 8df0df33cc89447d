// The group table `OtoOkumaJob` and the automatic meters: building the groups,
// loading their stored settings, writing them back and stamping a run.
#include "schedule/groups/oto_okuma_manager.h"

#include "db/dm_connection.h"
#include "platform/delphi_conversions.h"
#include "schedule/groups/group_meter_rows.h"

#include <QSet>

#include <algorithm>

#include <stdexcept>

namespace {

// A Boolean column as the Windows station read it: a number (non-zero true) or
// "True"/"False"; NULL or anything else gives `fallback`.
bool boolAt(const Statement &query, int column, bool fallback)
{
    const QVariant value = query.value(column);
    if (!value.isValid() || value.isNull())
        return fallback;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double)
        return value.toDouble() != 0.0;
    return strictStrToBool(value.toString()).value_or(fallback);
}

// One stored group row as BuildGroupsFromDB needs it. The list and the date type stay empty when
// the table has no such column, so an older table reads like a row with nothing stored there.
struct JobRow
{
    int id = 0;
    QString grupAnahtar;
    QString cronExpr;
    QString okumaListesi;
    QString tarihTipi;
    bool enabled = true;
};

// The group rows, from the widest statement the table's columns allow.
std::vector<JobRow> readJobRows(Database &db)
{
    // The three statements only add columns at the end, so indexes 0 to 3 mean the same in each of
    // them. The date type counts only when the list column exists too: a table with TarihTipi but
    // no OkumaListesi is read with four columns.
    const QStringList columns = db.columnNames(QStringLiteral("OtoOkumaJob"));
    const bool hasList = columns.contains(QStringLiteral("OkumaListesi"));
    const bool hasType = hasList && columns.contains(QStringLiteral("TarihTipi"));
    const char *sql = hasType ? "SELECT Id, GrupAnahtar, CronExpr, Enabled, OkumaListesi, TarihTipi FROM OtoOkumaJob"
                      : hasList ? "SELECT Id, GrupAnahtar, CronExpr, Enabled, OkumaListesi FROM OtoOkumaJob"
                                : "SELECT Id, GrupAnahtar, CronExpr, Enabled FROM OtoOkumaJob";
    std::vector<JobRow> rows;
    Statement query = db.prepare(sql);
    while (query.step()) {
        JobRow row;
        row.id = query.integer(0);
        row.grupAnahtar = query.text(1);
        row.cronExpr = query.text(2);
        // A NULL or unreadable Enabled leaves the group disabled.
        row.enabled = boolAt(query, 3, false);
        if (hasList)
            row.okumaListesi = query.text(4);
        if (hasType)
            row.tarihTipi = query.text(5);
        rows.push_back(row);
    }
    return rows;
}

// Deletes the group rows by their ids with one prepared statement.
void deleteJobRows(Database &db, const std::vector<int> &ids)
{
    // Opens no transaction itself: both callers already hold one, so that many deletions share one
    // commit.
    if (ids.empty())
        return;
    Statement remove = db.prepare("DELETE FROM OtoOkumaJob WHERE Id = :id");
    for (int id : ids) {
        remove.bind(":id", id).execute();
        remove.reset();
    }
}

// True when the row found by SyncJobsToDB (Id, CronExpr, OkumaListesi,
// Description and the five flags) already holds what the group would write:
// a rebuild that changes nothing writes nothing.
bool rowHoldsGroup(const Statement &row, const TOkumaGrup &grup)
{
    // The type is checked as well as the text, so a NULL column never matches, not even an empty
    // value, and such a row is written again.
    const auto textIs = [&row](int column, const QString &value) {
        return row.type(column) == Statement::ValueType::Text && row.text(column) == value;
    };
    // Only the integers 1 and 0 match. A stored 2 or the text "True" counts as different and is
    // replaced by the group's own flag.
    const auto flagIs = [&row](int column, bool value) {
        return row.type(column) == Statement::ValueType::Integer && row.int64(column) == (value ? 1 : 0);
    };
    // The indexes follow the SELECT of `find` in SyncJobsToDB, so both must change together.
    // Enabled and TarihTipi are not compared because the UPDATE there does not write them.
    return textIs(1, grup.CronExpr) && textIs(2, grup.OkumaListesi) && textIs(3, grup.Ad)
           && flagIs(4, grup.ExcelKaydet) && flagIs(5, grup.ExcelGoster) && flagIs(6, grup.HamVeriKaydet)
           && flagIs(7, grup.VTKaydet) && flagIs(8, grup.EkrandaGoster);
}

} // namespace

// Works in two passes. Each stored row first gathers the automatic meters of its connection under
// the row's own schedule and list; then the automatic meters whose connection has no row go into
// groups with the two defaults. A connection with two rows has its meters added once for each row.
void TOtoOkumaManager::BuildGroupsFromDB(const QString &aOkumaListesi, const QString &aVarsayilanCron)
{
    if (!m_connection)
        throw std::runtime_error("TOtoOkumaManager.BuildGroupsFromDB: fDm (DataModule) atanmamış!");
    // Comes after the check, so a call without a data module throws with the old groups still in
    // place. A statement that fails further down leaves the list empty or partly built.
    ClearGroups();
    ConnectionHold hold(*m_connection);
    Database &db = hold.db();

    const std::vector<AutoMeter> autoMeters = readAutoMeters(db);
    const AutoMetersByConnection metersOfConnection(autoMeters);
    const QSet<QString> knownConnections = readKnownConnections(db);

    QSet<QString> connectionsWithRow;
    std::vector<int> rowsOfLostConnections;
    // The rows are copied out before the loop begins, so their SELECT is finished by the time rows
    // are deleted below.
    for (const JobRow &row : readJobRows(db)) {
        // Schedule and list come from the row's columns, not from the tail of its stored key, so
        // the key made from them below can differ from the stored one.
        const QString cron = row.cronExpr.isEmpty() ? aVarsayilanCron : row.cronExpr;
        const QString list = row.okumaListesi.isEmpty() ? aOkumaListesi : row.okumaListesi;
        if (row.grupAnahtar.isEmpty())
            continue;
        // The connection is the part before the first "|": a key "COM3@9600|A|1100" gives
        // "COM3@9600".
        const QString conn = row.grupAnahtar.split(u'|').first().trimmed();
        connectionsWithRow.insert(conn);
        // JobId ties the group to its old row, which lets SyncJobsToDB carry the last run over
        // when the key has changed. The function only assigns, so calling it for every meter and
        // once more after the loop does no harm.
        const auto applyRow = [&row](TOkumaGrup &grup) {
            grup.JobId = row.id;
            grup.Enabled = row.enabled;
            grup.TarihTipi = row.tarihTipi;
        };

        for (const AutoMeter *meter : metersOfConnection(conn)) {
            // A copy, because another row of the same connection may need the same meter with a
            // different schedule and list.
            TSayacTanim sayac = meter->sayac;
            sayac.CronExpr = cron;
            sayac.OkumaListesi = list;
            sayac.HasCustomCron = true;
            applyRow(addMeterToGroup(sayac, meter->connection));
        }

        // Three outcomes. A group with this key takes the row's settings; a connection that still
        // has meters, none of them automatic, gets an empty group; a connection without meters
        // loses its row. Without the empty group, SyncJobsToDB would find no group for the key and
        // delete the row with its settings.
        const QString key = conn + u'|' + cron + u'|' + list;
        if (TOkumaGrup *grup = FindGrupByKey(key))
            applyRow(*grup);
        else if (knownConnections.contains(conn))
            appendGroupOfConnection(conn, key, cron, list, applyRow);
        else
            rowsOfLostConnections.push_back(row.id);
    }
    if (!rowsOfLostConnections.empty()) {
        Transaction transaction(db);
        deleteJobRows(db, rowsOfLostConnections);
        transaction.commit();
    }

    // Second pass: meters on a connection with a stored row were placed above, and adding them
    // here would also put them into a default group.
    for (const AutoMeter &meter : autoMeters) {
        if (connectionsWithRow.contains(meter.connection))
            continue;
        TSayacTanim sayac = meter.sayac;
        sayac.CronExpr = aVarsayilanCron;
        sayac.OkumaListesi = aOkumaListesi;
        sayac.HasCustomCron = false;
        addMeterToGroup(sayac, meter.connection);
    }
}

void TOtoOkumaManager::appendGroupOfConnection(const QString &conn, const QString &key, const QString &cron,
                                               const QString &list, const std::function<void(TOkumaGrup &)> &applyRow)
{
    TBaglantiTipi tip = TBaglantiTipi::btRS485;
    // The kind is read from the key's prefix, and a key with neither prefix is taken as RS-485.
    if (conn.startsWith(QStringLiteral("OPT@COM"), Qt::CaseInsensitive))
        tip = TBaglantiTipi::btOptic;
    else if (conn.startsWith(QStringLiteral("TCP@"), Qt::CaseInsensitive))
        tip = TBaglantiTipi::btTCPIP;

    appendGrup(tip, key, [&](TOkumaGrup &grup) {
        if (tip == TBaglantiTipi::btOptic) {
            // "OPT@COM" is seven characters long, so "OPT@COM4" gives port 4; a tail that is not a
            // number gives 0.
            grup.ComPort = strictStrToInt(conn.mid(7)).value_or(0);
            grup.Ad = QStringLiteral("Optik-COM%1").arg(grup.ComPort);
        } else if (tip == TBaglantiTipi::btTCPIP) {
            // Split at the last colon, so an address may itself contain colons. In "TCP@host:4001"
            // the colon is at 8, which gives "host" and "4001"; a colon at 4 would mean an empty
            // address.
            const qsizetype colon = conn.lastIndexOf(u':');
            if (colon > 4) {
                grup.IpNo = conn.mid(4, colon - 4);
                grup.IpPort = conn.mid(colon + 1);
            }
            grup.Ad = QStringLiteral("TCP-%1:%2").arg(grup.IpNo, grup.IpPort);
        } else {
            // In "COM3@9600" the "@" is at 4, so one character from index 3 is the port and the
            // rest after the "@" is the baud. Unreadable numbers give port 0 and 9600 baud.
            const qsizetype at = conn.indexOf(u'@');
            if (at > 3) {
                grup.ComPort = strictStrToInt(conn.mid(3, at - 3)).value_or(0);
                grup.Baud = strictStrToInt(conn.mid(at + 1)).value_or(9600);
            }
            grup.Ad = QStringLiteral("RS485-COM%1-%2baud").arg(grup.ComPort).arg(grup.Baud);
        }
        grup.CronExpr = cron;
        grup.OkumaListesi = list;
        applyRow(grup);
    });
}

// Lays the stored settings over groups that already exist, matched by their full key. Rows without
// a group are passed over, groups without a row keep what they have, and without a data module
// nothing happens.
void TOtoOkumaManager::LoadJobsFromDB()
{
    if (!m_connection)
        return;
    ConnectionHold hold(*m_connection);
    Database &db = hold.db();
    const QStringList columns = db.columnNames(QStringLiteral("OtoOkumaJob"));
    const bool hasList = columns.contains(QStringLiteral("OkumaListesi"));
    const bool hasType = hasList && columns.contains(QStringLiteral("TarihTipi"));
    // The five output flags count only together: a table with some of them is read as if it had
    // none.
    const bool hasFlags = hasType && columns.contains(QStringLiteral("ExcelKaydet"))
                          && columns.contains(QStringLiteral("ExcelGoster"))
                          && columns.contains(QStringLiteral("HamVeriKaydet"))
                          && columns.contains(QStringLiteral("VTKaydet"))
                          && columns.contains(QStringLiteral("EkrandaGoster"));
    const char *sql =
        hasFlags  ? "SELECT Id, GrupAnahtar, CronExpr, Enabled, OkumaListesi, TarihTipi, ExcelKaydet, ExcelGoster, "
                    "HamVeriKaydet, VTKaydet, EkrandaGoster FROM OtoOkumaJob"
        : hasType ? "SELECT Id, GrupAnahtar, CronExpr, Enabled, OkumaListesi, TarihTipi FROM OtoOkumaJob"
        : hasList ? "SELECT Id, GrupAnahtar, CronExpr, Enabled, OkumaListesi FROM OtoOkumaJob"
                  : "SELECT Id, GrupAnahtar, CronExpr, Enabled FROM OtoOkumaJob";
    Statement query = db.prepare(sql);
    while (query.step()) {
        TOkumaGrup *grup = FindGrupByKey(query.text(1));
        if (!grup)
            continue;
        grup->CronExpr = query.text(2);
        grup->Enabled = boolAt(query, 3, false);
        grup->JobId = query.integer(0);
        grup->TarihTipi = hasType ? query.text(5) : QString();
        // Without the flag columns the outputs take fixed values: the first four on, EkrandaGoster
        // off.
        grup->ExcelKaydet = hasFlags ? query.integer(6) != 0 : true;
        grup->ExcelGoster = hasFlags ? query.integer(7) != 0 : true;
        grup->HamVeriKaydet = hasFlags ? query.integer(8) != 0 : true;
        grup->VTKaydet = hasFlags ? query.integer(9) != 0 : true;
        grup->EkrandaGoster = hasFlags ? query.integer(10) != 0 : false;
        const QString list = hasList ? query.text(4) : QString();
        // A stored list replaces the list of each meter in the group; an empty one leaves the
        // meters' lists alone.
        if (!list.isEmpty()) {
            for (TSayacTanim &sayac : grup->mutableSayaclar())
                sayac.OkumaListesi = list;
        }
    }
}

// Makes the table match the groups: inserts missing rows, updates changed ones and deletes those
// whose key no group carries. With no groups in the manager every row would be deleted, so the
// groups must be built before this is called.
void TOtoOkumaManager::SyncJobsToDB()
{
    if (!m_connection)
        return;
    ConnectionHold hold(*m_connection);
    Database &db = hold.db();
    Transaction transaction(db);
    Statement find = db.prepare("SELECT Id, CronExpr, OkumaListesi, Description, ExcelKaydet, ExcelGoster, "
                                "HamVeriKaydet, VTKaydet, EkrandaGoster FROM OtoOkumaJob WHERE GrupAnahtar = :key");
    // A group whose key was rebuilt keeps its last run from the row it had;
    // its enabled flag and outputs come from the group.
    Statement insert = db.prepare(
        "INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled, Description, TarihTipi, ExcelKaydet, "
        "ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster, LastRunAt) "
        "VALUES (:key, :cron, :list, :enabled, :ad, :tip, :excel, :goster, :ham, :vt, :ekran, "
        "(SELECT LastRunAt FROM OtoOkumaJob WHERE Id = :oldId))");
    // Enabled, TarihTipi and LastRunAt are left as stored; only an inserted row takes them from
    // the group or its old row.
    Statement update = db.prepare(
        "UPDATE OtoOkumaJob SET CronExpr = :cron, OkumaListesi = :list, Description = :ad, ExcelKaydet = :excel, "
        "ExcelGoster = :goster, HamVeriKaydet = :ham, VTKaydet = :vt, EkrandaGoster = :ekran WHERE Id = :id");
    // The groups take their row ids once the rows are committed.
    std::vector<std::pair<TOkumaGrup *, int>> jobIds;
    QSet<QString> keys;
    for (const auto &grup : m_gruplar) {
        keys.insert(grup->Anahtar());
        // The previous turn may have left the lookup standing on a row, so it is reset before the
        // next key is bound.
        find.reset();
        find.bind(":key", grup->Anahtar());
        if (!find.step()) {
            // The old row must still exist here, which is why orphans are deleted only after this
            // loop. If the group came from row 7 and its key changed, the new row 12 copies row
            // 7's LastRunAt and row 7 is deleted afterwards. A JobId without a row gives NULL.
            insert.bind(":key", grup->Anahtar())
                .bind(":cron", grup->CronExpr)
                .bind(":list", grup->OkumaListesi)
                .bind(":enabled", grup->Enabled)
                .bind(":ad", grup->Ad)
                .bind(":tip", grup->TarihTipi)
                .bind(":excel", grup->ExcelKaydet)
                .bind(":goster", grup->ExcelGoster)
                .bind(":ham", grup->HamVeriKaydet)
                .bind(":vt", grup->VTKaydet)
                .bind(":ekran", grup->EkrandaGoster)
                .bind(":oldId", grup->JobId)
                .execute();
            insert.reset();
            // Read straight after the insert, before another one can change it.
            jobIds.emplace_back(grup.get(), int(db.lastInsertRowId()));
            continue;
        }
        const int id = find.integer(0);
        jobIds.emplace_back(grup.get(), id);
        if (rowHoldsGroup(find, *grup))
            continue;
        update.bind(":cron", grup->CronExpr)
            .bind(":list", grup->OkumaListesi)
            .bind(":ad", grup->Ad)
            .bind(":excel", grup->ExcelKaydet)
            .bind(":goster", grup->ExcelGoster)
            .bind(":ham", grup->HamVeriKaydet)
            .bind(":vt", grup->VTKaydet)
            .bind(":ekran", grup->EkrandaGoster)
            .bind(":id", id)
            .execute();
        update.reset();
    }
    // Ends the last lookup, which may still stand on a row, before the deletions and the commit.
    find.reset();

    std::vector<int> orphans;
    {
        // The ids are collected first and the SELECT goes out of scope, so the table is not
        // changed while it is being walked.
        Statement rows = db.prepare("SELECT Id, GrupAnahtar FROM OtoOkumaJob");
        while (rows.step()) {
            if (!keys.contains(rows.text(1)))
                orphans.push_back(rows.integer(0));
        }
    }
    deleteJobRows(db, orphans);
    transaction.commit();
    for (const auto &[grup, id] : jobIds)
        grup->JobId = id;
}

void TOtoOkumaManager::SaveLastRunAt(int jobId)
{
    saveLastRuns({{jobId, m_clock()}});
}

void TOtoOkumaManager::saveLastRuns(const std::vector<LastRun> &runs)
{
    // Returns before the connection is opened when no run has a row to stamp; an empty list ends
    // here too.
    if (!m_connection || std::none_of(runs.begin(), runs.end(), [](const LastRun &run) { return run.jobId > 0; }))
        return;
    ConnectionHold hold(*m_connection);
    Transaction transaction(hold.db());
    Statement update = hold.db().prepare("UPDATE OtoOkumaJob SET LastRunAt = :at WHERE Id = :id");
    for (const LastRun &run : runs) {
        if (run.jobId <= 0)
            continue;
        // This format sorts as text in time order. An id whose row has since been deleted updates
        // nothing.
        update.bind(":at", run.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))).bind(":id", run.jobId).execute();
        update.reset();
    }
    transaction.commit();
}

int groupRowCountOfConnection(Database &db, const QString &connectionKey)
{
    Statement query =
        db.prepare("SELECT count(*) FROM OtoOkumaJob WHERE substr(GrupAnahtar, 1, length(:prefix)) = :prefix");
    // The "|" closes the connection part: without it "COM1@300" would also count the rows of
    // "COM1@3000".
    query.bind(":prefix", connectionKey + u'|');
    return query.step() ? query.integer(0) : 0;
}

/*
 * Brings the main database to its current shape by running fixed sequences of statements on one
 * connection: one list for a file that was there before, one for a file just made, and a tail that
 * follows either. Statements create what is absent and columns are added after a look at the
 * table, so a later start can run the lists again. Order matters where an index or an added column
 * needs its table first. A plain step that throws DbError ends its list, while a guarded one logs
 * the error and the list goes on.
 */
#include "db/main_schema.h"

#include "db/database.h"
#include "db/db_log.h"
#include "db/schema_statements.h"
#include "db/schema_upgrades.h"

namespace main_schema {

namespace {

using namespace schema;

QString toQString(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A step whose failure the start passes over: logged, not thrown.
template<typename Step>
void guarded(const char *what, Step &&step)
{
    // Statements of the step that ran before the failure are not undone here. An exception of
    // another type than DbError still leaves this function.
    try {
        step();
    } catch (const DbError &error) {
        qCWarning(lcDb, "%s skipped: %s", what, error.what());
    }
}

void runAll(Database &db, std::initializer_list<std::string_view> statements)
{
    // The first statement that throws leaves the later ones unrun, so a table has to stand before
    // its indexes in the list.
    for (std::string_view statement : statements)
        db.exec(statement);
}

void createMeterEventAndIndexes(Database &db)
{
    // On a file that has the table this does nothing, so the UNIQUE rule in its text reaches new
    // tables; the separate index below carries the rule to older ones.
    db.exec(kCreateMeterEvent);
    db.exec(kCreateIdxMeMeter);
    // An older file may hold duplicate events already: it keeps working
    // without the unique index.
    guarded("The unique index idx_me_unique", [&] { db.exec(kCreateIdxMeUnique); });
}

// True when an index of the table has the column as its first column
// (PRAGMA index_info lists an index's columns from the first).
bool indexLeadsWith(Database &db, const QString &table, const QString &column)
{
    Statement indexes = db.prepare("PRAGMA index_list(" + quoteIdentifier(table) + ")");
    // In a row of index_list, column 0 is a sequence number and column 1 the index name.
    while (indexes.step()) {
        Statement info = db.prepare("PRAGMA index_info(" + quoteIdentifier(indexes.text(1)) + ")");
        // One step is enough, since the first row describes the leading column and its column 2 is
        // the name. An index on (A, B) thus counts for A but not for B.
        if (info.step() && info.text(2).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An older group table has no index on its key.
void ensureGroupKeyIndex(Database &db)
{
    const QString table = QStringLiteral("OtoOkumaJob");
    const QString column = QStringLiteral("GrupAnahtar");
    // Without the column, creating the index would throw and end the list. The second test accepts
    // an index of any name, where IF NOT EXISTS alone would look at the name idx_ooj_key and build
    // a second index on the same column.
    if (ColumnExists(db, table, column) && !indexLeadsWith(db, table, column))
        db.exec(kCreateIdxOojKey);
}

void createGroupAndScenarioTables(Database &db)
{
    db.exec(kCreateOtoOkumaJob);
    ensureGroupKeyIndex(db);
    runAll(db, {kCreateSenaryo, kCreateSenaryoSayac, kCreateIdxSsUnique, kCreateOkumaKural, kCreateIdxOkUnique,
                kCreateDeliveryMark});
    // Has to follow the list above, because it also adds a column to OkumaKural and one to
    // Senaryo.
    EnsureSenaryoAksiyonSchema(db);
    EnsureRecoveryQueueSchema(db);
}

} // namespace

bool ColumnExists(Database &db, const QString &table, const QString &column)
{
    const QStringList columns = db.columnNames(table);
    return columns.contains(column, Qt::CaseInsensitive);
}

void addColumnIfMissing(Database &db, std::string_view table, std::string_view column, std::string_view typeText)
{
    // SQLite's ADD COLUMN has no IF NOT EXISTS form and fails on a column that is there, hence the
    // look first.
    if (ColumnExists(db, toQString(table), toQString(column)))
        return;
    // Names and types cannot be bound as parameters, so the text is joined as it stands, without
    // quoting.
    std::string sql = "ALTER TABLE ";
    sql.append(table).append(" ADD COLUMN ").append(column).append(" ").append(typeText);
    db.exec(sql);
}

void AddMeterColumn(Database &db, std::string_view column, std::string_view typeText)
{
    addColumnIfMissing(db, "Meter", column, typeText);
}

void EnsureMeterTableReadAt(Database &db)
{
    // The table is not looked for first, so this may run only after a create statement for
    // MeterTable.
    addColumnIfMissing(db, "MeterTable", kReadAt.column, kReadAt.typeText);
}

void EnsureReadAtColumns(Database &db)
{
    for (std::string_view table : kReadAtTables) {
        // A table that is still absent is passed over, which lets the lists call this early and
        // again later. The comparison with = heeds case, so the names in kReadAtTables must be
        // spelt as the tables were created.
        Statement query = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name");
        query.bind(":name", toQString(table));
        if (query.step())
            addColumnIfMissing(db, table, kReadAt.column, kReadAt.typeText);
    }
}

void CreateMeterDisplaySchema(Database &db)
{
    db.exec(kCreateMeterDisplay);
    db.exec(kCreateDeleteMeterDisplayTrigger);
    // EkranObis must exist by now. Its create statement has no such column, so a new file gets it
    // from this step too.
    addColumnIfMissing(db, "EkranObis", kEkranObisKaydet.column, kEkranObisKaydet.typeText);
}

void EnsureRecoveryQueueSchema(Database &db)
{
    guarded("The recovery queue schema", [&] {
        runAll(db, {kCreateRecoveryQueue, kCreateIdxRecoveryQueuePending, kCreateIdxRecoveryQueueMeter});
    });
}

void EnsureSenaryoAksiyonSchema(Database &db)
{
    guarded("The scenario post-action schema", [&] {
        db.exec(kCreateSenaryoAksiyon);
        for (const AddedColumn &added : kSenaryoAksiyonAddedColumns)
            addColumnIfMissing(db, "SenaryoAksiyon", added.column, added.typeText);

        // An older table kept the same setting under another name; the new
        // column starts with its values. The old column stays.
        const QString table = QStringLiteral("SenaryoAksiyon");
        // Both answers are taken before the table changes. The values are copied in the run that
        // adds DbDataOnlyMode; a later start finds the column and leaves it alone, so a setting
        // changed since is not overwritten by the old one.
        const bool hadOldName = ColumnExists(db, table, QStringLiteral("HistoryOnlyMode"));
        const bool hasNewName = ColumnExists(db, table, QStringLiteral("DbDataOnlyMode"));
        if (!hasNewName) {
            addColumnIfMissing(db, "SenaryoAksiyon", kSenaryoAksiyonDbDataOnlyMode.column,
                               kSenaryoAksiyonDbDataOnlyMode.typeText);
            if (hadOldName)
                db.exec("UPDATE SenaryoAksiyon SET DbDataOnlyMode = HistoryOnlyMode");
        }

        // These two belong to other tables but share the guard: if one fails, the bulk columns
        // below are not added in this call.
        addColumnIfMissing(db, "OkumaKural", kOkumaKuralWebPostRaw.column, kOkumaKuralWebPostRaw.typeText);
        addColumnIfMissing(db, "Senaryo", kSenaryoWebPostedUntil.column, kSenaryoWebPostedUntil.typeText);
        for (const AddedColumn &added : kSenaryoAksiyonBulkColumns)
            addColumnIfMissing(db, "SenaryoAksiyon", added.column, added.typeText);
    });
}

void ensureLoadProfileDeleteTriggers(Database &db)
{
    // SQLite would accept the trigger without the table, but then deleting a meter would fail as
    // the trigger fires. So it is made once the table is there.
    if (db.tableExists(QStringLiteral("MeterData")))
        db.exec(kCreateDeleteMeterDataTrigger);
    if (db.tableExists(QStringLiteral("MeterLog")))
        db.exec(kCreateDeleteMeterLogTrigger);
}

void runExistingFileList(Database &db)
{
    runAll(db, {kCreateDeleteDataTrigger, kCreateDeleteOsfTrigger, kCreateDeleteEventTrigger,
                kCreateDeleteDataExtTrigger});
    createGroupAndScenarioTables(db);
    createMeterEventAndIndexes(db);
    runAll(db, {kCreateReadNotification, kCreateIdxRnMeter, kCreateMeterDataExt, kCreateMeterProfilKanal,
                kCreateMeterTableExisting, kCreateDeleteMeterTableTrigger});
    EnsureReadAtColumns(db);
    EnsureMeterTableReadAt(db);
    // EkranObis comes before the display schema, which adds a column to it.
    runAll(db, {kCreateEkranObis, kCreateEkranSayac});
    CreateMeterDisplaySchema(db);
    runAll(db, {kCreateRapor, kCreateRaporKolon});
    // This loop runs for existing files only. A column meant for new files as well must also stand
    // in kCreateMeter.
    for (const AddedColumn &added : kMeterAddedColumns)
        AddMeterColumn(db, added.column, added.typeText);
    db.exec(kCreateMeterProfileConfig);
}

void runNewFileList(Database &db)
{
    runAll(db, {kCreateMeter, kCreateMeterData, kCreateMeterLog, kCreateMeterRL, kCreateMeterTableNew,
                kCreateDeleteMeterTableTrigger});
    EnsureMeterTableReadAt(db);
    EnsureReadAtColumns(db);
    runAll(db, {kCreateOsfData, kCreateDeleteDataTrigger, kCreateDeleteOsfTrigger});
    // OsfData was created after the first pass, so the tables are gone through once more.
    EnsureReadAtColumns(db);
    // The tables these two name are created further down; a trigger's body
    // is resolved when it fires.
    runAll(db, {kCreateDeleteEventTrigger, kCreateDeleteDataExtTrigger});
    createGroupAndScenarioTables(db);
    createMeterEventAndIndexes(db);
    runAll(db, {kCreateMeterDataExt, kCreateMeterProfilKanal, kCreateEkranObis, kCreateEkranSayac});
    CreateMeterDisplaySchema(db);
    runAll(db, {kCreateRapor, kCreateRaporKolon});
}

void runTailList(Database &db)
{
    // For a new file this is where these tables are first made; after the other list the
    // statements find them present.
    runAll(db, {kCreateReadNotification, kCreateIdxRnMeter, kCreateMeterProfileConfig});
    EnsureReadAtColumns(db);
    EnsureMeterTableReadAt(db);
    // Comes after both lists because it names columns of MeterTable.
    db.exec(kCreateIdxMtGroup);
    CreateMeterDisplaySchema(db);
    // Repeats what the lists did, which gives a guarded step that failed there a second attempt.
    EnsureSenaryoAksiyonSchema(db);
    ensureLoadProfileDeleteTriggers(db);
}

} // namespace main_schema

/*
 * Copies the rows of an older database into the main one over a single connection, where the older
 * file is the schema `main` and the main database is attached as `dest`. MigrateLegacyDb runs all
 * copying steps in one transaction, and they add to one shared result. A step that fails is logged
 * and passed over, so the other tables still arrive; when the transaction itself cannot begin or
 * commit, nothing is kept.
 */
#include "db/legacy_migration.h"

#include "db/db_log.h"
#include "db/legacy_columns.h"
#include "platform/delphi_conversions.h"

#include <QStringList>

#include <optional>

namespace {

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList columnList(std::string_view columns)
{
    QStringList names = toQString(columns).split(QLatin1Char(','));
    // The lists are written with a space after each comma; untrimmed, " MeterCode" would not be
    // found by its name later.
    for (QString &name : names)
        name = name.trimmed();
    return names;
}

// The key as an ATTACH statement takes it: the x'…' form for a raw key.
QString attachKeyText(const ConnectionParams &params)
{
    // Puts back the wrapping that applyKeyText took off; without it SQLCipher would treat the 64
    // digits as a passphrase.
    return params.rawKey ? QStringLiteral("x'") + params.key + QStringLiteral("'") : params.key;
}

bool readBoolean(const QVariant &value)
{
    // A column can hold a value of another type than declared, so each is handled: null is false,
    // text that strictStrToBool does not accept is false, and a number is true unless it is 0.
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString)
        return strictStrToBool(value.toString()).value_or(false);
    return value.toLongLong() != 0;
}

MeterSyncValues meterFromRow(const QStringList &columns, const Statement &row)
{
    // An index in `columns` is also the result column, because the SELECT was built from the same
    // list in the same order.
    const auto text = [&](const char *name) {
        const QVariant value = row.value(static_cast<int>(columns.indexOf(QLatin1String(name))));
        return value.isNull() ? QString() : value.toString();
    };
    const auto number = [&](const char *name) {
        // Null or text that is not a number gives 0.
        return row.value(static_cast<int>(columns.indexOf(QLatin1String(name)))).toInt();
    };
    MeterSyncValues meter;
    meter.SerialNumber = text("SerialNumber");
    meter.MeterCode = text("MeterCode");
    meter.MeterType = text("MeterType");
    meter.MeterProducer = text("MeterProducer");
    meter.MeterModel = text("MeterModel");
    meter.AboneNo = text("AboneNo");
    meter.FirmaAdi = text("FirmaAdi");
    meter.KontakKisi = text("KontakKisi");
    meter.CepTel = text("CepTel");
    meter.Eposta = text("Eposta");
    meter.ComType = text("ComType");
    meter.PhyAdress = text("PhyAdress");
    meter.TcpIpNo = text("TcpIpNo");
    meter.Pws = text("Pws");
    meter.Clist = text("Clist");
    meter.Dlist = text("Dlist");
    meter.CronExpr = text("CronExpr");
    meter.TcpPortNo = number("TcpPortNo");
    meter.EndBaud = number("EndBaud");
    meter.Auto = readBoolean(row.value(static_cast<int>(columns.indexOf(QLatin1String("Auto")))));
    return meter;
}

// Copies one table row by row; a row that fails (a missing parent, a
// constraint) is skipped, a table or column missing in the older file skips
// the table.
void copyTable(Database &db, const legacy::CopiedTable &copied, LegacyMigrationResult &result)
{
    const std::string table(copied.table);
    const std::string columns(copied.columns);
    const QStringList names = columnList(copied.columns);
    const bool isMeter = copied.table == "Meter";
    try {
        Statement read = db.prepare("SELECT " + columns + " FROM main." + table);
        std::string values;
        // Builds one numbered parameter for each column: the three of SenaryoSayac give ":p0, :p1,
        // :p2".
        for (qsizetype i = 0; i < names.size(); ++i)
            values += (i ? ", :p" : ":p") + std::to_string(i);
        // OR IGNORE keeps the row already in `dest` when a primary key or unique value clashes. It
        // does not cover foreign keys: a missing parent throws and is caught for that row alone.
        Statement insert = db.prepare("INSERT OR IGNORE INTO dest." + table + " (" + columns + ") VALUES ("
                                      + values + ")");
        while (read.step()) {
            for (int i = 0; i < names.size(); ++i)
                insert.bindValue(":p" + std::to_string(i), read.value(i));
            try {
                insert.execute();
                // An ignored row raises no error but changes nothing, so only rows really inserted
                // are counted and reported as meters.
                if (db.changes() > 0) {
                    ++result.rowsInserted;
                    if (isMeter)
                        result.insertedMeters.append(meterFromRow(names, read));
                }
            } catch (const DbError &error) {
                qCInfo(lcDb, "A row of %s was not copied from the older database: %s", table.c_str(), error.what());
            }
            // Needed after success and failure alike: SQLite refuses new bindings on a statement
            // that was stepped and not reset.
            insert.reset();
        }
    } catch (const DbError &error) {
        qCWarning(lcDb, "The table %s was not copied from the older database: %s", table.c_str(), error.what());
    }
}

void prepareDestPostActions(Database &db)
{
    try {
        db.exec(legacy::kCreateDestPostActions);
        // Read after the CREATE, so a table made just now shows all its columns and gets none
        // added. The check is needed because adding a column that exists is an error, which would
        // end the loop.
        const QStringList present = db.columnNames(QStringLiteral("SenaryoAksiyon"), QStringLiteral("dest"));
        for (const legacy::DestAddedColumn &added : legacy::kDestPostActionAddedColumns) {
            if (present.contains(toQString(added.column), Qt::CaseInsensitive))
                continue;
            std::string sql = "ALTER TABLE dest.SenaryoAksiyon ADD COLUMN ";
            sql.append(added.column).append(" ").append(added.typeText);
            db.exec(sql);
        }
    } catch (const DbError &error) {
        qCWarning(lcDb, "The post-action table of the main database was not prepared: %s", error.what());
    }
}

// The select list for the older `SenaryoAksiyon`: every column it has, and
// for an older layout the values its missing columns stand for. Empty when
// the older table is missing or too old for any layout.
std::optional<std::string> postActionSelectList(const QStringList &present)
{
    const auto has = [&](std::string_view column) { return present.contains(toQString(column), Qt::CaseInsensitive); };
    const auto constantFor = [](std::string_view column, auto const &defaults) -> std::optional<std::string_view> {
        for (const legacy::ColumnDefault &entry : defaults) {
            if (entry.column == column)
                return entry.value;
        }
        return std::nullopt;
    };
    // Tries three layouts and takes the first that fits. Layout 0 needs all 48 columns in the
    // table; layout 1 takes the 20 bulk values as literals and needs the other 28; layout 2 also
    // takes the 6 command values and needs 22. A table lacking only BulkTxtEtkin fails at 0 and
    // fits at 1.
    for (int layout = 0; layout < 3; ++layout) {
        std::string list;
        bool complete = true;
        for (std::string_view column : legacy::kPostActionColumns) {
            std::optional<std::string_view> constant;
            if (layout >= 1)
                constant = constantFor(column, legacy::kPostActionBulkDefaults);
            if (!constant && layout >= 2)
                constant = constantFor(column, legacy::kPostActionCommandDefaults);
            if (!constant && !has(column)) {
                complete = false;
                break;
            }
            // Exactly one entry is added for each name, a literal or the column itself, so the
            // list stays aligned with the INSERT columns.
            list.append(list.empty() ? "" : ", ").append(constant ? *constant : column);
        }
        if (complete)
            return list;
    }
    return std::nullopt;
}

void copyPostActions(Database &db, LegacyMigrationResult &result)
{
    try {
        const QStringList present = db.columnNames(QStringLiteral("SenaryoAksiyon"), QStringLiteral("main"));
        const std::optional<std::string> selectList = postActionSelectList(present);
        if (!selectList) {
            qCWarning(lcDb, "The older database has no post-action table that can be copied");
            return;
        }
        std::string columns;
        for (std::string_view column : legacy::kPostActionColumns)
            columns.append(columns.empty() ? "" : ", ").append(column);
        // One statement copies the whole table: an error that OR IGNORE does not cover, such as a
        // missing parent, undoes all its rows, where copyTable would lose just one.
        db.exec("INSERT OR IGNORE INTO dest.SenaryoAksiyon (" + columns + ") SELECT " + *selectList
                + " FROM main.SenaryoAksiyon");
        result.rowsInserted += db.changes();
    } catch (const DbError &error) {
        qCWarning(lcDb, "The post-actions were not copied from the older database: %s", error.what());
    }
}

} // namespace

// The result tells three outcomes apart: `opened` false means nothing was attempted, `opened`
// without `committed` means a rollback, and both mean the copy was kept, perhaps with skipped rows
// or tables.
LegacyMigrationResult MigrateLegacyDb(const ConnectionParams &legacyParams, const QString &mainPath)
{
    LegacyMigrationResult result;
    // The older file is only read: its journal mode stays as it is.
    ConnectionParams params = legacyParams;
    params.journalMode.clear();
    params.synchronous.clear();

    std::optional<Database> db;
    try {
        db.emplace(Database::open(params));
        Statement attach = db->prepare("ATTACH DATABASE :path AS dest KEY :key");
        // Path and key are bound, so quotes in them need no escaping and the key stays out of the
        // SQL text. The same key opens both files, so they must share it.
        attach.bind(":path", mainPath).bind(":key", attachKeyText(params)).execute();
    } catch (const DbError &error) {
        qCWarning(lcDb, "The older database was not migrated: %s", error.what());
        return result;
    }
    result.opened = true;

    try {
        // Covers the changes to the destination table as well as the rows, so a rollback takes
        // back both. It ends with this block, before the DETACH, which SQLite refuses while a
        // transaction on `dest` is open.
        Transaction transaction(*db);
        prepareDestPostActions(*db);
        for (const legacy::CopiedTable &copied : legacy::kTablesBeforePostActions)
            copyTable(*db, copied, result);
        copyPostActions(*db, result);
        for (const legacy::CopiedTable &copied : legacy::kTablesAfterPostActions)
            copyTable(*db, copied, result);
        transaction.commit();
        result.committed = true;
    } catch (const DbError &error) {
        qCWarning(lcDb, "The migration from the older database was rolled back: %s", error.what());
        // The rollback has already run when this handler starts, so the count and the meters must
        // not report rows that are gone.
        result.rowsInserted = 0;
        result.insertedMeters.clear();
    }

    // Runs after a commit and after a rollback. A failure is only logged, since the connection
    // goes out of scope on return and the outcome is already settled.
    try {
        db->exec("DETACH DATABASE dest");
    } catch (const DbError &error) {
        qCInfo(lcDb, "DETACH after the migration failed: %s", error.what());
    }
    return result;
}

/*
 * Reads, inserts, updates and deletes meters with prepared statements and named parameters. An
 * `Id` of 0 leads to an insert; other rows go through one fixed update in which a flag per column
 * decides whether the new value or the present one is written. The new id and the count of changed
 * rows are asked of the connection right after the statement, so no other statement may run in
 * between. No transaction is opened here.
 */
#include "app/meters/meter_store.h"

#include "db/database.h"

namespace MeterStore {

namespace {

// loadMeters reads these columns by position, so a change to the list must be made in both places.
// Descending `Id` puts the newest meter first.
constexpr std::string_view kSelect =
    "SELECT Id, MeterCode, MeterType, SerialNumber, ComType, PhyAdress, TcpIpNo, TcpPortNo, EndBaud, Mult, Pws, "
    "Clist, Dlist, AboneNo, FirmaAdi, KontakKisi, CepTel, Eposta, Auto, CronExpr, MeterProducer, MeterModel "
    "FROM Meter ORDER BY Id DESC";

// `Id` is not named: the database assigns it, and storeMeter reads it back.
constexpr std::string_view kInsert =
    "INSERT INTO Meter (MeterCode, MeterType, SerialNumber, ComType, PhyAdress, TcpIpNo, TcpPortNo, EndBaud, Mult, "
    "Pws, Clist, Dlist, AboneNo, FirmaAdi, KontakKisi, CepTel, Eposta, Auto, CronExpr, MeterProducer, MeterModel) "
    "VALUES (:MeterCode, :MeterType, :SerialNumber, :ComType, :PhyAdress, :TcpIpNo, :TcpPortNo, :EndBaud, :Mult, "
    ":Pws, :Clist, :Dlist, :AboneNo, :FirmaAdi, :KontakKisi, :CepTel, :Eposta, :Auto, :CronExpr, :MeterProducer, "
    ":MeterModel)";

// Writes only the columns whose flag is set: a meter changed elsewhere (the
// group manager setting `Auto`) keeps what the list did not touch.
constexpr std::string_view kUpdateChanged =
    "UPDATE Meter SET MeterCode = CASE WHEN :setMeterCode THEN :MeterCode ELSE MeterCode END, "
    "MeterType = CASE WHEN :setMeterType THEN :MeterType ELSE MeterType END, "
    "SerialNumber = CASE WHEN :setSerialNumber THEN :SerialNumber ELSE SerialNumber END, "
    "ComType = CASE WHEN :setComType THEN :ComType ELSE ComType END, "
    "PhyAdress = CASE WHEN :setPhyAdress THEN :PhyAdress ELSE PhyAdress END, "
    "TcpIpNo = CASE WHEN :setTcpIpNo THEN :TcpIpNo ELSE TcpIpNo END, "
    "TcpPortNo = CASE WHEN :setTcpPortNo THEN :TcpPortNo ELSE TcpPortNo END, "
    "EndBaud = CASE WHEN :setEndBaud THEN :EndBaud ELSE EndBaud END, "
    "Mult = CASE WHEN :setMult THEN :Mult ELSE Mult END, Pws = CASE WHEN :setPws THEN :Pws ELSE Pws END, "
    "Clist = CASE WHEN :setClist THEN :Clist ELSE Clist END, "
    "Dlist = CASE WHEN :setDlist THEN :Dlist ELSE Dlist END, "
    "AboneNo = CASE WHEN :setAboneNo THEN :AboneNo ELSE AboneNo END, "
    "FirmaAdi = CASE WHEN :setFirmaAdi THEN :FirmaAdi ELSE FirmaAdi END, "
    "KontakKisi = CASE WHEN :setKontakKisi THEN :KontakKisi ELSE KontakKisi END, "
    "CepTel = CASE WHEN :setCepTel THEN :CepTel ELSE CepTel END, "
    "Eposta = CASE WHEN :setEposta THEN :Eposta ELSE Eposta END, "
    "Auto = CASE WHEN :setAuto THEN :Auto ELSE Auto END, "
    "CronExpr = CASE WHEN :setCronExpr THEN :CronExpr ELSE CronExpr END, "
    "MeterProducer = CASE WHEN :setMeterProducer THEN :MeterProducer ELSE MeterProducer END, "
    "MeterModel = CASE WHEN :setMeterModel THEN :MeterModel ELSE MeterModel END WHERE Id = :Id";

// Entry i belongs to bit i of MeterFieldSet and to column i of meterStoredValue: bit 17 goes with
// ":setAuto". An entry out of place would write one column under another one's flag.
constexpr std::string_view kSetFlags[kMeterStoredFieldCount] = {
    ":setMeterCode", ":setMeterType", ":setSerialNumber", ":setComType", ":setPhyAdress", ":setTcpIpNo",
    ":setTcpPortNo", ":setEndBaud", ":setMult", ":setPws", ":setClist", ":setDlist", ":setAboneNo",
    ":setFirmaAdi", ":setKontakKisi", ":setCepTel", ":setEposta", ":setAuto", ":setCronExpr",
    ":setMeterProducer", ":setMeterModel"};

constexpr std::string_view kDelete = "DELETE FROM Meter WHERE Id = :Id";

// Serves both the insert and the update, which use the same value names. `Id` is left to the
// caller because the insert has no such parameter. The update receives values for unflagged
// columns too, and its CASE ignores them.
void bindRow(Statement &statement, const MeterRow &row)
{
    statement.bind(":MeterCode", row.MeterCode)
        .bind(":MeterType", row.MeterType)
        .bind(":SerialNumber", row.SerialNumber)
        .bind(":ComType", row.ComType)
        .bind(":PhyAdress", row.PhyAdress)
        .bind(":TcpIpNo", row.TcpIpNo)
        .bind(":TcpPortNo", row.TcpPortNo)
        .bind(":EndBaud", row.EndBaud)
        .bind(":Mult", row.Mult)
        .bind(":Pws", row.Pws)
        .bind(":Clist", row.Clist)
        .bind(":Dlist", row.Dlist)
        .bind(":AboneNo", row.AboneNo)
        .bind(":FirmaAdi", row.FirmaAdi)
        .bind(":KontakKisi", row.KontakKisi)
        .bind(":CepTel", row.CepTel)
        .bind(":Eposta", row.Eposta)
        .bind(":Auto", row.Auto)
        .bind(":CronExpr", row.CronExpr)
        .bind(":MeterProducer", row.MeterProducer)
        .bind(":MeterModel", row.MeterModel);
}

} // namespace

// Returns an empty list when the table has no rows.
std::vector<MeterRow> loadMeters(Database &db)
{
    std::vector<MeterRow> rows;
    Statement select = db.prepare(kSelect);
    while (select.step()) {
        MeterRow row;
        // Runs from 0 for `Id` to 21 for `MeterModel`. One statement per column keeps the
        // increments in the order of the SELECT.
        int c = 0;
        row.Id = select.int64(c++);
        row.MeterCode = select.text(c++);
        row.MeterType = select.text(c++);
        row.SerialNumber = select.text(c++);
        row.ComType = select.text(c++);
        row.PhyAdress = select.text(c++);
        row.TcpIpNo = select.text(c++);
        row.TcpPortNo = static_cast<int>(select.int64(c++));
        row.EndBaud = static_cast<int>(select.int64(c++));
        row.Mult = select.real(c++);
        row.Pws = select.text(c++);
        row.Clist = select.text(c++);
        row.Dlist = select.text(c++);
        row.AboneNo = select.text(c++);
        row.FirmaAdi = select.text(c++);
        row.KontakKisi = select.text(c++);
        row.CepTel = select.text(c++);
        row.Eposta = select.text(c++);
        // Stored as a number; anything but 0 reads as true.
        row.Auto = select.int64(c++) != 0;
        row.CronExpr = select.text(c++);
        row.MeterProducer = select.text(c++);
        row.MeterModel = select.text(c++);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes the whole row. For an existing meter all 21 flags are set, which also overwrites columns
// changed elsewhere since the row was read; storeMeterChanges avoids that.
qint64 storeMeter(Database &db, const MeterRow &row)
{
    if (row.Id == 0) {
        Statement insert = db.prepare(kInsert);
        bindRow(insert, row);
        insert.execute();
        // Must directly follow the insert, before another insert on this connection replaces the
        // value.
        return db.lastInsertRowId();
    }
    return storeMeterChanges(db, row, MeterFieldSet().set());
}

// For a new row `fields` is ignored, since there are no stored values to keep. storeMeter calls
// back here only for an `Id` other than 0, so the two never loop. With only bit 7 set, `EndBaud`
// is written and the other columns are assigned their present values.
qint64 storeMeterChanges(Database &db, const MeterRow &row, const MeterFieldSet &fields)
{
    if (row.Id == 0)
        return storeMeter(db, row);
    Statement update = db.prepare(kUpdateChanged);
    bindRow(update, row);
    // Clear flags are bound as well, because the statement names all of them whatever the set
    // holds.
    for (int i = 0; i < kMeterStoredFieldCount; ++i)
        update.bind(kSetFlags[i], fields[static_cast<std::size_t>(i)]);
    update.bind(":Id", row.Id);
    update.execute();
    // No row changed means the meter was deleted in the meantime; throwing keeps the caller from
    // taking the edit as stored. The message carries only the id, none of the row's values.
    if (db.changes() == 0)
        throw DbError("Meter " + std::to_string(row.Id) + " cannot be stored: it no longer exists", 0);
    return row.Id;
}

// Returns false when no meter has this id, for instance on a second delete of the same one.
bool deleteMeter(Database &db, qint64 id)
{
    db.prepare(kDelete).bind(":Id", id).execute();
    return db.changes() > 0;
}

} // namespace MeterStore

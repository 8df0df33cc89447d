/*
 * Moves the meters of an old list file into the database in three stages: read and store, hand
 * over to sync, delete the file. The order matters, because the file may go only after the commit
 * and sync must see only rows that are really stored. Both callbacks are called without a test, so
 * they must be set.
 */
#include "app/meters/legacy_meter_import.h"

#include "app/meters/meter_rules.h"
#include "app/meters/meter_store.h"
#include "db/database.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

LegacyImportResult importLegacyMeterFile(const QString &path, LegacyMeterFileReader *reader, Database &db,
                                         const std::function<void(const MeterRow &)> &sync,
                                         const std::function<void(const QString &)> &log)
{
    if (!QFileInfo::exists(path))
        return LegacyImportResult::NoFile;
    if (!reader) {
        log(QString::fromUtf8("%1 bulundu; bu dosyanın biçimi okunamıyor, sayaçlar aktarılmadı ve dosya "
                              "olduğu gibi bırakıldı.")
                .arg(path));
        return LegacyImportResult::NotReadable;
    }
    // Declared outside the try block because the rows, with their new Ids, are needed after the
    // commit.
    std::vector<MeterRow> stored;
    try {
        // The whole file is read before the transaction opens, so an unreadable file never touches
        // the database.
        const std::vector<LegacyMeter> records = reader->read(path);
        Transaction transaction(db);
        for (const LegacyMeter &record : records) {
            MeterRow row;
            row.SerialNumber = record.SeriNo;
            row.EndBaud = 19200;
            row.Mult = 1000;
            row.Pws = record.Sifre;
            row.MeterCode = record.SyKod;
            row.MeterType = QStringLiteral("EMH");
            normalizeBeforePost(row);
            row.Id = MeterStore::storeMeter(db, row);
            stored.push_back(row);
        }
        transaction.commit();
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA [Vlokme.dat]: %1 aktarilamadi, dosya birakildi: %2")
                .arg(path, QString::fromUtf8(error.what())));
        // Also returned when storing a record failed, not only for a read error.
        return LegacyImportResult::NotReadable;
    }
    for (const MeterRow &row : stored) {
        try {
            sync(row);
        } catch (const std::exception &) {
            // A meter the web service does not hear of now is sent with its next change.
        }
    }
    // A failed delete is only logged; the rows are already committed, so the result stays
    // Imported.
    if (!QFile::remove(path))
        log(QStringLiteral("HATA [Vlokme.dat]: %1 aktarildi ama silinemedi.").arg(path));
    log(QStringLiteral("%1: %2 sayac aktarildi.").arg(path).arg(stored.size()));
    return LegacyImportResult::Imported;
}

/*
 * Turns a stored raw readout back into files, either as a plain text export or by parsing it
 * again. The text export runs as one job on the file thread and returns a completion that reports
 * and opens the file. The re-parse rebuilds the reading's context from the row and the meter, then
 * sends OSF to the writers and the other types to the parser. The folder and file name helpers
 * decide where an export lands.
 */
#include "readings/raw_readout_actions.h"

#include "comm/sayac_nokta.h"
#include "platform/file_replacement.h"
#include "platform/station_folders.h"
#include "readings/reading_files.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_error.h"
#include "readings/readout_parser.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

QString rawReadoutSubfolder(const QString &rType)
{
    // Matching is exact and case-sensitive; a type that fits none of these tests falls through to
    // the "6-" folder.
    if (rType == u"TABLO" || rType == u"TABLO3")
        return QStringLiteral("1-") + rType;
    if (rType == u"OSF")
        return QStringLiteral("2-") + rType;
    if (rType == u"P.01" || rType == u"P.02")
        return QStringLiteral("3-PROFIL");
    if (rType == u"P.200" || rType == u"P.210" || rType == u"P.211")
        return QStringLiteral("4-LOG");
    if (rType == u"SERVIS")
        return QStringLiteral("5-") + rType;
    // Only this branch cleans the name, because the type can be any text here while the others
    // return known ones.
    return safeFileName(QStringLiteral("6-") + rType);
}

QString rawReadoutTextFileName(const QDateTime &readAt, const QString &serial, const QString &rType)
{
    // For "P.01", serial 123 and 5 March 2024 14:07:09 the name is
    // "2024_0305_140709_123_P_01_ham.txt". The time stops at seconds, so exporting the same row
    // again gives the same name.
    QString type = rType;
    type.replace(u'.', u'_');
    return safeFileName(readAt.toString(QStringLiteral("yyyy_MMdd_HHmmss")) + u'_' + serial + u'_' + type
                        + QStringLiteral("_ham.txt"));
}

FileTreeAction fileTreeAction(const QString &path)
{
    // Only the last path part is examined, so a dot in a parent folder's name does not count.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return FileTreeAction::Explore;
    const QString extension = name.mid(dot);
    if (extension == u".xls" || extension == u".txt" || extension == u".xlsx")
        return FileTreeAction::Open;
    return FileTreeAction::None;
}

QString writeRawReadoutText(const RawReadoutRow &row, const RawReadoutMeter &meter)
{
    const QString folder = meterDataFolder(meter.serialNumber, meter.meterCode) + u'/' + rawReadoutSubfolder(row.rType);
    // makeStationFolder reports failure as a text, and an empty one means the folder is ready.
    if (const QString reason = makeStationFolder(folder); !reason.isEmpty())
        throw std::runtime_error(
            QStringLiteral("Klasör oluşturulamadı: %1: %2").arg(QDir::toNativeSeparators(folder), reason).toStdString());
    const QString path = folder + u'/' + rawReadoutTextFileName(row.meterDateTime, meter.serialNumber, row.rType);

    // The visible columns of the grid: reading time, raw text, reading type.
    const QString text = QStringLiteral("OkumaTarih;Ham Veri;OkumaTipi\r\n")
                         + row.meterDateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u';'
                         + row.description + u';' + row.rType + QStringLiteral("\r\n");
    try {
        replaceFileContents(path, text.toUtf8());
    } catch (const FileReplaceError &error) {
        // Rethrown with the path in the message, since this text is what the user gets to see.
        throw std::runtime_error(
            QStringLiteral("%1 yazılamadı: %2").arg(QDir::toNativeSeparators(path), error.reason()).toStdString());
    }
    return path;
}

void RawReadoutActions::acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, Done done) const
{
    // The job outlives this call, so it takes the host by pointer and the row and meter by copy
    // instead of holding this object. The host must still exist when the completion runs.
    ReadingsHost *host = &m_host;
    auto work = [host, row, meter, done = std::move(done)]() -> WriterChain::Completion {
        QString path;
        QString failure;
        try {
            path = writeRawReadoutText(row, meter);
        } catch (const std::exception &error) {
            // The exception ends here as text, so the completion still runs and done still hears
            // of the failure.
            failure = errorText(error);
        }
        return [host, path, failure, done] {
            if (done)
                done(failure);
            // The path stays empty after a failure, so there is nothing to open.
            if (!path.isEmpty())
                host->acKlzExecute(path);
        };
    };
    m_writers.submitFileWork(QStringLiteral("%1 raw text, meter %2").arg(row.rType).arg(row.meterId), std::move(work));
}

void RawReadoutActions::acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster,
                                       Done done) const
{
    TSayacKontekst ctx;
    ctx.SayId = row.meterId;
    ctx.SaySer = meter.serialNumber;
    ctx.SayDes = meter.meterCode;
    ctx.Carpan = meter.mult;
    ctx.ExcelKaydet = true;
    ctx.ExcelGoster = excelGoster;
    // ReadDoneController queues a raw row on this flag before it parses; no such call is made
    // here.
    ctx.HamVeriKaydet = true;
    ctx.VTKaydet = true;
    ctx.EkrandaGoster = false;

    // Whatever the re-parse hands to the writers is announced as one reading.
    ReadingWriters::ReadingScope reading(&m_writers);
    if (row.rType == u"OSF") {
        ctx.Grup = QStringLiteral("OSF");
        ReadingsHost *host = &m_host;
        // The sheets are made whether or not the store succeeded.
        m_writers.storeOsfReadout(
            ctx, row.description, QDateTime::currentDateTime(), {},
            [host, done = std::move(done)](const ReadingWriters::OsfOutcome &outcome) {
                // These lines are logged first, so they appear even when a later stage failed.
                for (const QString &line : outcome.storeLog)
                    host->AddOtoLog(line);
                // A readout that was not stored is only logged; the callback goes on, and sheets
                // that were made are still opened.
                if (!outcome.notStored.isEmpty())
                    host->AddOtoLog(QStringLiteral("HATA [OSF/parse]: %1: %2")
                                        .arg(outcome.notStoredKind, outcome.notStored));
                // A failed stage hands its message to done and opens no file.
                if (!outcome.failedStage.isEmpty()) {
                    if (done)
                        done(outcome.failure);
                    return;
                }
                for (const QString &path : outcome.toOpen)
                    host->acKlzExecute(path);
                if (done)
                    done(QString());
            },
            ReadingWriters::OsfRoad::Reparse);
        // The callback now owns done and will call it, so the call at the end of this function
        // must not be reached.
        return;
    }
    if (row.rType == u"TABLO" || row.rType == u"TABLO3" || row.rType == u"SERVIS") {
        ctx.Grup = row.rType;
    } else if (row.rType == u"P.01" || row.rType == u"P.02") {
        // Both profile types share one group, and Komut keeps them apart. "P.01" becomes group
        // "PROFIL" with command "P.01".
        ctx.Grup = QStringLiteral("PROFIL");
        ctx.Komut = row.rType;
    } else {
        // Also takes any type not named above: "P.211" becomes group "LOG" with command "P.211".
        ctx.Grup = QStringLiteral("LOG");
        ctx.Komut = row.rType;
    }
    // The parser logs its own failures; its rows and sheets are handed over.
    m_parser.ParseReadout(row.description, ctx);
    // Runs before this function returns, when the rows and sheets are handed over but may not be
    // written yet.
    if (done)
        done(QString());
}

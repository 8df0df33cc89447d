/*
 * Saves one sheet under two names and tries once more under a new stamp when that fails. Save
 * errors travel as texts in the result, an empty text meaning success; a folder that cannot be
 * made is thrown instead, before any file is written.
 */
#include "readings/reading_sheet_save.h"

#include "platform/station_folders.h"
#include "readings/reading_files.h"
#include "readings/readout_error.h"
#include "sheet/sheet_error.h"

#include <QDir>

namespace {

// Runs one save; the error text when it fails.
QString trySave(const ReadingSave &job, const QString &path)
{
    try {
        job.save(path);
        return {};
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

} // namespace

void makeReadingFolder(const QString &folder)
{
    if (const QString reason = makeStationFolder(folder); !reason.isEmpty())
        throw SheetError(QStringLiteral("Klasör oluşturulamadı: %1: %2").arg(QDir::toNativeSeparators(folder), reason));
}

ReadingSaveResult saveReadingFiles(const ReadingSave &job)
{
    makeReadingFolder(job.folder);

    ReadingSaveResult result;
    const QString stamp = job.stamp();
    result.readingFile = job.folder + u'/' + readingFileName(stamp, job.serial, job.group);
    result.firstError = trySave(job, result.readingFile);
    // The list file is tried only after the reading file was written, so `firstError` holds the
    // first failure of the two.
    if (result.firstError.isEmpty())
        result.firstError = trySave(job, job.folder + u'/' + latestReadingFileName(job.serial, job.group));
    if (result.firstError.isEmpty()) {
        result.saved = true;
        return result;
    }

    // If just the list file was locked, the first reading file stays on disk and the retry writes
    // a second one beside it. `firstError` is kept even when the retry succeeds.
    const QString retryStamp = job.stamp();
    result.readingFile = job.folder + u'/' + readingFileName(retryStamp, job.serial, job.group);
    result.secondError = trySave(job, result.readingFile);
    if (result.secondError.isEmpty())
        result.secondError =
            trySave(job, job.folder + u'/' + stampedLatestReadingFileName(retryStamp, job.serial, job.group));
    result.saved = result.secondError.isEmpty();
    return result;
}

QString readingNotSavedLine(const ReadingSaveResult &result)
{
    if (result.secondError.isEmpty())
        return {};
    return QStringLiteral("HATA [TABLO-DB]: %1 kaydedilemedi: %2").arg(result.readingFile, result.secondError);
}

/*
 * Looks for the mail settings file in one or two folders and treats a file refused for its owner
 * as not found. The searches for reading go through that check, while the path for writing is
 * returned without it.
 */
#include "platform/mail_ini.h"

#include "platform/file_lookup.h"
#include "platform/platform_log.h"
#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"

#include <QDir>
#include <QMutex>
#include <QSet>

namespace {

const QString kMailIniName = QStringLiteral("Mail.ini");

// The file found in `folder`, unless another user holds it: then a line
// (once a run for each file) and no file.
QString stationsMailIniIn(const QString &folder)
{
    const QString found = findFileIgnoringCase(folder, kMailIniName);
    if (found.isEmpty())
        return {};
    const FileRefusal refusal = foreignStationFileReason(found);
    if (refusal.isEmpty())
        return found;
    static QMutex mutex;
    // Shared by all callers for the life of the process, hence the mutex; a file is warned about
    // once, however often it is searched for.
    static QSet<QString> told;
    QMutexLocker lock(&mutex);
    if (!told.contains(found)) {
        told.insert(found);
        qCWarning(lcPlatform, "The mail settings %s are not used: %s", qUtf8Printable(found),
                  qUtf8Printable(refusal.text()));
    }
    return {};
}

} // namespace

QString findMailIniIn(const QString &programFolder, const QString &productFolderPath,
                      MailIniSearch search)
{
    if (search == MailIniSearch::ProgramFolderFirst) {
        const QString besideProgram = stationsMailIniIn(programFolder);
        // A refused file here does not end the search: the product folder still gets its turn.
        if (!besideProgram.isEmpty())
            return besideProgram;
    }
    return stationsMailIniIn(productFolderPath);
}

QString findMailIni(MailIniSearch search)
{
    return findMailIniIn(executableFolder(), productFolder(), search);
}

QString mailIniWritePath()
{
    const QString found = findFileIgnoringCase(productFolder(), kMailIniName);
    // An existing "mail.ini" keeps its spelling, so that no second file appears beside it where
    // case matters.
    return found.isEmpty() ? QDir(productFolder()).filePath(kMailIniName) : found;
}

#include "platform/mail_ini.h"

#include "platform/file_lookup.h"
#include "platform/shared_folders.h"

#include <QDir>

namespace {
const QString kMailIniName = QStringLiteral("Mail.ini");
} // namespace

QString findMailIniIn(const QString &programFolder, const QString &productFolderPath,
                      MailIniSearch search)
{
    if (search == MailIniSearch::ProgramFolderFirst) {
        const QString besideProgram = findFileIgnoringCase(programFolder, kMailIniName);
        if (!besideProgram.isEmpty())
            return besideProgram;
    }
    return findFileIgnoringCase(productFolderPath, kMailIniName);
}

QString findMailIni(MailIniSearch search)
{
    return findMailIniIn(executableFolder(), productFolder(), search);
}

QString mailIniWritePath()
{
    const QString found = findFileIgnoringCase(productFolder(), kMailIniName);
    return found.isEmpty() ? QDir(productFolder()).filePath(kMailIniName) : found;
}

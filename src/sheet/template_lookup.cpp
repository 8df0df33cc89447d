#include "sheet/template_lookup.h"

#include "platform/shared_folders.h"
#include "sheet/sheet_error.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool isPlainFileName(const QString &fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
           && !fileName.contains(u'/') && !fileName.contains(u'\\') && !fileName.contains(QChar(0));
}
} // namespace

QString findFileIgnoringCase(const QString &folder, const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return QString();
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

QString productTemplatePath(const QString &fileName)
{
    if (!isPlainFileName(fileName))
        throw SheetError(QStringLiteral("Template name not allowed: \"%1\"").arg(fileName));
    const QString folder = productFolder();
    const QString found = findFileIgnoringCase(folder, fileName);
    return found.isEmpty() ? QDir(folder).filePath(fileName) : found;
}

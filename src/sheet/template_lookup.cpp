/*
 * Turns a template's file name into a path, checking the name before the product folder is
 * searched and looking at the shipped copy only after that search.
 */
#include "sheet/template_lookup.h"

#include "platform/file_lookup.h"
#include "platform/shared_folders.h"
#include "sheet/sheet_error.h"

#include <QDir>
#include <QFileInfo>

QString productTemplatePath(const QString &fileName)
{
    if (!isPlainFileName(fileName))
        throw SheetError(QStringLiteral("Template name not allowed: \"%1\"").arg(fileName));
    const QString folder = productFolder();
    const QString found = findFileIgnoringCase(folder, fileName);
    return found.isEmpty() ? QDir(folder).filePath(fileName) : found;
}

QString productOrShippedTemplatePath(const QString &fileName, const QString &shippedPath)
{
    const QString product = productTemplatePath(fileName);
    // A directory of that name does not count as a file, so it cannot hide the shipped copy.
    if (QFileInfo(product).isFile() || !QFileInfo(shippedPath).isFile())
        return product;
    return shippedPath;
}

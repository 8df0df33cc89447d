/*
 * Builds the station's folder paths as text, each from the one above it, without checking that a
 * folder exists or making it.
 */
#include "platform/shared_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString sharedDocumentsFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("VEMRALOK_DOCS");
    // A variable set to an empty text counts as unset.
    if (!fromEnvironment.isEmpty())
        return QDir::fromNativeSeparators(fromEnvironment);
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString productFolder()
{
    return sharedDocumentsFolder() + QStringLiteral("/Vemra-Lok");
}

QString dataFolder()
{
    return productFolder() + QStringLiteral("/VLOKData");
}

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

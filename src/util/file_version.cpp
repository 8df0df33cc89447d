/*
 * Gives the build's version only when the named file, with links resolved, is the running
 * executable.
 */
#include "util/file_version.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString ownExecutable()
{
    // applicationFilePath needs an application object; before one exists, the /proc link leads to
    // the executable.
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString GetFileVersionText(const QString &fileName)
{
    const QString target = QFileInfo(fileName).canonicalFilePath();
    if (target.isEmpty() || target != QFileInfo(ownExecutable()).canonicalFilePath())
        return {};
    return QStringLiteral("%1.%2.%3").arg(VEMRA_VERSION_MAJOR).arg(VEMRA_VERSION_MINOR).arg(VEMRA_VERSION_PATCH);
}

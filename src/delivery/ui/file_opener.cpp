/*
 * Turns a local path into a file URL and has the desktop open it.
 */
#include "delivery/ui/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

void openWithDesktop(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

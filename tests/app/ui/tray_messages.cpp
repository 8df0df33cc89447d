#include "tray_messages.h"

#include <QIcon>
#include <QMutex>
#include <QSystemTrayIcon>

namespace {

QMutex g_mutex;
QStringList g_shown;

void record(const QString &title, const QString &text)
{
    const QMutexLocker lock(&g_mutex);
    g_shown << title + u'|' + text;
}

} // namespace

QStringList trayMessagesShown()
{
    const QMutexLocker lock(&g_mutex);
    return g_shown;
}

void forgetTrayMessages()
{
    const QMutexLocker lock(&g_mutex);
    g_shown.clear();
}

// The two forms of QSystemTrayIcon::showMessage, defined in this binary: the
// calls of the station's code, linked into it, land here instead of in Qt.
void QSystemTrayIcon::showMessage(const QString &title, const QString &msg, const QIcon &, int)
{
    record(title, msg);
}

void QSystemTrayIcon::showMessage(const QString &title, const QString &msg, QSystemTrayIcon::MessageIcon, int)
{
    record(title, msg);
}

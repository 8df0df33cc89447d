/*
 * Passes what the readings processing asks for on to the window's views as signals, and to the log
 * hub and a file opener by direct call, so it holds no view itself. The inspection page's meter id
 * is sent along from the value last set.
 */
#include "app/main_readings_host.h"

#include "util/log_hub.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

void openWithDesktop(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

MainReadingsHost::MainReadingsHost(LogHub &logHub, QObject *parent)
    : QObject(parent), m_logHub(logHub), m_open(openWithDesktop)
{
}

MainReadingsHost::~MainReadingsHost() = default;

void MainReadingsHost::setFileOpener(FileOpener opener)
{
    // An empty opener restores the desktop default, so m_open can be called without a check.
    m_open = opener ? std::move(opener) : FileOpener(openWithDesktop);
}

void MainReadingsHost::AddOtoLog(const QString &message)
{
    m_logHub.AddOtoLog(message);
}

void MainReadingsHost::ShowVeriMeter()
{
    Q_EMIT veriMeterShowRequested(m_veriMeterId);
}

void MainReadingsHost::RefreshVeriBildirim(int meterId)
{
    Q_EMIT veriBildirimRefreshRequested(meterId);
}

void MainReadingsHost::reopenMeterRawView()
{
    Q_EMIT meterRawViewReopenRequested();
}

void MainReadingsHost::RefreshEkranGrid()
{
    Q_EMIT ekranGridRefreshRequested();
}

void MainReadingsHost::acKlzExecute(const QString &path)
{
    if (m_closing || path.isEmpty())
        return;
    m_open(path);
}

void MainReadingsHost::RefreshOtoGrupList()
{
    Q_EMIT otoGrupListRefreshRequested();
}

// Preloaded with the heartbeat: when VEMRA_BENCH_TAB names a ribbon tab
// ("rbTbVeri"), the station's window is switched to that tab once it is
// shown, as an operator's click would, so that a scenario measures the
// window with that tab's panels in view. Without the name it does nothing.

#include <QApplication>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// The tab bar over the stacked pages of which one is named `tab`, switched
// to it; false while the window is not shown yet.
bool switchTo(const QString &tab)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QStackedWidget *pages : top->findChildren<QStackedWidget *>()) {
            QWidget *page = pages->findChild<QWidget *>(tab, Qt::FindDirectChildrenOnly);
            const int index = page ? pages->indexOf(page) : -1;
            if (index < 0 || !pages->parentWidget())
                continue;
            for (QTabBar *bar : pages->parentWidget()->findChildren<QTabBar *>()) {
                if (bar->count() == pages->count()) {
                    bar->setCurrentIndex(index);
                    std::fprintf(stderr, "bench: the window shows the tab %s\n", qPrintable(tab));
                    return true;
                }
            }
        }
    }
    return false;
}

void startTabSwitch()
{
    const char *tab = std::getenv("VEMRA_BENCH_TAB");
    if (tab == nullptr || *tab == '\0' || qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name = QString::fromLocal8Bit(tab)] {
        if (switchTo(name))
            poll->deleteLater();
    });
    poll->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startTabSwitch)

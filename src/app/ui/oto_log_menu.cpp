/*
 * Offers the log levels as exclusive checkable items, and a clear item that only raises a signal
 * for the owner to act on. A level click goes to the hub with the item's number and caption; the
 * check marks are set again from the global LogLevel each time the menu is about to show.
 */
#include "app/ui/oto_log_menu.h"

#include "util/log_hub.h"

#include <QActionGroup>

OtoLogMenu::OtoLogMenu(LogHub &hub, QWidget *parent)
    : QMenu(parent)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("FPmOtoLog"));
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    for (int level = 0; level <= 2; ++level) {
        QAction *action = addAction(logLevelCaption(level));
        action->setCheckable(true);
        action->setData(level);
        group->addAction(action);
        m_levels.append(action);
        // `triggered` does not come from setChecked(), so marking the current level on opening
        // does not report a choice to the hub.
        connect(action, &QAction::triggered, this,
                [this, action]() { m_hub.OtoLogLevelClick(action->data().toInt(), action->text()); });
    }
    addSeparator();
    m_clear = addAction(clearLogCaption());
    connect(m_clear, &QAction::triggered, this, &OtoLogMenu::clearRequested);
    connect(this, &QMenu::aboutToShow, this, &OtoLogMenu::OtoLogPopupPopup);
}

QAction *OtoLogMenu::levelAction(int level) const
{
    return (level >= 0 && level < m_levels.size()) ? m_levels.at(level) : nullptr;
}

void OtoLogMenu::OtoLogPopupPopup()
{
    const int current = LogLevel.load();
    for (QAction *action : std::as_const(m_levels))
        action->setChecked(action->data().toInt() == current);
}

#pragma once

#include <QMenu>

class LogHub;

// The popup menu of the automatic-reading log: the three log levels as
// radio items (the current one checked each time the menu opens) and
// "Logu Temizle".
class OtoLogMenu final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OtoLogMenu)

public:
    OtoLogMenu(LogHub &hub, QWidget *parent);

    // The radio item of a level (0, 1, 2).
    QAction *levelAction(int level) const;
    QAction *clearAction() const { return m_clear; }

    // Checks the item of the current `LogLevel` (the menu's popup handler).
    void OtoLogPopupPopup();

Q_SIGNALS:
    void clearRequested();

private:
    LogHub &m_hub;
    QList<QAction *> m_levels;
    QAction *m_clear = nullptr;
};

#include "app/ui/tab_dock_layouts.h"

#include "platform/registry.h"

#include <QLayout>
#include <QMainWindow>

namespace {

// The reading tab's layout keeps the value name of the single layout that
// earlier runs saved; the other tabs add the tab's name to it.
QString valueName(RibbonTab tab)
{
    const QString name = QStringLiteral("DockLayout");
    return tab == RibbonTab::Oku ? name : name + u'_' + QLatin1String(ribbonTabName(tab));
}

} // namespace

void TabDockLayouts::load()
{
    for (int i = 0; i < kRibbonTabCount; ++i) {
        const auto tab = static_cast<RibbonTab>(i);
        m_layouts[std::size_t(i)] = QByteArray::fromBase64(ReadRegString(kRegistryKey, valueName(tab)).toLatin1());
    }
}

void TabDockLayouts::save(RibbonTab current)
{
    QByteArray &currentLayout = m_layouts[static_cast<std::size_t>(current)];
    if (m_shown)
        leave(*m_shown);
    else if (currentLayout.isEmpty())
        currentLayout = m_window.saveState();
    for (int i = 0; i < kRibbonTabCount; ++i) {
        const QByteArray &state = m_layouts[std::size_t(i)];
        if (!state.isEmpty())
            WriteRegString(kRegistryKey, valueName(static_cast<RibbonTab>(i)), QString::fromLatin1(state.toBase64()));
    }
}

void TabDockLayouts::leave(RibbonTab tab)
{
    if (m_shown != tab)
        return;
    const QByteArray now = m_window.saveState();
    if (now != m_asPutBack)
        m_layouts[static_cast<std::size_t>(tab)] = now;
}

void TabDockLayouts::enter(RibbonTab tab)
{
    if (m_shown == tab)
        return;
    m_shown = tab;
    m_asPutBack.clear();
    const QByteArray &state = m_layouts[static_cast<std::size_t>(tab)];
    if (state.isEmpty())
        return;
    // The ribbon's page of the tab may be higher or lower than the last
    // one: the dock areas take their new height first, so the layout comes
    // back at the sizes it was kept with.
    if (QWidget *ribbon = m_window.menuWidget(); ribbon && ribbon->layout())
        ribbon->layout()->activate();
    QLayout *layout = m_window.layout();
    if (layout)
        layout->activate();
    m_window.restoreState(state);
    if (layout)
        layout->activate();
    m_asPutBack = m_window.saveState();
}

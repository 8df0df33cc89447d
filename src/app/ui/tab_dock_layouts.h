#pragma once

#include "app/ribbon_tabs.h"

#include <QByteArray>

#include <array>
#include <optional>

class QMainWindow;

// The dock layout of each ribbon tab. All tabs share the main window's dock
// areas, so a tab's panels would take the sizes another tab, a taller or
// lower ribbon page or a splitter moved elsewhere left them. Each tab's
// layout is therefore kept when the tab is left and put back when it is
// entered, and all of them are kept in the settings between runs.
class TabDockLayouts final
{
public:
    explicit TabDockLayouts(QMainWindow &window) : m_window(window) {}
    TabDockLayouts(const TabDockLayouts &) = delete;
    TabDockLayouts &operator=(const TabDockLayouts &) = delete;

    // The layouts of the last run, from the settings.
    void load();
    // Every tab's layout into the settings: the shown tab's as it is now.
    // A window never shown keeps the layouts loaded; only where the current
    // tab has none, its arrangement as built is kept.
    void save(RibbonTab current);
    // The tab whose layout is on screen is being left: its layout is kept,
    // unless it is still the one put back, as this window's size fitted it.
    void leave(RibbonTab tab);
    // The tab is on screen now: its kept layout, when there is one, is put
    // back. Entering the tab already shown changes nothing.
    void enter(RibbonTab tab);
    // The layout kept for a tab (empty: none yet).
    QByteArray layout(RibbonTab tab) const { return m_layouts[static_cast<std::size_t>(tab)]; }

private:
    QMainWindow &m_window;
    std::array<QByteArray, kRibbonTabCount> m_layouts;
    std::optional<RibbonTab> m_shown;
    // The shown tab's layout as put back: a ribbon page of another height
    // (another language, another tab's) makes the docks share out the
    // difference, and keeping that layout would share it back with a pixel
    // lost at each round trip. The layout kept stays until the operator
    // moves something.
    QByteArray m_asPutBack;
};

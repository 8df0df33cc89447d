#pragma once

#include <array>

// The tabs of the main window's ribbon, in their order.
enum class RibbonTab { Oku, Kontak, Oto, Senaryo, Veri, Rapor, Ekran, Sistem };
inline constexpr int kRibbonTabCount = 8;

// The dock sites below the ribbon: each holds the panels of its tab(s).
enum class DockSite { Host, Oto, Senaryo, Veri, Rapor, Ekran, Sistem };
inline constexpr int kDockSiteCount = 7;

// The object names of the tabs ("rbTbOku" ...) and the dock sites ("dsHost" ...).
const char *ribbonTabName(RibbonTab tab);
const char *dockSiteName(DockSite site);

// What a tab shows: the dock sites, and whether the groups panel of the
// automatic-reading site is among them.
struct TabLayout
{
    std::array<bool, kDockSiteCount> sites{};
    bool groupsPanel = false;

    bool shows(DockSite site) const { return sites[static_cast<int>(site)]; }
};

// The reading tab shows the host site; the automatic-reading and scenario
// tabs the automatic-reading site (the groups panel only on the
// automatic-reading tab), the scenario tab also its own; the data, report,
// watch-screen and system tabs their own site; the contactor tab none.
TabLayout tabLayout(RibbonTab tab);

// What entering a tab refreshes once the switch is done.
enum class TabRefresh { None, EkranGrid, VeriViews };
TabRefresh refreshAfterSwitch(RibbonTab tab);

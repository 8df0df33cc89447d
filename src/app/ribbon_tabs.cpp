/*
 * Maps a ribbon tab to its object name, its visible dock sites and the refresh that follows a
 * switch to it. These are pure lookups without shared state; the name tables are indexed by enum
 * value, so their order must follow the enums in the header.
 */
#include "app/ribbon_tabs.h"

const char *ribbonTabName(RibbonTab tab)
{
    // Veri has value 4 and so gives names[4], "rbTbVeri"; a tab inserted in the enum needs its
    // name at the same place here.
    static constexpr const char *names[kRibbonTabCount] = {"rbTbOku",  "rbTbKontak", "rbTbOto",   "rbTbSenaryo",
                                                           "rbTbVeri", "rbTbRapor",  "rbTbEkran", "rbTbSistem"};
    return names[static_cast<int>(tab)];
}

const char *dockSiteName(DockSite site)
{
    static constexpr const char *names[kDockSiteCount] = {"dsHost", "dsOto",   "dsSenaryo", "dsVeri",
                                                          "dsRapor", "dsEkran", "dsSistem"};
    return names[static_cast<int>(site)];
}

TabLayout tabLayout(RibbonTab tab)
{
    TabLayout layout;
    const auto show = [&layout](DockSite site) { layout.sites[static_cast<int>(site)] = true; };
    switch (tab) {
    case RibbonTab::Oku:
        show(DockSite::Host);
        break;
    case RibbonTab::Kontak:
        break;
    case RibbonTab::Oto:
        show(DockSite::Oto);
        layout.groupsPanel = true;
        break;
    // Sets sites[1] and sites[2]; groupsPanel stays false, unlike on the Oto tab.
    case RibbonTab::Senaryo:
        show(DockSite::Oto);
        show(DockSite::Senaryo);
        break;
    case RibbonTab::Veri:
        show(DockSite::Veri);
        break;
    case RibbonTab::Rapor:
        show(DockSite::Rapor);
        break;
    case RibbonTab::Ekran:
        show(DockSite::Ekran);
        break;
    case RibbonTab::Sistem:
        show(DockSite::Sistem);
        break;
    }
    return layout;
}

TabRefresh refreshAfterSwitch(RibbonTab tab)
{
    if (tab == RibbonTab::Ekran)
        return TabRefresh::EkranGrid;
    if (tab == RibbonTab::Veri)
        return TabRefresh::VeriViews;
    return TabRefresh::None;
}

/*
 * Checks what a switch to each listed ribbon tab shows and refreshes. Each TabCase row becomes one
 * run of the parameterized test, which holds the row against tabLayout and refreshAfterSwitch, so
 * a changed layout needs its row changed with it.
 */
#include "app/ribbon_tabs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TabCase
{
    RibbonTab tab;
    std::vector<DockSite> sites;
    bool groupsPanel;
    TabRefresh refresh;
};

class RibbonTabTable : public ::testing::TestWithParam<TabCase>
{
};

} // namespace

TEST_P(RibbonTabTable, ShowsExactlyItsSites)
{
    const TabCase &c = GetParam();
    const TabLayout layout = tabLayout(c.tab);
    // Walks all kDockSiteCount sites instead of the row's list, so a site that shows without being
    // wanted fails as well. Senaryo must show Oto and Senaryo and nothing else; Kontak's empty
    // list expects false everywhere. The cast needs site values that run from 0 without gaps.
    for (int s = 0; s < kDockSiteCount; ++s) {
        const auto site = static_cast<DockSite>(s);
        bool expected = false;
        for (DockSite wanted : c.sites)
            expected = expected || wanted == site;
        EXPECT_EQ(layout.shows(site), expected) << ribbonTabName(c.tab) << " " << dockSiteName(site);
    }
    EXPECT_EQ(layout.groupsPanel, c.groupsPanel);
    EXPECT_EQ(refreshAfterSwitch(c.tab), c.refresh);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, RibbonTabTable,
    ::testing::Values(TabCase{RibbonTab::Oku, {DockSite::Host}, false, TabRefresh::None},
                      TabCase{RibbonTab::Kontak, {}, false, TabRefresh::None},
                      TabCase{RibbonTab::Oto, {DockSite::Oto}, true, TabRefresh::None},
                      TabCase{RibbonTab::Senaryo, {DockSite::Oto, DockSite::Senaryo}, false, TabRefresh::None},
                      TabCase{RibbonTab::Veri, {DockSite::Veri}, false, TabRefresh::VeriViews},
                      TabCase{RibbonTab::Rapor, {DockSite::Rapor}, false, TabRefresh::None},
                      TabCase{RibbonTab::Ekran, {DockSite::Ekran}, false, TabRefresh::EkranGrid},
                      TabCase{RibbonTab::Sistem, {DockSite::Sistem}, false, TabRefresh::None}));

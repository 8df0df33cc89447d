// The group manager's status bar: the counts and the selected group, and a
// "-" rather than an id of -1 when no group is selected.
#include "schedule/ui/oto_okuma_yonetici.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase
{
    const char *name;
    int dil;
    int selected;
    const char *expected;
};

class GroupManagerStatusTest : public ::testing::TestWithParam<StatusCase>
{
protected:
    void TearDown() override { SetLangResDil(0); }
};

TEST_P(GroupManagerStatusTest, ShowsTheCountsAndTheSelection)
{
    const StatusCase &c = GetParam();
    SetLangResDil(c.dil);
    EXPECT_EQ(groupManagerStatusText(2, 5, c.selected), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupManagerStatusTest,
    ::testing::Values(
        StatusCase{"TurkishNoGroup", 0, -1, "Hazır  |  2 Grup  |  5 Toplam Sayaç  |  Seçili Grup: -"},
        StatusCase{"EnglishNoGroup", 1, -1, "Ready  |  2 Groups  |  5 Total Meters  |  Selected Group: -"},
        StatusCase{"GermanNoGroup", 2, -1, "Bereit  |  2 Gruppen  |  5 Zähler gesamt  |  Ausgewählte Gruppe: -"},
        StatusCase{"TurkishGroupSeven", 0, 7, "Hazır  |  2 Grup  |  5 Toplam Sayaç  |  Seçili Grup: 7"}),
    [](const ::testing::TestParamInfo<StatusCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

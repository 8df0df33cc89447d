#include "platform/window_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase
{
    const char *name;
    QSize wanted;
    QRect available;
    QMargins frame;
    QRect expected;
};

class WindowFitTest : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(WindowFitTest, NeverLargerThanTheFreeAreaAndCentredInIt)
{
    const FitCase &c = GetParam();
    const QRect placed = fitWindowRect(c.wanted, c.available, c.frame);
    EXPECT_EQ(placed, c.expected);
    if (c.available.isValid()) {
        // With its frame, the window lies inside the free area.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFitTest,
    ::testing::Values(
        // The scenario manager's own size on a 1600 x 1000 screen with a 40 px panel.
        FitCase{"WiderAndTallerThanTheScreen", {1760, 940}, {0, 0, 1600, 960}, {4, 32, 4, 4}, {4, 32, 1592, 924}},
        FitCase{"OnlyWider", {1760, 500}, {0, 0, 1600, 960}, {4, 32, 4, 4}, {4, 244, 1592, 500}},
        FitCase{"FitsAndIsCentred", {1280, 800}, {0, 0, 1600, 1000}, {0, 0, 0, 0}, {160, 100, 1280, 800}},
        FitCase{"MainWindowOnA1280x800Screen", {1280, 800}, {0, 0, 1280, 770}, {4, 32, 4, 4}, {4, 32, 1272, 734}},
        // A second screen to the right, its panel on top.
        FitCase{"SecondScreen", {1760, 940}, {1600, 30, 1280, 994}, {0, 0, 0, 0}, {1600, 57, 1280, 940}},
        FitCase{"NoScreenKeepsTheSize", {1760, 940}, {}, {4, 32, 4, 4}, {0, 0, 1760, 940}}),
    [](const ::testing::TestParamInfo<FitCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

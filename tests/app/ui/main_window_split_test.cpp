// The reading tab's split between the meter list and the three panels below
// it, set far from where a new station has it, stays where the operator left
// it through leaves and starts of the real window, in one language or after
// a change of language.
#include "app/main_window.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QDockWidget>

namespace {

struct SplitCase
{
    const char *name;
    int meterListHeight;     // the operator's split, as far down as the panels below allow
    std::vector<int> starts; // the language of each start
};

class MainWindowSplitTest : public StationFixture, public ::testing::WithParamInterface<SplitCase>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    static QDockWidget *dock(const TfMain &window, const char *name)
    {
        return window.findChild<QDockWidget *>(QLatin1String(name));
    }
    static int meterListHeight(const TfMain &window) { return dock(window, "dxdckpnlSay")->height(); }
    static int panelsTop(const TfMain &window) { return dock(window, "dxdckpnlSVeri")->geometry().top(); }

    // Shows the window at the size a 1280 x 800 desktop gives it (the
    // offscreen screen is smaller), as the start does after building it.
    static void show(TfMain &window)
    {
        window.resize(1280, 770);
        window.show();
        QApplication::processEvents();
    }

    // Leaves the way "Çıkış" does, which saves the layout.
    static void leave(TfMain &window)
    {
        window.setQuit([] {});
        window.CikisClick();
    }
};

TEST_P(MainWindowSplitTest, TheSplitStaysWhereTheOperatorLeftItAtEveryStart)
{
    const SplitCase &c = GetParam();
    auto dm = std::make_unique<TfDm>();
    int height = 0;
    int top = 0;
    {
        TfMain window(nullptr, dm.get());
        show(window);
        const int fresh = meterListHeight(window);
        window.resizeDocks({dock(window, "dxdckpnlSay")}, {c.meterListHeight}, Qt::Vertical);
        QApplication::processEvents();
        height = meterListHeight(window);
        top = panelsTop(window);
        // Far from a new station's split, beyond what any drift would undo in a start or two.
        ASSERT_GT(height - fresh, 60) << "from " << fresh << " to " << height;
        leave(window);
    }
    for (size_t start = 0; start < c.starts.size(); ++start) {
        WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(c.starts[start]));
        TfMain again(nullptr, dm.get());
        ASSERT_EQ(GetLangResDil(), c.starts[start]);
        show(again);
        keepGrab(again, QStringLiteral("split_%1_start%2.png").arg(QLatin1String(c.name)).arg(start + 1));
        EXPECT_NEAR(meterListHeight(again), height, 3) << "start " << start + 1;
        EXPECT_NEAR(panelsTop(again), top, 3) << "start " << start + 1;
        leave(again);
    }
    dm.reset();
}

// The German ribbon is a little taller than the Turkish one: the split that
// the German starts share out comes back whole in Turkish, however many
// times the language goes there and back.
TEST_F(MainWindowSplitTest, RoundTripsThroughAnotherLanguageLeaveTheSplitWhereItWas)
{
    auto dm = std::make_unique<TfDm>();
    int height = 0;
    {
        TfMain window(nullptr, dm.get());
        show(window);
        window.resizeDocks({dock(window, "dxdckpnlSay")}, {480}, Qt::Vertical);
        QApplication::processEvents();
        height = meterListHeight(window);
        leave(window);
    }
    for (int trip = 1; trip <= 6; ++trip) {
        for (const int language : {2, 0}) {
            WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(language));
            TfMain again(nullptr, dm.get());
            show(again);
            if (language == 0)
                EXPECT_EQ(meterListHeight(again), height) << "back in Turkish after round trip " << trip;
            else
                EXPECT_NEAR(meterListHeight(again), height, 3) << "in German on round trip " << trip;
            leave(again);
        }
    }
    // A split that the operator moves in German is the one Turkish gets.
    int moved = 0;
    for (const int language : {2, 0}) {
        WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(language));
        TfMain again(nullptr, dm.get());
        show(again);
        if (language == 2) {
            again.resizeDocks({dock(again, "dxdckpnlSay")}, {height - 80}, Qt::Vertical);
            QApplication::processEvents();
            moved = meterListHeight(again);
            ASSERT_LT(moved, height - 60);
        } else {
            EXPECT_NEAR(meterListHeight(again), moved, 3);
        }
        leave(again);
    }
    dm.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Splits, MainWindowSplitTest,
    ::testing::Values(SplitCase{"Turkish", 480, {0, 0}}, SplitCase{"TurkishEnglishGerman", 480, {1, 2}},
                      SplitCase{"GermanTurkish", 480, {2, 0}}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace

#include "comm/frm_kanal_thrd.h"
#include "comm/kanal_panel_state.h"
#include "comm/kanal_pool.h"
#include "comm/ui/kanal_panels.h"
#include "comm/ui/kanal_view.h"

#include "support/event_wait.h"
#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QLayout>

namespace {

class KanalPanelsTest : public StationFixture
{
protected:
    IKanalChannel *newChannel(int port)
    {
        return pool.GetOrCreateKanal(QStringLiteral("TCP@127.0.0.1:%1").arg(port));
    }

    // The panels in the box, top down.
    QList<QWidget *> stacked() const
    {
        QList<QWidget *> list;
        QLayout *stack = panels.widget()->layout();
        for (int i = 0; i < stack->count(); ++i)
            if (QWidget *panel = stack->itemAt(i)->widget())
                list << panel;
        return list;
    }

    KanalPool pool;
    KanalPanels panels{pool};
};

} // namespace

// Channels made while the box is out of view (another tab is shown) cost no
// widgets: their panels are made when the box is shown, in the order of the
// channels, showing what their channels noted meanwhile; in view, the panels
// of the channels one dispatch creates are made together after it.
TEST_F(KanalPanelsTest, PanelsOfChannelsMadeOutOfViewAreMadeInOrderWhenTheBoxIsShown)
{
    IKanalChannel *first = newChannel(2401);
    IKanalChannel *second = newChannel(2402);
    second->panelState()->appendLogLine(QStringLiteral("noted while out of view"));
    EXPECT_EQ(panels.panelCount(), 2);
    EXPECT_EQ(panels.madePanelCount(), 0);

    panels.show();
    EXPECT_EQ(panels.madePanelCount(), 2);
    IKanalChannel *third = newChannel(2403);
    IKanalChannel *fourth = newChannel(2404);
    EXPECT_EQ(panels.madePanelCount(), 2) << "in view, the panels of a dispatch come after it, together";
    ASSERT_TRUE(spinUntil([this] { return panels.madePanelCount() == 4; }));
    EXPECT_FALSE(panels.widget()->isHidden());
    for (int port = 2410; port < 2420; ++port)
        newChannel(port);
    std::vector<int> made{panels.madePanelCount()};
    for (int turn = 0; turn < 1000 && made.back() < 14; ++turn) {
        QCoreApplication::processEvents();
        if (panels.madePanelCount() != made.back())
            made.push_back(panels.madePanelCount());
    }
    EXPECT_EQ(made, (std::vector<int>{4, 8, 12, 14})) << "a few panels at each turn of the event loop";
    panels.hide();
    IKanalChannel *fifth = newChannel(2405);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels.madePanelCount(), 14);

    EXPECT_EQ(stacked().mid(0, 4), (QList<QWidget *>{panels.panelOf(first), panels.panelOf(second),
                                                     panels.panelOf(third), panels.panelOf(fourth)}));
    auto *view = qobject_cast<KanalView *>(panels.panelOf(second));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->logText().contains(QStringLiteral("noted while out of view")));
    ASSERT_NE(panels.panelOf(fifth), nullptr) << "asked for, a panel is made";
    EXPECT_EQ(stacked().last(), panels.panelOf(fifth));
    EXPECT_EQ(panels.madePanelCount(), 15);
}

// A channel the pool frees before its panel was made leaves none behind.
TEST_F(KanalPanelsTest, AChannelFreedOutOfViewLeavesNoPanel)
{
    pool.setMaxKanalFrame(1);
    IKanalChannel *serial = pool.GetOrCreateKanal(QStringLiteral("COM3@9600"));
    ASSERT_NE(serial, nullptr);
    IKanalChannel *tcp = newChannel(2404); // the full pool's idle serial channel makes room
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(panels.panelCount(), 1);
    panels.show();
    EXPECT_EQ(stacked(), QList<QWidget *>{panels.panelOf(tcp)});
    EXPECT_EQ(panels.panelOf(serial), nullptr);
}

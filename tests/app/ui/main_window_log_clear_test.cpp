/*
 * Checks that the clear action of the main window's log menu empties both a channel's own log view
 * and the shared status memo, after a line has been sent to each.
 */
#include "app/main_window.h"
#include "comm/ui/kanal_panels.h"
#include "app/ui/oto_log_menu.h"
#include "comm/kanal_channel.h"
#include "comm/ui/kanal_view.h"
#include "support/station_fixture.h"
#include "util/log_hub.h"

#include <QAction>

class MainWindowLogClearTest : public StationFixture
{
};

TEST_F(MainWindowLogClearTest, TheLevelMenusClearEmptiesTheChannelsLogsToo)
{
    TfMain window;
    IKanalChannel *serial = window.GetOrCreateKanal(QStringLiteral("COM3@9600"));
    ASSERT_NE(serial, nullptr);
    serial->StopSession(); // writes a line into the channel's log
    auto *view = qobject_cast<KanalView *>(window.kanalPanels()->panelOf(serial));
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->logText().isEmpty());
    window.AddOtoLog(QStringLiteral("satir"));
    // The timer's handler is called directly, so the test does not wait for the timer.
    window.logHub().OtoLogFlushTimerTimer();
    window.otoLogMenu()->clearAction()->trigger();
    EXPECT_TRUE(view->logText().isEmpty());
    EXPECT_TRUE(window.logHub().memoLines(LogMemo::OtoStatus).isEmpty());
}

#include "comm/tfrm_kanal.h"
#include "comm/ui/kanal_view.h"

#include "support/station_fixture.h"

class KanalViewTest : public StationFixture {};

TEST_F(KanalViewTest, ShowsNameStateAndLogOfItsChannel)
{
    TfrmKanal kanal;
    KanalView view(*kanal.panelState());
    kanal.ISetKanalAd(QStringLiteral("COM3@9600"));
    kanal.ISetVisible(true);
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.durumText(), QStringLiteral("Bosta"));

    // A stop writes an unfiltered log line that the panel shows.
    kanal.StopSession();
    EXPECT_TRUE(view.logText().contains(QStringLiteral("Oturum durduruldu")));
    kanal.IClearLogs();
    EXPECT_TRUE(view.logText().isEmpty());
    kanal.ISetVisible(false);
    EXPECT_TRUE(view.isHidden());
}

/*
 * Builds the panel widget over a channel's panel state and checks that it follows that state:
 * visibility, status text, log, raw readout and line lights. The view is given only the state
 * object, so a test changes the channel or a bare state and reads the view back at once, which
 * requires the view to update within the call. One test runs a whole reading against a simulated
 * meter, because the lights are lit only while it lasts.
 */
#include "comm/frm_kanal_thrd.h"
#include "comm/kanal_panel_state.h"
#include "comm/serial_kanal_harness.h"
#include "comm/tfrm_kanal.h"
#include "comm/ui/kanal_view.h"
#include "util/lang_res.h"

#include "support/station_fixture.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <string>

class KanalViewTest : public StationFixture {};

TEST_F(KanalViewTest, ShowsNameStateAndLogOfItsChannel)
{
    TfrmKanal kanal;
    // Declared after the channel and so destroyed before it, while the state it shows still
    // exists.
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

// The raw readouts grow by what is new: an append adds its text at the end
// of the memo's document instead of setting the whole memo again.
TEST_F(KanalViewTest, TheMemoGrowsByWhatIsAppended)
{
    KanalPanelState state(KanalPanelState::Kind::Tcp, 400, 200);
    KanalView view(state);
    state.setMemo(QStringLiteral("-* TABLO / 0 *-\r\n0.0.0(12345678)\r\n"));
    QPlainTextEdit *memo = nullptr;
    // The view has more than one text box. Only the memo has been given text so far, so the box
    // that is not empty is the memo.
    for (QPlainTextEdit *edit : view.findChildren<QPlainTextEdit *>())
        if (!edit->toPlainText().isEmpty())
            memo = edit;
    ASSERT_NE(memo, nullptr);
    struct Change
    {
        int position;
        int removed;
    };
    QList<Change> changes;
    // Connected after the first text was set, so that only the append is recorded. The ignored
    // third argument is the number of characters added.
    QObject::connect(memo->document(), &QTextDocument::contentsChange,
                     [&changes](int position, int removed, int) { changes.append({position, removed}); });
    // characterCount() includes the closing paragraph separator that even an empty document has;
    // one less is the position where appended text begins.
    const int before = memo->document()->characterCount() - 1;
    const QString next = QStringLiteral("\r\n-* PROFIL / 1 *-\r\n") + QString(5000, u'7');
    state.appendMemo(next);
    // Setting the whole memo again would show up as a removal of the old text; an append is one
    // insertion that removes nothing.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].position, before);
    EXPECT_EQ(changes[0].removed, 0);

    // The old text ends with a line break and the new one begins with one, so this also checks the
    // seam between them.
    KanalView fresh(state);
    EXPECT_EQ(view.memoText(), fresh.memoText()) << "the same text as the whole memo shown anew";
    state.setMemo(QString());
    EXPECT_TRUE(view.memoText().isEmpty());
}

namespace {

// One language and the captions it expects. The captions stand in the order of the LineLight
// values, since the test turns the index into a LineLight.
struct LanguageCase
{
    const char *name;
    int dil;
    const char16_t *captions[kLineLightCount];
};

class KanalViewLanguageTest : public StationFixture, public ::testing::WithParamInterface<LanguageCase>
{
protected:
    void TearDown() override
    {
        // The language is global to the process; left changed, it would reach later tests that
        // compare Turkish texts such as "Bosta".
        SetLangResDil(0);
        StationFixture::TearDown();
    }
};

} // namespace

TEST_P(KanalViewLanguageTest, SerialPanelHasTheRowOfLineLightsCaptionedInTheLanguage)
{
    // Set before the view is built, so the test does not depend on a view changing its captions
    // later.
    SetLangResDil(GetParam().dil);
    TfrmKanal kanal;
    KanalView view(*kanal.panelState());
    ASSERT_TRUE(view.hasLineLights());
    ASSERT_NE(view.findChild<QWidget *>(QStringLiteral("Panel2")), nullptr);
    for (int i = 0; i < kLineLightCount; ++i) {
        EXPECT_EQ(view.lineLightCaption(LineLight(i)), QString::fromUtf16(GetParam().captions[i])) << i;
        EXPECT_FALSE(view.lineLightLit(LineLight(i))) << "an idle channel shows every light out";
    }

    // A TCP channel has no serial line and so no row of lights.
    TfrmKanalThrd tcp;
    KanalView tcpView(*tcp.panelState());
    EXPECT_FALSE(tcpView.hasLineLights());
    EXPECT_EQ(tcpView.findChild<QWidget *>(QStringLiteral("Panel2")), nullptr);
}

// The generator's result becomes part of the test name, so each language name must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Languages, KanalViewLanguageTest,
    ::testing::Values(
        LanguageCase{"Turkish", 0, {u"Gönderim", u"Alım", u"Zil", u"Hata", u"DSR", u"DCD", u"CTS", u"Kesme"}},
        LanguageCase{"English", 1, {u"Transmit", u"Receive", u"Ring", u"Error", u"DSR", u"DCD", u"CTS", u"Break"}},
        LanguageCase{"German", 2, {u"Senden", u"Empfang", u"Ruf", u"Fehler", u"DSR", u"DCD", u"CTS", u"Break"}}),
    [](const ::testing::TestParamInfo<LanguageCase> &param) { return std::string(param.param.name); });

TEST_F(SerialKanalTest, PanelLightsTransmitAndReceiveDuringAReadingAndPutsThemOutAfter)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    KanalView view(*kanal.panelState());
    bool transmitShown = false;
    bool receiveShown = false;
    // Connected after the view: the view has taken each change when it comes here.
    QObject::connect(kanal.panelState(), &KanalPanelState::lineLightsChanged, [&](LineLights) {
        // A light may go out again before the session ends, so each change is sampled and a light
        // once seen stays noted.
        transmitShown = transmitShown || view.lineLightLit(LineLight::Transmit);
        receiveShown = receiveShown || view.lineLightLit(LineLight::Receive);
    });
    ASSERT_TRUE(runSession(kanal, job(QStringLiteral("TABLO"), QStringLiteral("0"))));
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    EXPECT_TRUE(transmitShown);
    EXPECT_TRUE(receiveShown);
    // The session is over but the channel and its view still exist, so a light left on would be
    // seen here.
    for (int i = 0; i < kLineLightCount; ++i)
        EXPECT_FALSE(view.lineLightLit(LineLight(i))) << i;
}

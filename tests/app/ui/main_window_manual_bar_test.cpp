// The manual reading bar inside the main window: its captions in the
// interface language, the connection bars and their stored values, the
// manual controls locked and unlocked with a reading, and a contactor answer
// from a channel reading shown in the Kontak radios.
#include "app/main_window.h"
#include "app/manual/klasik_comm_panel.h"
#include "app/manual/manual_reading_presenter.h"
#include "app/ribbon_tabs.h"
#include "app/ui/language_combo.h"
#include "app/ui/ribbon.h"
#include "comm/classic/klasik_engine.h"
#include "comm/kanal_job.h"
#include "comm/kanal_pool.h"
#include "platform/registry.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDockWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>

namespace {

// Lets a test put settings in the registry, build a TfMain from them and reach its controls by
// object name. Settings have to be written before the window is constructed, since the tests
// expect them in the editors straight after that.
class MainWindowManualBarTest : public StationFixture
{
protected:
    void TearDown() override
    {
        // The language is held outside the window and would carry over to the next test, for
        // instance as 2 after the last language run, so it is put back to 0.
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    static void setReg(const char *name, const QString &value)
    {
        WriteRegString(kRegistryKey, QLatin1String(name), value);
    }

    // Whether the ribbon group of a tool bar shows (its frame holds it).
    static bool groupShown(const TfMain &window, const char *bar)
    {
        // Uses isHidden rather than isVisible: a widget that was not hidden itself still counts as
        // shown when its window or ribbon page is not on screen. A tool bar that is not found
        // counts as not shown.
        auto *toolBar = window.findChild<QToolBar *>(QLatin1String(bar));
        return toolBar && !toolBar->parentWidget()->isHidden();
    }

    // A wrong name or type is recorded as a failure with the name in its message, and null is
    // returned. EXPECT is used because the function returns a value.
    template <typename T>
    static T *child(const TfMain &window, const char *name)
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Walks the radios inside the Kontak group and returns the checked one, or null when none is
    // checked. Tests read its kontakValue property to learn the choice.
    static QRadioButton *checkedRadio(const TfMain &window)
    {
        const auto radios = child<QWidget>(window, "cxbarKontakChk")->findChildren<QRadioButton *>();
        for (QRadioButton *radio : radios)
            if (radio->isChecked())
                return radio;
        return nullptr;
    }
};

// The parameter is the language number, which the test stores under Dil before it builds the
// window.
class MainWindowManualBarLanguageTest : public MainWindowManualBarTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

// Runs once for each language: compares captions with the language resources, picks the date
// range, then brings up the hidden connection bars, saving a picture at each stage.
TEST_P(MainWindowManualBarLanguageTest, CaptionsFollowTheInterfaceLanguage)
{
    const int dil = GetParam();
    setReg("Com", QStringLiteral("COM3"));
    setReg("Hiz", QStringLiteral("9600"));
    setReg("Cikis", QStringLiteral("RS485"));
    setReg("TcpNo", QStringLiteral("192.168.1.10"));
    setReg("TcpPort", QStringLiteral("8000"));
    setReg("Goster", QStringLiteral("True"));
    setReg("OListe", QStringLiteral("110000000"));
    setReg("Dil", QString::number(dil));
    TfMain window;
    window.resize(1900, 900);
    // The engine's signals are emitted by hand, so the panel has lights and a log line to show
    // without an open port.
    Q_EMIT window.klasikEngine().lightsChanged(true);
    Q_EMIT window.klasikEngine().commLog(QStringLiteral("Haberleşme Kanalı Açıldı  17.12.2026 05:00:00"));
    window.show();
    EXPECT_EQ(GetLangResDil(), dil);
    EXPECT_EQ(child<QAction>(window, "acOku")->text(), GetLangResText(162));
    EXPECT_EQ(child<QAction>(window, "acGonder")->text(), GetLangResText(194));
    EXPECT_EQ(child<QAction>(window, "acKontakOku")->text(), GetLangResText(195));
    EXPECT_EQ(child<QAction>(window, "acKontakGonder")->text(), GetLangResText(196));
    EXPECT_EQ(child<QCheckBox>(window, "cxbredtxlsgoster")->text(), GetLangResText(328));
    const auto items = child<QWidget>(window, "cxbredtOliste")->findChildren<QCheckBox *>();
    // One check box for each of the nine characters of OListe. The test further down shows the
    // link: with 100000000 box 0 is checked and box 1 is not.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.at(3)->text(), GetLangResText(219));
    const QString radios[] = {GetLangResText(232), GetLangResText(233), GetLangResText(234)};
    const auto radioButtons = child<QWidget>(window, "cxbarKontakChk")->findChildren<QRadioButton *>();
    ASSERT_EQ(radioButtons.size(), 3);
    // Relies on findChildren giving the three radios in the order of texts 232, 233 and 234.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(radioButtons.at(i)->text(), radios[i]);
    EXPECT_EQ(child<QDockWidget>(window, "dxdckpnlHaber")->windowTitle(), GetLangResText(160));

    // The date presets show in the language; the range still opens the choosers.
    auto *tarih = child<QComboBox>(window, "cxbredtTarih");
    EXPECT_EQ(tarih->itemText(4), GetLangResText(229));
    // Entry 4 is the date range. Choosing it by index works in each language, while its caption
    // differs.
    tarih->setCurrentIndex(4);
    EXPECT_TRUE(window.manualPresenter().datesVisible());
    EXPECT_TRUE(child<QDateEdit>(window, "dxbrdtcmbBasla")->isVisible());
    // The preset keeps its Turkish name whatever the interface language is, so code that compares
    // presets must not use the caption shown in the combo box.
    EXPECT_EQ(window.manualPresenter().tarihPreset(), QStringLiteral("Tarih Aralığı"));

    // The connection comes from the meter rows: the three bars are hidden.
    EXPECT_FALSE(groupShown(window, "BarManagerCikis"));
    EXPECT_FALSE(groupShown(window, "BarManagerPort"));
    EXPECT_FALSE(groupShown(window, "BarManagerTCP"));
    // Indexed by the language number, so a further value in the suite below needs a further name
    // here.
    const char *names[] = {"tr", "en", "de"};
    keepGrab(window, QStringLiteral("manbar_oku_%1.png").arg(QLatin1String(names[dil])));

    // Shown for a look at their editors, serial then TCP.
    window.manualPresenter().pactool99(false);
    QCoreApplication::processEvents();
    // With RS485 as the stored output, the output and serial port bars appear and the TCP bar
    // stays hidden.
    EXPECT_TRUE(groupShown(window, "BarManagerCikis"));
    EXPECT_TRUE(groupShown(window, "BarManagerPort"));
    EXPECT_FALSE(groupShown(window, "BarManagerTCP"));
    keepGrab(window, QStringLiteral("manbar_port_%1.png").arg(QLatin1String(names[dil])));
    // Calls the handler for the closed output list directly with TCPIP, which swaps the serial bar
    // for the TCP bar.
    window.manualPresenter().cxbrdtm2PropertiesCloseUp(QStringLiteral("TCPIP"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(groupShown(window, "BarManagerPort"));
    EXPECT_TRUE(groupShown(window, "BarManagerTCP"));
    keepGrab(window, QStringLiteral("manbar_tcp_%1.png").arg(QLatin1String(names[dil])));

    window.ribbon()->setCurrentTab(static_cast<int>(RibbonTab::Kontak));
    keepGrab(window, QStringLiteral("manbar_kontak_%1.png").arg(QLatin1String(names[dil])));
    // An empty quit action is set before CikisClick, so that taking the exit path does not end the
    // test program.
    window.setQuit([] {});
    window.CikisClick();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowManualBarLanguageTest, ::testing::Values(0, 1, 2));

// Follows the stored values into the editors, then edits some of them and checks what the window
// would hand over on leaving. The result is read from currentMainBarSettings; the registry is not
// read back here.
TEST_F(MainWindowManualBarTest, StoredValuesFillTheEditorsAndLeavingWritesThemBack)
{
    setReg("Com", QStringLiteral("COM4"));
    setReg("Hiz", QStringLiteral("9600"));
    setReg("Cikis", QStringLiteral("RS485"));
    setReg("TcpNo", QStringLiteral("10.0.0.7"));
    setReg("TcpPort", QStringLiteral("4001"));
    setReg("Goster", QStringLiteral("False"));
    // The first character checks the first box and the eight zeros leave the others unchecked.
    setReg("OListe", QStringLiteral("100000000"));
    setReg("Dil", QStringLiteral("0"));
    TfMain window;
    EXPECT_EQ(child<QComboBox>(window, "cxbredtPort")->currentText(), QStringLiteral("COM4"));
    EXPECT_EQ(child<QComboBox>(window, "cxbredtBaud")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(child<QComboBox>(window, "cxbredtCikis")->currentText(), QStringLiteral("RS485"));
    EXPECT_EQ(child<QLineEdit>(window, "cxbredtIP")->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(child<QLineEdit>(window, "cxbredtIPPort")->text(), QStringLiteral("4001"));
    EXPECT_FALSE(child<QCheckBox>(window, "cxbredtxlsgoster")->isChecked());
    const auto items = child<QWidget>(window, "cxbredtOliste")->findChildren<QCheckBox *>();
    ASSERT_EQ(items.size(), 9);
    EXPECT_TRUE(items.at(0)->isChecked());
    EXPECT_FALSE(items.at(1)->isChecked());
    EXPECT_FALSE(groupShown(window, "BarManagerTarih")) << "a table-only list hides the dates";

    // Opening and closing the port list takes the computer's ports anew and
    // keeps the chosen port.
    int portLists = 0;
    QObject::connect(&window.manualPresenter(), &ManualReadingPresenter::comPortListChanged, [&] { ++portLists; });
    auto *port = child<QComboBox>(window, "cxbredtPort");
    port->showPopup();
    EXPECT_EQ(portLists, 1);
    port->hidePopup();
    // Events run before the second count, so a lookup queued by the closing list is included.
    QCoreApplication::processEvents();
    EXPECT_EQ(portLists, 2);
    EXPECT_EQ(port->currentText(), QStringLiteral("COM4"));

    // Typed text that was not picked from the list; it must still come back as the port in the
    // settings below.
    port->setEditText(QStringLiteral("COM9"));
    auto *ip = child<QLineEdit>(window, "cxbredtIP");
    ip->setText(QStringLiteral("10.0.0.8"));
    // QLineEdit does not emit editingFinished for setText, so the commit that Enter or a lost
    // focus would bring is emitted by hand.
    Q_EMIT ip->editingFinished();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("10.0.0.8")) << "the committed value shows in the caption";
    child<QCheckBox>(window, "cxbredtxlsgoster")->setChecked(true);
    // Checking the second box turns 100000000 into the 110000000 expected at the end.
    items.at(1)->setChecked(true);
    const MainBarSettings leaving = window.currentMainBarSettings();
    EXPECT_EQ(leaving.com, QStringLiteral("COM9"));
    EXPECT_EQ(leaving.hiz, QStringLiteral("9600"));
    EXPECT_EQ(leaving.cikis, QStringLiteral("RS485"));
    EXPECT_EQ(leaving.tcpNo, QStringLiteral("10.0.0.8"));
    EXPECT_EQ(leaving.tcpPort, QStringLiteral("4001"));
    EXPECT_TRUE(leaving.goster);
    EXPECT_EQ(leaving.oListe, QStringLiteral("110000000"));
}

// The optic output wins over the stored speed: Hiz holds 9600, yet the speed box shows MOD-C.
TEST_F(MainWindowManualBarTest, OpticOutputAtStartShowsModeC)
{
    setReg("Hiz", QStringLiteral("9600"));
    setReg("Cikis", QStringLiteral("Optic Port"));
    setReg("Goster", QStringLiteral("True"));
    setReg("Dil", QStringLiteral("0"));
    TfMain window;
    EXPECT_EQ(child<QComboBox>(window, "cxbredtBaud")->currentText(), QStringLiteral("MOD-C"));
}

// Checks the lock from both sides, by direct calls of actoolbaroff and actoolbaron and then
// through the channel pool's signal, which has to lead to the same state.
TEST_F(MainWindowManualBarTest, ToolbarOffLocksTheManualControlsAndOnUnlocksThem)
{
    TfMain window;
    const char *actions[] = {"acOku", "acGonder", "acKontakOku", "acKontakGonder"};
    // Object names of the editors that lock together with the four actions. Both lists are walked
    // once locked and once unlocked, so a control added here is tested in both states.
    const char *editors[] = {"cxbredtOliste", "cxbredtTarih", "dxbrdtcmbBasla", "dxbrdtcmbBit", "cxbredtCikis",
                             "cxbredtPort",   "cxbredtBaud",  "cxbredtIP",      "cxbredtIPPort", "dxbrAsim",
                             "cxbrAsimDeger", "cxbarKontakChk"};
    window.actoolbaroff();
    for (const char *name : actions)
        EXPECT_FALSE(child<QAction>(window, name)->isEnabled()) << name;
    for (const char *name : editors)
        EXPECT_FALSE(child<QWidget>(window, name)->isEnabled()) << name;
    EXPECT_FALSE(window.languageCombo()->isEnabled());
    EXPECT_FALSE(child<QAction>(window, "dxBarBtnHak")->isEnabled());

    window.actoolbaron();
    for (const char *name : actions)
        EXPECT_TRUE(child<QAction>(window, name)->isEnabled()) << name;
    for (const char *name : editors)
        EXPECT_TRUE(child<QWidget>(window, name)->isEnabled()) << name;
    EXPECT_TRUE(window.languageCombo()->isEnabled());

    // A channel run locks them as well, and its end unlocks them.
    Q_EMIT window.kanalPool().runActiveChanged(true);
    // One action and one editor stand for the two lists here; the signal is emitted by hand, so no
    // channel has to run.
    EXPECT_FALSE(child<QAction>(window, "acKontakGonder")->isEnabled());
    EXPECT_FALSE(child<QWidget>(window, "cxbredtOliste")->isEnabled());
    Q_EMIT window.kanalPool().runActiveChanged(false);
    EXPECT_TRUE(child<QAction>(window, "acKontakGonder")->isEnabled());
    EXPECT_TRUE(child<QAction>(window, "acOku")->isEnabled());
}

// The ports are looked up again when the operator opens the list and after
// an open list closes, never when Qt hides a list that is not open: locking
// the bar at a run's start (a disabled combo box is told to hide its list)
// walks no device tree on the window thread.
TEST_F(MainWindowManualBarTest, OnlyAnOpenListThatClosesLooksUpThePortsAgain)
{
    TfMain window;
    window.show();
    // Counting starts after the window is built, so port lookups made during its construction are
    // left out.
    int portLists = 0;
    QObject::connect(&window.manualPresenter(), &ManualReadingPresenter::comPortListChanged, [&] { ++portLists; });
    auto *port = child<QComboBox>(window, "cxbredtPort");

    // Locks the bar in both ways, by the run signal and by the direct call, and neither may cause
    // a lookup.
    Q_EMIT window.kanalPool().runActiveChanged(true);
    window.actoolbaroff();
    QCoreApplication::processEvents();
    ASSERT_FALSE(port->isEnabled());
    // Repeats by hand what Qt does to a disabled combo box: hiding a list that is not open must
    // leave the count at 0.
    port->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(portLists, 0);

    // Both locks are released before the list is opened; opening then counts 1 and closing counts
    // 2.
    window.actoolbaron();
    Q_EMIT window.kanalPool().runActiveChanged(false);
    port->showPopup();
    EXPECT_EQ(portLists, 1);
    port->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(portLists, 2);
    port->hidePopup();
    QCoreApplication::processEvents();
    EXPECT_EQ(portLists, 2) << "the list was closed already";
}

// Feeds finished channel readings straight into the window's handler, with no channel behind them,
// and follows the answer into the radios and the presenter.
TEST_F(MainWindowManualBarTest, ContactorAnswerOfAChannelReadingSetsTheRadios)
{
    TfMain window;
    EXPECT_EQ(checkedRadio(window)->property("kontakValue").toInt(), -1) << "\"Okutun\" at start";
    TSayacKontekst ctx;
    ctx.SayId = 3;
    ctx.SaySer = QStringLiteral("12345678");
    // The group and the command mark the reading as a contactor query; both answers below use this
    // same context.
    ctx.Grup = QStringLiteral("KOMUTOKU");
    ctx.Komut = QStringLiteral("_RSE");
    window.HandleKanalReadDone(nullptr, ctx, QStringLiteral("/X\r\n_RSE(1)(ABBBBB)"), true, QString());
    EXPECT_EQ(checkedRadio(window)->property("kontakValue").toInt(), 1);
    EXPECT_EQ(checkedRadio(window)->text(), GetLangResText(232));
    // The two answers differ only in the first letter of the second bracket: ABBBBB gave the value
    // 1, BBBBBB gives 0.
    window.HandleKanalReadDone(nullptr, ctx, QStringLiteral("/X\r\n_RSE(1)(BBBBBB)"), true, QString());
    EXPECT_EQ(checkedRadio(window)->property("kontakValue").toInt(), 0);
    // The presenter's choice has to agree with the checked radio.
    EXPECT_EQ(window.manualPresenter().kontakChoice(), 0);
}

// Emits the engine's signals directly and checks that the log line reaches the panel's memo
// unchanged and that the lights follow both on and off.
TEST_F(MainWindowManualBarTest, ClassicEngineWritesItsOwnPanel)
{
    TfMain window;
    KlasikCommPanel *panel = window.commPanel();
    ASSERT_NE(panel, nullptr);
    Q_EMIT window.klasikEngine().commLog(QStringLiteral("Haberleşme Kanalı Açıldı  17.12.2026 05:00"));
    EXPECT_EQ(panel->logMemo()->toPlainText(), QStringLiteral("Haberleşme Kanalı Açıldı  17.12.2026 05:00"));
    Q_EMIT window.klasikEngine().lightsChanged(true);
    EXPECT_TRUE(panel->lightsOn());
    Q_EMIT window.klasikEngine().lightsChanged(false);
    EXPECT_FALSE(panel->lightsOn());
}

// Pieces of an answer are joined as they come, without a line break added between them, because
// one line may arrive in several parts.
TEST_F(MainWindowManualBarTest, RawMemoAppendsWhatArrivesAndStartsAnewForANewJob)
{
    TfMain window;
    KlasikCommPanel &panel = *window.commPanel();
    KlasikEngine &engine = window.klasikEngine();
    Q_EMIT engine.memoAppended(QStringLiteral("/ABC5"));
    Q_EMIT engine.memoAppended(QStringLiteral("\r\n1.8.0(1)"));
    // The break comes from the second piece itself; its carriage return and line feed read back
    // from the memo as a single newline.
    EXPECT_EQ(panel.rawMemo()->toPlainText(), QStringLiteral("/ABC5\n1.8.0(1)"));
    // Cleared by the operator: only what arrives later shows.
    panel.findChild<QAction *>(QStringLiteral("acM1Temizle"))->trigger();
    Q_EMIT engine.memoAppended(QStringLiteral("\r\n2.8.0(2)"));
    // The piece that arrives after the clearing starts with a line break, so the memo now begins
    // with an empty line and nothing of /ABC5 returns.
    EXPECT_EQ(panel.rawMemo()->toPlainText(), QStringLiteral("\n2.8.0(2)"));
    // The next job empties it.
    Q_EMIT engine.memoCleared();
    Q_EMIT engine.memoAppended(QStringLiteral("/XYZ"));
    EXPECT_EQ(panel.rawMemo()->toPlainText(), QStringLiteral("/XYZ"));
}

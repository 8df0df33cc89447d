// The manual reading's error lines as the operator meets them in the real
// window, in each language: a reading whose TCP connection drops in the
// readout tells so in the interface language, on the "Okuma" tab where it was
// started as well as in "Sistem Kayıtları", and both panels show their newest
// line after the operator looked at another tab meanwhile.
#include "app/main_window.h"
#include "app/manual/klasik_comm_panel.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/ribbon_tabs.h"
#include "app/ui/log_panels.h"
#include "app/ui/ribbon.h"
#include "comm/classic/klasik_engine.h"
#include "comm/tick_clock.h"
#include "platform/registry.h"
#include "support/kept_grab.h"
#include "support/meter_simulator.h"
#include "support/scenario_db_fixture.h"
#include "support/window_input.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>

namespace {

struct LinesCase
{
    const char *name;
    int language;
    const char *cutLine;    // the start of the line naming the cut entry
    const char *unreadLine; // the start of the line naming what was not read
};

void PrintTo(const LinesCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainWindowManualEngineLinesTest : public ScenarioDbFixture, public ::testing::WithParamInterface<LinesCase>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        ScenarioDbFixture::TearDown();
    }

    static void clickTab(TfMain &window, RibbonTab tab)
    {
        QTabBar *tabs = window.ribbon()->tabBar();
        const QString caption = window.ribbon()->tabCaption(static_cast<int>(tab));
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption)
                clickAt(tabs, tabs->tabRect(i).center());
        }
        QApplication::processEvents();
    }

    static bool selectFirstMeter(TfMain &window)
    {
        if (!spinUntil([&window] { return window.meterModel()->rowCount() == 1; }))
            return false;
        QTableView *table = window.meterView()->table();
        table->setCurrentIndex(table->model()->index(0, 0));
        return window.meterView()->currentModelRow() == 0;
    }

    // Whether the memo's last line is in view.
    static bool showsItsLastLine(QPlainTextEdit *memo)
    {
        QApplication::processEvents();
        const QScrollBar *bar = memo->verticalScrollBar();
        return bar->value() == bar->maximum();
    }

    static bool hasLineWith(QPlainTextEdit *memo, const QString &text)
    {
        return memo->toPlainText().contains(text);
    }
};

TEST_P(MainWindowManualEngineLinesTest, TheEngineSaysItWhereTheReadingWasStartedInTheInterfaceLanguage)
{
    const LinesCase &c = GetParam();
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(c.language));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    WriteRegString(kRegistryKey, QStringLiteral("OListe"), QStringLiteral("101000000000")); // TABLO, P.01
    MeterIdentity identity;
    identity.serial = "66660000";
    MeterSimulator meter(identity);
    MeterFaults faults;
    faults.closeAfterBytes = 40; // the link drops in the readout
    meter.setFaults(faults);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    addMeter(QStringLiteral("66660000"), QStringLiteral("TCPIP"), QString(), 0, QStringLiteral("127.0.0.1"),
             meter.tcpPort());

    auto window = std::make_unique<TfMain>(nullptr, m_dm.get());
    ASSERT_EQ(GetLangResDil(), c.language);
    window->resize(1280, 800);
    window->show();
    QPlainTextEdit *okumaLog = window->commPanel()->logMemo();
    ASSERT_TRUE(selectFirstMeter(*window));

    int runs = 0;
    QObject::connect(&window->klasikEngine(), &KlasikEngine::runEnded, window.get(), [&runs] { ++runs; });
    auto *read = window->findChild<QToolButton *>(QStringLiteral("dxBarBtnBarLOkuma"));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->isVisible() && read->isEnabled());
    clickAt(read, read->rect().center());
    // The operator looks at the automatic reading meanwhile.
    clickTab(*window, RibbonTab::Oto);
    window->logHub().OtoLogFlushTimerTimer();
    ASSERT_TRUE(spinUntil([&runs] { return runs == 1; }, std::chrono::seconds(20)))
        << okumaLog->toPlainText().right(2000).toStdString() << "\n"
        << window->logHub().memoLines(LogMemo::OtoStatus).join(u'\n').toStdString();
    window->logHub().OtoLogFlushTimerTimer();

    const QString cut = QString::fromUtf8(c.cutLine);
    const QString unread = QString::fromUtf8(c.unreadLine);
    auto *sistem = window->findChild<QPlainTextEdit *>(QStringLiteral("mOtoStatus"));
    ASSERT_NE(sistem, nullptr);
    EXPECT_TRUE(hasLineWith(sistem, cut)) << sistem->toPlainText().toStdString();
    EXPECT_TRUE(showsItsLastLine(sistem));
    keepGrab(*window, QStringLiteral("manual_lines_%1_oto.png").arg(QLatin1String(c.name)));

    clickTab(*window, RibbonTab::Oku);
    EXPECT_TRUE(hasLineWith(okumaLog, cut)) << okumaLog->toPlainText().toStdString();
    EXPECT_TRUE(hasLineWith(okumaLog, unread)) << okumaLog->toPlainText().toStdString();
    EXPECT_TRUE(showsItsLastLine(okumaLog)) << "the log follows its newest line";
    keepGrab(*window, QStringLiteral("manual_lines_%1_okuma.png").arg(QLatin1String(c.name)));

    window->setQuit([] {});
    window->CikisClick();
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MainWindowManualEngineLinesTest,
    ::testing::Values(LinesCase{"tr", 0, "] HATA: Bağlantı okuma bitmeden kapandı",
                                "] Okunmadan kalan komutlar (tekrar okuyunuz): "},
                      LinesCase{"en", 1, "] ERROR: Connection closed before the reading ended",
                                "] Entries left unread (read them again): "},
                      LinesCase{"de", 2, "] ERROR: Verbindung vor dem Ende der Auslesung geschlossen",
                                "] Nicht gelesene Einträge (erneut auslesen): "}),
    [](const ::testing::TestParamInfo<LinesCase> &row) { return std::string(row.param.name); });

} // namespace

// The manual reading bar end to end: a meter saved in the meter list and
// selected, "OKUMA BAŞLAT" reads it from the simulator into MeterRL, then
// "DEGER GÖNDER" and "KONTAK GÖNDER" reach the meter.
#include "app/main_window.h"
#include "app/manual/manual_reading_presenter.h"
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/ribbon_tabs.h"
#include "app/ui/ribbon.h"
#include "comm/classic/klasik_engine.h"
#include "comm/tick_clock.h"
#include "db/tf_dm.h"
#include "support/event_wait.h"
#include "support/kept_grab.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QComboBox>
#include <QTableView>

namespace {

// Drives the whole manual reading path in one test, so later steps rely on what earlier ones left
// in the meter and the database. The helpers turn fields into column positions and stored raw rows
// into a list that can be compared whole.
class ManualReadingWindowTest : public StationFixture
{
protected:
    // Searches the column table in order and returns the first position holding the field. A field
    // without a column gives -1, which Qt turns into an invalid model index and which the failure
    // message then prints.
    static int column(MeterField field)
    {
        for (int c = 0; c < meterColumnCount(); ++c) {
            if (meterColumn(c).field == field)
                return c;
        }
        return -1;
    }

    // Returns the types in rowid order, so one comparison with a list checks the number of raw
    // rows as well as their kinds. The hold keeps the connection for the length of the query.
    static QStringList rawTypes(TfDm &dm)
    {
        ConnectionHold hold(dm.conQDB1());
        Statement q = hold.db().prepare("SELECT RType FROM MeterRL ORDER BY rowid");
        QStringList types;
        while (q.step())
            types << q.text(0);
        return types;
    }

    // Ticks run at 0.04 of their length, so a pause of 1000 ms takes 40 ms. As a member it is in
    // force before the test body starts and until the window is gone.
    ScopedTickScale m_fastTicks{0.04};
};

} // namespace

TEST_F(ManualReadingWindowTest, SelectedMeterIsReadAndTheCommandsReachIt)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    // Created outside the block that holds the window, because the window works on it by raw
    // pointer and must be destroyed first.
    auto dm = std::make_unique<TfDm>();
    {
        TfMain window(nullptr, dm.get());
        window.resize(1400, 800);
        window.show();
        MeterListModel &model = *window.meterModel();
        const int row = model.insertNewRow();
        const auto set = [&](MeterField field, const QVariant &value) {
            EXPECT_TRUE(model.setData(model.index(row, column(field)), value, Qt::EditRole)) << column(field);
        };
        set(MeterField::SerialNumber, QStringLiteral("12345678"));
        set(MeterField::Pws, QStringLiteral("00000000"));
        set(MeterField::ComType, QStringLiteral("TCPIP"));
        set(MeterField::TcpIpNo, QStringLiteral("127.0.0.1"));
        set(MeterField::TcpPortNo, meter.tcpPort());
        ASSERT_TRUE(window.meterController()->QMeterPost());
        // The row count is tested first, so that meter(0) is not asked of an empty model. An Id
        // above 0 shows that the new row has been stored.
        ASSERT_TRUE(spinUntil([&model] { return model.rowCount() == 1 && model.meter(0).Id > 0; }));
        QTableView *table = window.meterView()->table();
        table->setCurrentIndex(table->model()->index(0, 0));

        // Only "T1 Tablo Oku".
        auto *list = window.findChild<QWidget *>(QStringLiteral("cxbredtOliste"));
        ASSERT_NE(list, nullptr);
        const auto boxes = list->findChildren<QCheckBox *>();
        // The boxes are addressed by position below, so their number is fixed here. The reading
        // list has one digit for each box: with box 1 cleared, only the first of the nine digits
        // is 1.
        ASSERT_EQ(boxes.size(), 9);
        window.findChild<QComboBox *>(QStringLiteral("cxbredtTarih"))->setCurrentIndex(4); // "Tarih Aralığı"
        EXPECT_TRUE(window.manualPresenter().datesVisible());
        keepGrab(window, QStringLiteral("manread_dates_tr.png"));
        boxes.at(1)->setChecked(false);
        EXPECT_EQ(window.manualPresenter().okumaListesi(), QStringLiteral("100000000"));

        // One counter runs through all steps, and each wait names the total it expects: 1 after
        // the readout, 2 after the value, 3 after the contact command, 4 after the contact is
        // read.
        int runs = 0;
        QObject::connect(&window.klasikEngine(), &KlasikEngine::runEnded, [&runs] { ++runs; });
        window.findChild<QAction *>(QStringLiteral("acOku"))->trigger();
        ASSERT_TRUE(spinUntil([&runs] { return runs == 1; }));
        EXPECT_EQ(rawTypes(*dm), QStringList{QStringLiteral("TABLO")});

        window.ribbon()->setCurrentTab(static_cast<int>(RibbonTab::Oku));
        keepGrab(window, QStringLiteral("manread_oku_tr.png"));

        window.findChild<QComboBox *>(QStringLiteral("dxbrAsim"))->setCurrentIndex(3);
        window.findChild<QSpinBox *>(QStringLiteral("cxbrAsimDeger"))->setValue(1200);
        window.findChild<QAction *>(QStringLiteral("acGonder"))->trigger();
        ASSERT_TRUE(spinUntil([&runs] { return runs == 2; }));
        // Asked of the simulator itself, so it proves that the value arrived and not merely that
        // the run ended.
        EXPECT_EQ(meter.registerValue("2.35.0.02"), "1200");

        const auto radios = window.findChild<QWidget *>(QStringLiteral("cxbarKontakChk"))->findChildren<QRadioButton *>();
        ASSERT_EQ(radios.size(), 3);
        radios.at(0)->click(); // "Kapalı (Kesici Acık)"
        window.findChild<QAction *>(QStringLiteral("acKontakGonder"))->trigger();
        ASSERT_TRUE(spinUntil([&runs] { return runs == 3; }));
        EXPECT_EQ(meter.relayState(), "ABBBBB");
        EXPECT_EQ(rawTypes(*dm), QStringList{QStringLiteral("TABLO")}) << "a write stores nothing";

        // "KONTAK OKU": the radios go to "Okutun", then show the meter's state.
        radios.at(2)->click(); // "Açık (Kesici Kapalı)"
        // Radio 2 was chosen first, so neither the jump to radio 1 nor the later one to radio 0
        // can pass on an old selection. The first jump is checked without waiting, as it happens
        // within the trigger.
        window.findChild<QAction *>(QStringLiteral("acKontakOku"))->trigger();
        EXPECT_TRUE(radios.at(1)->isChecked());
        ASSERT_TRUE(spinUntil([&runs] { return runs == 4; }));
        // The contact was left at "ABBBBB" by the command above, which is the state of radio 0. It
        // is waited for separately, because the end of the run alone does not show that the radios
        // have followed.
        ASSERT_TRUE(spinUntil([&radios] { return radios.at(0)->isChecked(); }));
        EXPECT_EQ(window.manualPresenter().kontakChoice(), 1);

        window.ribbon()->setCurrentTab(static_cast<int>(RibbonTab::Kontak));
        keepGrab(window, QStringLiteral("manread_kontak_tr.png"));
        // An empty quit function lets the exit path run without ending the application the tests
        // share.
        window.setQuit([] {});
        window.CikisClick();
    }
    dm.reset();
}

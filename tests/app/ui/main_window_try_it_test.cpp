// The README's "Try it": the meter simulator on TCP, a TCP meter added in
// the meter list and marked for automatic reading, the schedule "HEMEN" and
// START on the automatic-reading tab; the reading is stored.
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/reading_engine.h"
#include "comm/kanal_log.h"
#include "comm/tick_clock.h"
#include "db/tf_dm.h"
#include "readings/reading_writers.h"
#include "support/event_wait.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QAction>
#include <QLineEdit>

namespace {

// Runs the station with ticks shortened and forgets the TCP channel closes before and after, so
// that what one test leaves there does not reach the next.
class TryItTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        ForgetTcpKanalCloses();
    }
    void TearDown() override
    {
        ForgetTcpKanalCloses();
        StationFixture::TearDown();
    }

    // Finds a field's place in the column table, so the test does not depend on the column order;
    // -1 when no column has the field.
    static int column(MeterField field)
    {
        for (int c = 0; c < meterColumnCount(); ++c) {
            if (meterColumn(c).field == field)
                return c;
        }
        return -1;
    }

    // Lasts as long as the fixture, TearDown included. A wait of 10 ticks, nominally 0.55 s,
    // shrinks to about 0.022 s.
    ScopedTickScale m_fastTicks{0.04};
};

} // namespace

TEST_F(TryItTest, AMeterAddedInTheListIsReadFromTheSimulator)
{
    // The serial number must equal the one typed into the row below, since the meter is signed on
    // to by it.
    MeterIdentity identity;
    identity.serial = "12345678";
    MeterSimulator meter(identity);
    std::string error;
    // Port 0 lets the system pick a free one; the row takes the real number from tcpPort().
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    auto dm = std::make_unique<TfDm>();
    {
        TfMain window(nullptr, dm.get());
        window.show();
        MeterListModel &model = *window.meterModel();
        const int row = model.insertNewRow();
        const auto set = [&](MeterField field, const QVariant &value, int role = Qt::EditRole) {
            EXPECT_TRUE(model.setData(model.index(row, column(field)), value, role)) << column(field);
        };
        set(MeterField::SerialNumber, QStringLiteral("12345678"));
        set(MeterField::ComType, QStringLiteral("TCPIP"));
        set(MeterField::TcpIpNo, QStringLiteral("127.0.0.1"));
        set(MeterField::TcpPortNo, meter.tcpPort());
        set(MeterField::Auto, Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(window.meterController()->QMeterPost());
        // The post only starts the store. The row has reached the database once it carries an Id
        // above 0, and the run must not start earlier.
        ASSERT_TRUE(spinUntil([&model] { return model.rowCount() == 1 && model.meter(0).Id > 0; }));

        window.cronExprEdit()->setText(QStringLiteral("HEMEN"));
        window.groupAction("acOtoOkumaBaslat")->trigger();
        ASSERT_TRUE(spinUntil([&meter] { return meter.connectionCount() > 0; }));
        // The hold is taken anew for each poll and released between polls, so the test does not
        // keep the connection while the reading is being written.
        ASSERT_TRUE(spinUntil([&dm] {
            ConnectionHold hold(dm->conQDB1());
            Statement count = hold.db().prepare("SELECT COUNT(*) FROM MeterRL");
            return count.step() && count.integer(0) > 0;
        }));
        // An empty quit function keeps the exit click from ending the test process.
        window.setQuit([] {});
        window.CikisClick();
    }
    // The window was given a bare pointer to the data module, so its block ends first and the
    // module goes last.
    dm.reset();
}

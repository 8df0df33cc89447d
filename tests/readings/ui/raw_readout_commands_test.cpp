/*
 * Runs the window's commands on kept raw readouts against a real station database and a fake host.
 * acExcelExecute hands the re-parse to the writers and returns; settle() waits for them and then
 * runs the posted completions, which is when a failure reaches the presenter or a message box. An
 * unusable template in the product folder makes the re-parse fail on purpose. The double-click
 * test needs no writers and looks only at what the host was asked to open.
 */
#include "readings/ui/raw_readout_commands.h"

#include "db/tf_dm.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readout_parser.h"

#include "../fake_readings_host.h"
#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

namespace {

class RawReadoutCommandsTest : public StationFixture
{
protected:
    // Built from the bottom up, since each object is handed the ones made before it.
    void SetUp() override
    {
        StationFixture::SetUp();
        dm = std::make_unique<TfDm>();
        ConnectionHold hold(dm->conQDB1());
        hold.db().exec("INSERT INTO Meter (Id, SerialNumber) VALUES (1, '77')");
        writers = std::make_unique<ReadingWriters>(host, notifier, dm->conQDB1().params());
        parser = std::make_unique<ReadoutParser>(host, *writers);
        actions = std::make_unique<RawReadoutActions>(host, *parser, *writers);
        commands = std::make_unique<RawReadoutCommands>(*actions, host, nullptr);
        // Keeps each message as "title: message", so the tests can check it without a window.
        commands->setPresenter([this](const QString &title, const QString &message) {
            shown.append(title + QStringLiteral(": ") + message);
        });
    }
    // The writers are drained first, so that no job still runs on the objects taken down after it.
    // Then each user goes before what it uses, and the database module goes before the fixture's
    // own teardown.
    void TearDown() override
    {
        writers->drain();
        commands.reset();
        actions.reset();
        parser.reset();
        writers.reset();
        dm.reset();
        StationFixture::TearDown();
    }

    // An OSF template in the product folder that is no workbook: it wins
    // over the shipped one, so a re-parse of an OSF readout fails on it.
    void putUnusableOsfTemplate()
    {
        QFile file(productPath() + QStringLiteral("/OSF0702y.xls"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 11 is the length of "no workbook": the whole text was written. An ASSERT that fails in
        // this helper leaves the helper only, not the test that called it.
        ASSERT_EQ(file.write("no workbook"), 11);
        file.close();
    }

    // Lets the writers finish and their completions run.
    void settle()
    {
        ASSERT_TRUE(writers->waitUntilIdle(std::chrono::seconds(60)));
        // The completions are delivered as events on this thread, so waiting for the writers alone
        // would leave `shown` unchanged.
        QCoreApplication::processEvents();
    }

    const int meterId = 1;
    FakeReadingsHost host;
    // Takes `host` in its initialiser, so it has to stay declared after it.
    ReadNotifier notifier{host};
    std::unique_ptr<TfDm> dm;
    std::unique_ptr<ReadingWriters> writers;
    std::unique_ptr<ReadoutParser> parser;
    QStringList shown;
    std::unique_ptr<RawReadoutActions> actions;
    std::unique_ptr<RawReadoutCommands> commands;
};

// An OSF readout as a channel keeps it: the identification, then the data in
// its frame.
const QString kOsfReadout = QStringLiteral("/ABC5XYZ\r\n\x02") + QStringLiteral("P.01(240315000000)(00)(15)(2)\r\n(1)(2)\r\n\x03X");

TEST_F(RawReadoutCommandsTest, AFailingReparseIsShownNotThrown)
{
    putUnusableOsfTemplate();
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            kOsfReadout,
                            QStringLiteral("OSF")};
    int refreshes = 0;
    // The slot holds `refreshes` by reference, so the job has to be over, through settle(), before
    // this body ends.
    QObject::connect(commands.get(), &RawReadoutCommands::fileTreeRefreshRequested, [&] { ++refreshes; });
    EXPECT_NO_THROW(commands->acExcelExecute(row, {QStringLiteral("77"), QStringLiteral("A"), 1.0}, false));
    EXPECT_TRUE(shown.isEmpty()) << "handed over, not done on the window thread";
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Uyarı: "))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("OSF0702y.xls")));
    // The file tree is refreshed once even though the re-parse failed.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(RawReadoutCommandsTest, TheErrorBoxDoesNotHoldTheActionInANestedLoop)
{
    putUnusableOsfTemplate();
    QWidget window;
    // No presenter is set here, so the error comes up as a real message box, a child of `window`,
    // where findChildren can find it.
    RawReadoutCommands plain(*actions, host, &window);
    const RawReadoutRow row{meterId, QDateTime(QDate(2024, 3, 16), QTime(8, 0)),
                            kOsfReadout,
                            QStringLiteral("OSF")};
    plain.acExcelExecute(row, {QStringLiteral("77"), QStringLiteral("A"), 1.0}, false);
    // With a box run in a nested event loop, processEvents() inside settle() would not return
    // until somebody closed it, and the test would hang here.
    settle();
    // Back here while the box is still up.
    const QList<QMessageBox *> boxes = window.findChildren<QMessageBox *>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first()->isVisible());
    EXPECT_TRUE(boxes.first()->text().contains(QStringLiteral("OSF0702y.xls")));
    boxes.first()->close();
}

TEST_F(RawReadoutCommandsTest, DoubleClickOpensSheetsAndFoldersOnly)
{
    // Nothing creates these paths. The sheet ending in ".xls" and the folder are opened in the
    // order clicked; "Rapor.XLS" is passed over without a message.
    commands->cxshltrvwDosyaDblClick(QStringLiteral("/d/VLOKData/77_A/1-TABLO/1-Lst_77_TABLO.xls"));
    commands->cxshltrvwDosyaDblClick(QStringLiteral("/d/VLOKData/77_A"));
    commands->cxshltrvwDosyaDblClick(QStringLiteral("/d/Rapor.XLS"));
    EXPECT_EQ(host.opened, (QStringList{QStringLiteral("/d/VLOKData/77_A/1-TABLO/1-Lst_77_TABLO.xls"),
                                        QStringLiteral("/d/VLOKData/77_A")}));
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace

/*
 * Drives the inspection page's presenter against a real test database, without any widgets. Calls
 * such as showMeter, applyDates or setFilterIndex ask for a fill, whose rows reach the pane models
 * later through the event loop, so the tests call settle before they look at results. The shown
 * meter, date range, filter and interval live in the presenter and carry over from one call to the
 * next. Other tests cover the Excel export, the OSF sheet request, a hidden page, and which thread
 * frees replaced rows.
 */
#include "readings/views/inspection_presenter.h"

#include "readings/osf_export.h"
#include "readings/readings_db_fixture.h"
#include "support/event_wait.h"
#include "support/freed_on.h"
#include "util/lang_res.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace {

class InspectionPresenterTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the presenter is built from the connection
        // held by the inherited m_dm.
        ReadingsDbFixture::SetUp();
        m_presenter = std::make_unique<InspectionPresenter>(m_dm->conQDB1());
    }
    void TearDown() override
    {
        // The presenter goes before the base tears down the database its fills read from.
        m_presenter.reset();
        ReadingsDbFixture::TearDown();
    }

    // Waits until the fills asked for have come back.
    void settle() { ASSERT_TRUE(spinUntil([this] { return !m_presenter->isBusy(); })); }

    std::unique_ptr<InspectionPresenter> m_presenter;
};

} // namespace

TEST_F(InspectionPresenterTest, NothingIsShownBeforeTheStartUpIsReadyOrWithoutMeters)
{
    // Not ready yet, so no meter is chosen. The second refresh is ready but finds no meters, and 0
    // still stands for none. Only the third, with a meter stored, selects one.
    m_presenter->refresh();
    settle();
    EXPECT_EQ(m_presenter->meterId(), 0);
    m_presenter->setReady(true);
    m_presenter->refresh();
    settle();
    EXPECT_EQ(m_presenter->meterId(), 0);

    const int meter = addMeter(QStringLiteral("42"));
    m_presenter->refresh();
    settle();
    EXPECT_EQ(m_presenter->meterId(), meter);
}

TEST_F(InspectionPresenterTest, AnEmptyOsfMonthJumpsToTheNewestDataForEveryLaterPane)
{
    const int meter = addMeter(QStringLiteral("42"));
    // The SQL names meter 1 outright, which is why the id returned by addMeter is asserted below
    // before anything is shown.
    exec("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES "
         "(1, '2023-01-20 10:15:00', 1, 0), (1, '2023-01-20 10:30:00', 2, 0)");
    exec("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
         "(1, 'P.210', '2023-01-05 00:00:00', 'x')");
    ASSERT_EQ(meter, 1);
    m_presenter->setReady(true);
    // Counts range moves. The jump must be announced once, not once for each pane that reads with
    // the new range.
    int moved = 0;
    QObject::connect(m_presenter.get(), &InspectionPresenter::rangeChanged, [&moved] { ++moved; });

    m_presenter->showMeter(meter);
    settle();
    EXPECT_EQ(moved, 1);
    // The newest OSF row is from 20 January 2023, so the range becomes that whole month, ending at
    // the first of February.
    EXPECT_EQ(m_presenter->rangeStart(), QDateTime(QDate(2023, 1, 1), QTime(0, 0)));
    EXPECT_EQ(m_presenter->rangeEnd(), QDateTime(QDate(2023, 2, 1), QTime(0, 0)));
    EXPECT_EQ(m_presenter->model(InspectionPresenter::Pane::Osf)->rowCount(), 2);
    // The event of 5 January is found only if this pane reads with the moved range and not the one
    // set before the jump.
    EXPECT_EQ(m_presenter->model(InspectionPresenter::Pane::Events)->rowCount(), 1);
    // 15-minute rows give every item from "15" on.
    EXPECT_EQ(m_presenter->intervalItems().first(), QStringLiteral("15"));
}

TEST_F(InspectionPresenterTest, TheShowButtonIncludesTheEndDayAndTheFilterFallsBackToAll)
{
    const int first = addMeter(QStringLiteral("1"));
    const int second = addMeter(QStringLiteral("2"));
    // The 23:59 row lies in the last minute of the day. It is lost if the end date is taken as its
    // own midnight.
    exec("INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode, Val1) VALUES "
         "(1, '2024-03-05 23:59:00', '32.7.0', '230'), (1, '2024-03-05 10:00:00', '1.8.0', '5'), "
         "(2, '2024-03-05 10:00:00', '1.8.0', '6')");
    m_presenter->setReady(true);
    m_presenter->showMeter(first);
    settle();
    // Start and end are the same day, yet both rows of the first meter show, because the end day
    // counts in full.
    m_presenter->applyDates(QDate(2024, 3, 5), QDate(2024, 3, 5));
    settle();
    EXPECT_EQ(m_presenter->model(InspectionPresenter::Pane::ScreenLog)->rowCount(), 2);

    const qsizetype voltage = m_presenter->filterItems().indexOf(QStringLiteral("32.7.0"));
    // indexOf gives -1 for a missing code, and item 0 is the entry for all codes, so a real code
    // has to be above 0.
    ASSERT_GT(voltage, 0);
    m_presenter->setFilterIndex(static_cast<int>(voltage));
    settle();
    EXPECT_EQ(m_presenter->model(InspectionPresenter::Pane::ScreenLog)->rowCount(), 1);

    // The second meter has no 32.7.0 row, so the filter returns to item 0. Its only row is from
    // 2024-03-05, which the applied range still covers.
    m_presenter->showMeter(second);
    settle();
    EXPECT_EQ(m_presenter->filterIndex(), 0);
    EXPECT_EQ(m_presenter->filterItems().first(), GetLangResText(361));
    EXPECT_EQ(m_presenter->model(InspectionPresenter::Pane::ScreenLog)->rowCount(), 1);
}

TEST_F(InspectionPresenterTest, ExportLandsInTheMetersPanelFolderAndReadsBack)
{
    // The slashes in this serial number would split the path into extra folders if they were used
    // unchanged in names.
    const int meter = addMeter(QStringLiteral("SN/../9"));
    exec("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Val1, Exponent) VALUES "
         "(1, '1.8.0', '', '1.8.0', '12.5', 'kWh')");
    m_presenter->setReady(true);
    m_presenter->showMeter(meter);
    settle();

    const QString path =
        m_presenter->exportPane(InspectionPresenter::Pane::Index, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // Each slash becomes an underscore and the dots stay, so the serial number remains one part of
    // the path. The file name is stamped from the time passed in: 5 March 2024, 14:07:09 gives
    // 2024_0305_140709.
    EXPECT_TRUE(path.startsWith(productPath() + QStringLiteral("/VLOKData/SN_.._9_Meter SN_.._9/Endeks/")));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/2024_0305_140709_SN_.._9_Endeks.xlsx"))) << path.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));

    QProcess python;
    // An xlsx file is a zip archive, so Python's zipfile reads the sheet back without the
    // exporter's own code. The texts are looked for in sheet1.xml itself, so they must be written
    // there and not only in a shared string table.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,zipfile;print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())"),
                  path});
    ASSERT_TRUE(python.waitForFinished(20000));
    const QString sheet = QString::fromUtf8(python.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains(QStringLiteral("1.8.0")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("12.5")));

    // No notification was stored in this test, and the answer for that pane is an empty path.
    EXPECT_TRUE(m_presenter->exportPane(InspectionPresenter::Pane::Notifications, QDateTime::currentDateTime()).isEmpty());
}

TEST_F(InspectionPresenterTest, TheOsfSheetButtonTakesTheMonthOfTheStartDate)
{
    const int meter = addMeter(QStringLiteral("7"));
    m_presenter->setReady(true);
    OsfExportRequest request;
    // Being ready isn't enough: without a shown meter the request is refused.
    EXPECT_FALSE(m_presenter->prepareOsfSheet(QDate(2024, 2, 14), request));
    m_presenter->showMeter(meter);
    settle();
    ASSERT_TRUE(m_presenter->prepareOsfSheet(QDate(2024, 2, 14), request));
    // The day is dropped: 14 February gives 1 February up to 1 March, independent of the range the
    // page shows.
    EXPECT_EQ(request.from, QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    EXPECT_EQ(request.to, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(request.ctx.SaySer, QStringLiteral("7"));
    EXPECT_EQ(request.ctx.Grup, QStringLiteral("OSF"));
    EXPECT_TRUE(request.ctx.ExcelGoster);
}

// A stored reading of the shown meter while the page is not on the screen
// reads nothing; the page is stale, and showing it reads it again. The rows
// come back through the event loop, never inside the call that asked.
TEST_F(InspectionPresenterTest, AHiddenPageReadsNothingAndIsRefreshedWhenShown)
{
    const int meter = addMeter(QStringLiteral("42"));
    exec("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Val1) VALUES (1, '1.8.0', '', '1.8.0', '1')");
    m_presenter->setReady(true);
    m_presenter->showMeter(meter);
    settle();
    const ViewRowsModel *index = m_presenter->model(InspectionPresenter::Pane::Index);
    ASSERT_EQ(index->rowCount(), 1);

    m_presenter->setShown(false);
    exec("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Val1) VALUES (1, '2.8.0', '', '2.8.0', '2')");
    // Comparing with this count later shows that no fill was even started, which unchanged rows
    // alone wouldn't prove.
    const int fills = m_presenter->fillsStarted();
    m_presenter->showMeter(meter);
    m_presenter->refreshNotifications(meter);
    m_presenter->setIntervalText(QStringLiteral("30"));
    EXPECT_EQ(m_presenter->fillsStarted(), fills);
    EXPECT_FALSE(m_presenter->isBusy());
    EXPECT_TRUE(m_presenter->isStale());
    EXPECT_EQ(index->rowCount(), 1);

    m_presenter->setShown(true);
    // Nothing has run the event loop since setShown, so the fill is under way while the model
    // still holds the old single row.
    EXPECT_TRUE(m_presenter->isBusy()) << "showing the stale page asks for a fill";
    EXPECT_EQ(index->rowCount(), 1) << "the rows come back through the event loop";
    settle();
    // The requests made while hidden collapse into one fill when the page is shown.
    EXPECT_EQ(m_presenter->fillsStarted(), fills + 1);
    EXPECT_EQ(index->rowCount(), 2);
    EXPECT_FALSE(m_presenter->isStale());
    EXPECT_EQ(m_presenter->meterId(), meter);
}

// The channels' captions and visible columns come with the rows: each
// channel pane is reset once per fill and never told of a header change
// (every header change would measure its grid again).
TEST_F(InspectionPresenterTest, ChannelCaptionsComeWithTheRowsInOneResetPerPane)
{
    const int meter = addMeter(QStringLiteral("42"));
    // Only channels 1 and 3 are defined, so c2 has to come out hidden.
    exec("INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd) VALUES "
         "(1, 'P.01', 1, '1.5.0', 'kW', ''), (1, 'P.01', 3, '3.5.0', 'kvar', '')");
    exec("INSERT INTO MeterData (MeterId, MeterDateTime, c1, c3) VALUES "
         "(1, '2024-03-01 10:15:00', 1.5, 2), (1, '2024-03-01 10:30:00', 1.25, 3)");
    exec("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (1, '2024-03-01 10:15:00', 1, 0)");
    m_presenter->setReady(true);
    // The range is set before the signals are connected and already covers the OSF row, so only
    // the fill from showMeter is counted.
    m_presenter->applyDates(QDate(2024, 3, 1), QDate(2024, 3, 31));

    using Pane = InspectionPresenter::Pane;
    QMap<Pane, int> resets;
    QMap<Pane, int> headerChanges;
    for (const Pane pane : {Pane::Osf, Pane::Profile, Pane::RawProfile}) {
        QObject::connect(m_presenter->model(pane), &QAbstractItemModel::modelReset, [&resets, pane] { ++resets[pane]; });
        QObject::connect(m_presenter->model(pane), &QAbstractItemModel::headerDataChanged,
                         [&headerChanges, pane] { ++headerChanges[pane]; });
    }
    m_presenter->showMeter(meter);
    settle();

    for (const Pane pane : {Pane::Osf, Pane::Profile, Pane::RawProfile}) {
        EXPECT_EQ(resets.value(pane), 1) << "pane " << static_cast<int>(pane);
        EXPECT_EQ(headerChanges.value(pane), 0) << "pane " << static_cast<int>(pane);
    }
    const ViewRowsModel *raw = m_presenter->model(Pane::RawProfile);
    EXPECT_EQ(raw->rowCount(), 2);
    const auto column = [raw](const QString &field) {
        for (const ViewColumn &each : raw->columns())
            if (each.field == field)
                return each;
        return ViewColumn{};
    };
    EXPECT_EQ(column(QStringLiteral("c3")).caption, QStringLiteral("3.5.0 [kvar]"));
    EXPECT_TRUE(column(QStringLiteral("c3")).visible);
    EXPECT_FALSE(column(QStringLiteral("c2")).visible);
    EXPECT_EQ(m_presenter->model(Pane::Osf)->rowCount(), 1);
}

// Freeing the rows a pane showed costs as much as reading them: the rows a
// fill replaces, and whatever a fill read that no pane took, are freed off
// the window thread.
TEST_F(InspectionPresenterTest, TheRowsAFillReplacesAreFreedOffTheWindowThread)
{
    const int meter = addMeter(QStringLiteral("42"));
    exec("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, Val1) VALUES (1, '1.8.0', '', '1.8.0', '1')");
    m_presenter->setReady(true);
    m_presenter->showMeter(meter);
    settle();

    std::atomic<Qt::HANDLE> freedOn{nullptr};
    ViewRowsModel *index = m_presenter->model(InspectionPresenter::Pane::Index);
    // A row holding the probe is added to the pane's own rows. Moving the copy into setRows
    // matters: a local copy still sharing the list would keep the probe alive, and the wait below
    // would time out.
    ViewRows shown = index->rows();
    shown.rows.append(QVariantList{QVariant::fromValue(std::make_shared<FreedOn>(freedOn))});
    index->setRows(std::move(shown));
    m_presenter->showMeter(meter);
    settle();

    // settle waits for fills only, while the old rows may be freed after that on another thread.
    // That needs a wait of its own and an atomic to carry the result.
    ASSERT_TRUE(spinUntil([&freedOn] { return freedOn.load() != nullptr; }));
    EXPECT_NE(freedOn.load(), QThread::currentThreadId());
    EXPECT_EQ(index->rowCount(), 1);
}

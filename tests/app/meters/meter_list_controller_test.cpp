/*
 * Stores, deletes and refreshes meters through the list controller and checks each action from
 * several sides: the list model, the database, the requests the web service received, the log and
 * the group rebuilds noted by a fake. An edit goes into the model first, then QMeterPost or
 * QMeterDelete starts the work, which a worker carries out. Its results reach the model as events
 * on the test's thread, so a test has to call settle before it looks at the outcome.
 */
#include "app/fake_auto_runs.h"
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "db/tf_dm.h"
#include "delivery/web/web_fixture.h"
#include "delivery/web/web_meter_sync_queue.h"
#include "util/log_hub.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <stdexcept>

namespace {

int column(MeterField field)
{
    for (int c = 0; c < meterColumnCount(); ++c) {
        if (meterColumn(c).field == field)
            return c;
    }
    return -1;
}

// The meter list over the station's real encrypted database, with the web
// synchronisation posting to a local HTTP service.
class MeterListControllerTest : public WebFixture
{
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        m_server.script("/api/delphi/sync-meter", {ScriptedAnswer::ok(R"({"success":true})")});
        m_server.script("/api/delphi/delete-meter", {ScriptedAnswer::ok(R"({"success":true})")});
        m_server.script("/api/delphi/metrics", {ScriptedAnswer::ok(R"({"metrics":{"devices":{"total_delphi":1}}})")});
        QFile mail(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
        // The web settings are on disk before the queue and the controller are made, and the
        // address is that of the test server of this run.
        mail.write("[Web]\r\nWebEtkin=1\r\nWebServerUrl=" + m_server.baseUrl().toUtf8() + "\r\nWebApiKey=key-1\r\n");
        mail.close();
        m_sync = std::make_shared<WebMeterSyncQueue>();
        // The queue is installed for the whole process, while the fixture keeps its own share so
        // that settle can wait on it.
        installMeterWebSync(m_sync);
        m_dm = std::make_unique<TfDm>();
        m_model = std::make_unique<MeterListModel>(0);
        m_controller = std::make_unique<MeterListController>(*m_dm, *m_model, m_hub);
        m_controller->setAutoReadingRuns(&m_runs);
        // A blank schedule on purpose: the first test expects the rebuild to get "0 0 3 * * *" in
        // its place.
        m_controller->setCronTextSource([] { return QStringLiteral("  "); });
    }

    void TearDown() override
    {
        // The controller goes first because it was built on references to the data module and the
        // model. The installed queue is taken out before the fixture drops its share.
        m_controller.reset();
        m_model.reset();
        installMeterWebSync(nullptr);
        m_sync.reset();
        m_dm.reset();
        WebFixture::TearDown();
    }

    // Lets the worker finish and the window thread take its results.
    void settle()
    {
        // The order matters: the worker must have finished before its results can be delivered
        // here, and the web queue comes last so that posts queued up to then are waited for too.
        m_controller->waitForWorker();
        QCoreApplication::sendPostedEvents();
        m_sync->waitUntilIdle();
    }

    void edit(int row, MeterField field, const QVariant &value)
    {
        // A failed assertion leaves only this helper; the calling test goes on and reports the
        // failure.
        ASSERT_TRUE(m_model->setData(m_model->index(row, column(field)), value));
    }

    // Adds a meter as an operator would and returns after it is stored. An empty serial leaves
    // that field untouched, which gives the blank-serial case. The e-mail text is untidy so that
    // its clean-up can be checked, and the password is one that must not turn up in the log.
    qint64 addMeter(const QString &serial)
    {
        const int row = m_model->insertNewRow();
        if (!serial.isEmpty())
            edit(row, MeterField::SerialNumber, serial);
        edit(row, MeterField::Eposta, QStringLiteral(" a@x.com , ;b@y.com "));
        edit(row, MeterField::Pws, QStringLiteral("pw-1"));
        EXPECT_TRUE(m_controller->QMeterPost());
        settle();
        // The id is that of row 0 after the store, so a test that adds two meters counts on the
        // newer one being listed first.
        return m_model->meter(m_model->rowOfId(m_model->meter(0).Id)).Id;
    }

    // Returns -1 when the query yields no row, which cannot be mistaken for a count of 0.
    int count(std::string_view sql)
    {
        ConnectionHold hold(m_dm->conQDB1());
        Statement statement = hold.db().prepare(sql);
        return statement.step() ? statement.integer(0) : -1;
    }

    QStringList logLines()
    {
        // Calls the flush handler directly, so the test need not wait for a timer before reading
        // the lines.
        m_hub.OtoLogFlushTimerTimer();
        return m_hub.memoLines(LogMemo::OtoStatus);
    }

    std::shared_ptr<WebMeterSyncQueue> m_sync;
    std::unique_ptr<TfDm> m_dm;
    std::unique_ptr<MeterListModel> m_model;
    std::unique_ptr<MeterListController> m_controller;
    LogHub m_hub;
    FakeAutoRuns m_runs;
    HttpTestServer m_server;
};

} // namespace

TEST_F(MeterListControllerTest, AStoredMeterIsNormalisedReadBackPostedAndTheGroupsRebuilt)
{
    const qint64 id = addMeter(QStringLiteral("SN000001"));
    ASSERT_GT(id, 0);
    ASSERT_EQ(m_model->rowCount(), 1);
    EXPECT_FALSE(m_model->editedRow().has_value());
    EXPECT_EQ(m_model->meter(0).Eposta, QStringLiteral("a@x.com;b@y.com"));
    // addMeter never sets the producer, so this value was filled in for the new meter.
    EXPECT_EQ(m_model->meter(0).MeterProducer, QStringLiteral("EMH"));
    const QList<RecordedRequest> posts = m_server.requestsTo("/api/delphi/sync-meter");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].body.contains("SN000001"));
    EXPECT_EQ(m_runs.rebuilds, QStringList{QStringLiteral("0 0 3 * * *")});

    // A later edit updates the same row.
    edit(0, MeterField::FirmaAdi, QStringLiteral("  Firma A  "));
    ASSERT_TRUE(m_controller->QMeterPost());
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Meter"), 1);
    EXPECT_EQ(m_model->meter(0).FirmaAdi, QStringLiteral("Firma A"));
    // The update is posted as well, which makes two requests for one stored row.
    EXPECT_EQ(m_server.requestsTo("/api/delphi/sync-meter").size(), 2);
}

TEST_F(MeterListControllerTest, AFailedGroupRebuildIsLoggedAndTheMeterStaysStored)
{
    m_runs.failRebuild = true;
    const qint64 id = addMeter(QStringLiteral("SN2"));
    // The rebuild comes after the store, so its failure must leave the meter with an id and a row
    // in the database.
    EXPECT_GT(id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Meter"), 1);
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().contains(QString::fromUtf8("HATA [Sayaç listesi]: okuma gruplari yeniden kurulamadi")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("pw-1")));
}

TEST_F(MeterListControllerTest, DeletingRemovesTheReadingsAndTellsTheService)
{
    const qint64 id = addMeter(QStringLiteral("SN3"));
    {
        // A reading is put in directly, so that the delete has something to remove besides the
        // meter.
        ConnectionHold hold(m_dm->conQDB1());
        hold.db()
            .prepare("INSERT INTO MeterData (MeterId, MeterDateTime) VALUES (:m, '2026-01-01 00:15:00')")
            .bind(":m", id)
            .execute();
    }
    m_controller->QMeterDelete(0);
    // Asked before settle, while the result of the delete has not been delivered to this thread.
    EXPECT_TRUE(m_controller->deleteSyncPending());
    settle();
    EXPECT_FALSE(m_controller->deleteSyncPending());
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MeterData"), 0);
    const QList<RecordedRequest> deletes = m_server.requestsTo("/api/delphi/delete-meter");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_TRUE(deletes[0].body.contains("SN3"));
    EXPECT_EQ(m_runs.rebuilds.size(), 1); // a delete rebuilds no group
}

TEST_F(MeterListControllerTest, NoDeleteIsPostedForABlankSerialOrWithWebPostingOff)
{
    addMeter(QString());
    m_controller->QMeterDelete(0);
    EXPECT_FALSE(m_controller->deleteSyncPending());
    settle();
    addMeter(QStringLiteral("SN4"));
    // The web is switched off after SN4 was stored, so the delete has to go by the setting in
    // force at that moment, not the one from SetUp.
    switchWeb(false);
    m_controller->QMeterDelete(0);
    settle();
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_TRUE(m_server.requestsTo("/api/delphi/delete-meter").isEmpty());
}

TEST_F(MeterListControllerTest, ARefusedStoreKeepsTheEditedRow)
{
    addMeter(QStringLiteral("SN5"));
    {
        ConnectionHold hold(m_dm->conQDB1());
        // The row vanishes behind the controller's back while the model still lists it, so the
        // update finds nothing to change.
        hold.db().exec("DELETE FROM Meter");
    }
    edit(0, MeterField::AboneNo, QStringLiteral("77"));
    QString failure;
    QObject::connect(m_controller.get(), &MeterListController::storeFailed,
                     [&failure](const QString &message) { failure = message; });
    // True here means only that the store was started; the refusal arrives later through
    // storeFailed, which is why the signal is connected first.
    ASSERT_TRUE(m_controller->QMeterPost());
    settle();
    EXPECT_TRUE(failure.contains(QStringLiteral("no longer exists")));
    // The row is still marked as edited and holds "77", so the operator's typing is not lost.
    ASSERT_TRUE(m_model->editedRow().has_value());
    EXPECT_EQ(m_model->meter(0).AboneNo, QStringLiteral("77"));
}

TEST_F(MeterListControllerTest, TwoQuickDeletesEachTellTheServiceTheirOwnMeter)
{
    const qint64 first = addMeter(QStringLiteral("SN-A"));
    const qint64 second = addMeter(QStringLiteral("SN-B"));
    ASSERT_EQ(m_model->rowCount(), 2);
    // The second delete starts before the first has come back.
    m_controller->QMeterDelete(m_model->rowOfId(first));
    m_controller->QMeterDelete(m_model->rowOfId(second));
    EXPECT_TRUE(m_controller->deleteSyncPending());
    settle();
    EXPECT_FALSE(m_controller->deleteSyncPending());
    EXPECT_EQ(m_model->rowCount(), 0);
    const QList<RecordedRequest> deletes = m_server.requestsTo("/api/delphi/delete-meter");
    // Two requests, A before B: each delete must carry its own serial even though both were under
    // way together.
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_TRUE(deletes[0].body.contains("SN-A")) << deletes[0].body.toStdString();
    EXPECT_TRUE(deletes[1].body.contains("SN-B")) << deletes[1].body.toStdString();
}

TEST_F(MeterListControllerTest, ASaveWritesOnlyWhatTheOperatorChangedAndARefreshKeepsTheEdit)
{
    const qint64 id = addMeter(QStringLiteral("SN6"));
    // The operator edits the company; meanwhile another window puts the
    // meter into automatic reading and resets its reading list.
    edit(0, MeterField::FirmaAdi, QStringLiteral("Firma B"));
    {
        ConnectionHold hold(m_dm->conQDB1());
        hold.db().prepare("UPDATE Meter SET Auto = 1, Dlist = '000000000000' WHERE Id = :id").bind(":id", id).execute();
    }
    m_controller->refresh();
    settle();
    ASSERT_TRUE(m_model->editedRow().has_value()) << "the refresh keeps the edit";
    // Looked up again by id, since a refresh replaces the rows and a row number from before need
    // not hold.
    const int row = m_model->rowOfId(id);
    EXPECT_EQ(*m_model->editedRow(), row);
    EXPECT_EQ(m_model->meter(row).FirmaAdi, QStringLiteral("Firma B"));
    EXPECT_TRUE(m_model->meter(row).Auto) << "the list shows what the database holds";

    // A second change elsewhere after the refresh: the save must not undo it.
    {
        ConnectionHold hold(m_dm->conQDB1());
        // The list now shows Auto as true from the refresh while the database holds 0. A save that
        // wrote the whole row would put the 1 back; one that writes only the company leaves the 0.
        hold.db().prepare("UPDATE Meter SET Auto = 0 WHERE Id = :id").bind(":id", id).execute();
    }
    ASSERT_TRUE(m_controller->QMeterPost());
    settle();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Meter WHERE FirmaAdi = 'Firma B' AND Auto = 0 AND Dlist = '000000000000'"), 1);
    EXPECT_FALSE(m_model->meter(m_model->rowOfId(id)).Auto);
    const QList<RecordedRequest> posts = m_server.requestsTo("/api/delphi/sync-meter");
    ASSERT_FALSE(posts.isEmpty());
    EXPECT_TRUE(posts.back().body.contains("\"auto\":false")) << "the service is told the stored record";
}

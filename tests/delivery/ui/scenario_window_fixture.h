#pragma once

#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "util/lang_res.h"

#include "support/scenario_db_fixture.h"

#include <memory>

// A scenario manager over the fixture's database with a stopped scheduler on
// a fixed clock, and its window with two reports to offer, both web switches
// on and the messages it would show collected.
class ScenarioWindowFixture : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        cron.timer().stop();
        manager = std::make_unique<TSenaryoManager>(TSenaryoManager::Services{&conQDB1(), [](const QString &) {}, {}});
        manager->SetCronScheduler(&cron);
    }
    void TearDown() override
    {
        SetLangResDil(0);
        manager.reset();
        ScenarioDbFixture::TearDown();
    }

    std::unique_ptr<ScenarioManagerWindow> makeWindow()
    {
        ScenarioManagerWindow::Services services;
        services.refreshMainWindow = [this] { ++mainRefreshes; };
        services.reports = [] {
            return QList<ScenarioReportItem>{{1, QStringLiteral("Aylık Tüketim")}, {2, QStringLiteral("Günlük Özet")}};
        };
        services.presenterHooks.message = [this](const QString &text) { messages << text; };
        services.presenterHooks.webSwitches = [] { return ScenarioWebSwitches{true, true}; };
        return std::make_unique<ScenarioManagerWindow>(*manager, services);
    }

    WallTime now = makeWallTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TmaxCron cron{[this] { return now; }};
    std::unique_ptr<TSenaryoManager> manager;
    QStringList messages;
    int mainRefreshes = 0;
};

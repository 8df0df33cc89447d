#pragma once

#include "schedule/groups/group_run_host.h"

#include <QStringList>

#include <functional>
#include <map>
#include <vector>

// Records what the group runs ask of the main window.
class FakeGroupRunHost final : public GroupRunHost
{
public:
    struct Message
    {
        MessageKind kind;
        QString text;
        QString caption;
    };
    struct Dispatch
    {
        QString key;
        std::vector<PSayacNokta> items;
    };

    bool useKanalFrame() const override { return frameMode; }
    bool classicPortOpen() const override { return classicOpen; }
    void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items) override
    {
        // With a callback set, the jobs move on to it and dispatches stays empty. Otherwise the
        // list keeps the jobs alive, as a channel that has not finished them would, until a test
        // clears it.
        if (onDispatch) {
            onDispatch(kanalKey, std::move(items));
            return;
        }
        dispatches.push_back({kanalKey, std::move(items)});
    }
    void AddOtoLog(const QString &message) override { log << message; }
    void appendOtoStatusLines(const QStringList &lines) override { statusLines << lines; }
    void RefreshOtoGrupList() override { ++calls["RefreshOtoGrupList"]; }
    void RefreshSenaryoList() override { ++calls["RefreshSenaryoList"]; }
    void UpdateSenaryoButtons() override { ++calls["UpdateSenaryoButtons"]; }
    void setOtoButtonsRunning(bool running) override { buttonsRunning.push_back(running); }
    void RunPendingSenaryoPostActions() override { ++calls["RunPendingSenaryoPostActions"]; }
    void showMessage(MessageKind kind, const QString &text, const QString &caption) override
    {
        messages.push_back({kind, text, caption});
    }
    void showGroupManagerWindow() override { ++calls["showGroupManagerWindow"]; }
    void showScenarioManagerWindow() override { ++calls["showScenarioManagerWindow"]; }
    void refreshGroupManagerWindow() override { ++calls["refreshGroupManagerWindow"]; }

    // By default a firing is dispatched; the classic mode test has to turn both flags round.
    bool frameMode = true;
    bool classicOpen = false;
    std::function<void(const QString &, std::vector<PSayacNokta>)> onDispatch;
    std::vector<Dispatch> dispatches;
    QStringList log;
    QStringList statusLines;
    // Reading a name that was not called yields 0, because operator[] inserts a zero.
    std::map<std::string, int> calls;
    std::vector<bool> buttonsRunning;
    std::vector<Message> messages;
};

// Records the scenario manager's start and stop.
class FakeSenaryoStartStop final : public SenaryoStartStop
{
public:
    void LoadFromDB() override { calls << QStringLiteral("LoadFromDB"); }
    void StartAll() override { calls << QStringLiteral("StartAll"); }
    void StopAll() override { calls << QStringLiteral("StopAll"); }
    // One list for the three calls, so a test can also check their order.
    QStringList calls;
};

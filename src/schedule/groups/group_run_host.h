#pragma once

#include "comm/sayac_nokta.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the group runs and the ribbon's automatic-reading actions ask of the
// main window. The main window implements it; every call comes on the window
// thread.
class GroupRunHost
{
public:
    enum class MessageKind { Information, Warning, Error };

    virtual ~GroupRunHost() = default;

    // The channel pool is in use (frame mode); false: the classic engine.
    virtual bool useKanalFrame() const = 0;
    // A port of the classic engine (serial `cp1` or socket `cp2`) is open.
    virtual bool classicPortOpen() const = 0;
    // Hands the jobs to the channel of the key; takes the list and its items
    // in every case.
    virtual void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items) = 0;

    // A line for the automatic-reading log (stamped, classified, filtered).
    virtual void AddOtoLog(const QString &message) = 0;
    // Lines appended to the automatic-reading log as they are, past its
    // level filter.
    virtual void appendOtoStatusLines(const QStringList &lines) = 0;
    virtual void RefreshOtoGrupList() = 0;
    virtual void RefreshSenaryoList() = 0;
    virtual void UpdateSenaryoButtons() = 0;
    // The ribbon's start and stop buttons of automatic reading: start
    // disabled and stop enabled while `running`, the reverse otherwise.
    virtual void setOtoButtonsRunning(bool running) = 0;
    // The post-actions of scenarios that waited for the channels to finish.
    virtual void RunPendingSenaryoPostActions() = 0;

    // A message box after an operator's action, topmost. It must not hold
    // the caller (no nested event loop on a path the scheduler can reach).
    virtual void showMessage(MessageKind kind, const QString &text, const QString &caption) = 0;
    // The group manager window (`TfrmOtoOkumaYonetici.ShowFor`) and the
    // scenario manager window (`TfrmSenaryoYonetici.ShowFor`, scenario 0).
    virtual void showGroupManagerWindow() = 0;
    virtual void showScenarioManagerWindow() = 0;
    // `RefreshAfterExternalChange` of the group manager window when it
    // exists and is visible.
    virtual void refreshGroupManagerWindow() = 0;

protected:
    GroupRunHost() = default;
    GroupRunHost(const GroupRunHost &) = default;
    GroupRunHost &operator=(const GroupRunHost &) = default;
};

// What starting and stopping automatic reading asks of the scenario manager
// (`TSenaryoManager`), which implements it.
class SenaryoStartStop
{
public:
    virtual ~SenaryoStartStop() = default;
    // Reloads the scenarios from the database.
    virtual void LoadFromDB() = 0;
    virtual void StartAll() = 0;
    virtual void StopAll() = 0;

protected:
    SenaryoStartStop() = default;
    SenaryoStartStop(const SenaryoStartStop &) = default;
    SenaryoStartStop &operator=(const SenaryoStartStop &) = default;
};

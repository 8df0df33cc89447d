#pragma once

#include "comm/sayac_nokta.h"

#include <QString>

#include <vector>

// What the scenario runs ask of the main window and its channel pool. The
// main window implements it; every call comes on the window thread.
class SenaryoRunHost
{
public:
    virtual ~SenaryoRunHost() = default;

    // The channel pool is in use (frame mode); false: the classic engine.
    virtual bool useKanalFrame() const = 0;
    // A port of the classic engine (serial `cp1` or socket `cp2`) is open.
    virtual bool classicPortOpen() const = 0;
    // Channel sessions running (`FActiveKanalCount`).
    virtual int activeKanalCount() const = 0;
    // Channels waiting to start (`FBekleyenBaslat`).
    virtual int waitingToStartCount() const = 0;
    // Job bundles waiting for a channel (`FBekleyenIsler`).
    virtual int waitingBundleCount() const = 0;
    // Hands the jobs to the channel of the key; takes the list and its items
    // in every case.
    virtual void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items) = 0;

    // A line for the automatic-reading log (stamped, classified, filtered).
    virtual void AddOtoLog(const QString &message) = 0;
    virtual void RefreshSenaryoList() = 0;
    virtual void UpdateSenaryoButtons() = 0;

protected:
    SenaryoRunHost() = default;
    SenaryoRunHost(const SenaryoRunHost &) = default;
    SenaryoRunHost &operator=(const SenaryoRunHost &) = default;
};

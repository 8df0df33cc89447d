/*
 * Stands in for the main window: questions are answered from public fields that a test sets
 * beforehand, and requests are counted or listed for it to check afterwards. Two of the requests
 * can be told to fail. Nothing is locked, so calls and checks must not overlap between threads.
 */
#pragma once

#include "readings/readings_host.h"

#include <QStringList>

#include <stdexcept>

// A main window stand-in that records what the readings processing asks of it.
class FakeReadingsHost final : public ReadingsHost
{
public:
    bool isClosing() const override { return closing; }
    void AddOtoLog(const QString &message) override { log << message; }
    int veriMeterId() const override { return shownMeter; }
    void ShowVeriMeter() override
    {
        // Counted before the throw, so a failed call shows up in the count as well.
        ++showVeriMeterCalls;
        if (showVeriMeterFails)
            throw std::runtime_error("inspection query failed");
    }
    void RefreshVeriBildirim(int meterId) override { refreshedNotifications << meterId; }
    void reopenMeterRawView() override
    {
        ++rawViewReopens;
        if (rawViewFails)
            throw std::runtime_error("grid query failed");
    }
    bool isEkranTabActive() const override { return ekranActive; }
    void RefreshEkranGrid() override { ++ekranRefreshes; }
    void acKlzExecute(const QString &path) override { opened << path; }

    bool closing = false;
    int shownMeter = 0;
    bool ekranActive = false;
    bool rawViewFails = false;
    bool showVeriMeterFails = false;
    QStringList log;
    QStringList opened;
    QList<int> refreshedNotifications;
    int showVeriMeterCalls = 0;
    int rawViewReopens = 0;
    int ekranRefreshes = 0;
};

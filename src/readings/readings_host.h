#pragma once

#include <QString>

// What the readings processing needs of the main window: its log, the views
// that show stored readings and the shell. The main window implements it;
// every call comes on the window thread.
class ReadingsHost
{
public:
    virtual ~ReadingsHost() = default;

    // The main window is being destroyed: completions then do nothing.
    virtual bool isClosing() const = 0;
    virtual void AddOtoLog(const QString &message) = 0;

    // The meter shown on the data-inspection page (`FVeriMeterId`).
    virtual int veriMeterId() const = 0;
    virtual void ShowVeriMeter() = 0;
    virtual void RefreshVeriBildirim(int meterId) = 0;
    // The raw readouts of the meter selected in the meter grid, read again.
    // Throws on a query error.
    virtual void reopenMeterRawView() = 0;
    // The watch screen, refilled while its tab is active.
    virtual bool isEkranTabActive() const = 0;
    virtual void RefreshEkranGrid() = 0;
    // Opens a file with the desktop's handler; reports nothing.
    virtual void acKlzExecute(const QString &path) = 0;
};

#pragma once

#include "db/database.h"
#include "readings/views/view_filler.h"
#include "readings/views/watch_screen.h"

#include <QObject>

// The fills of the watch screen, off the window thread (a `ViewFiller`):
// at most one fill starts per `kMinGapMs`, and its cells are handed on by
// `filled` unless a later fill has been started since. A fill whose meter or
// code list cannot be read hands no cells on, so the screen keeps what it
// showed; its reason goes to `fillFailed` for whoever listens (the screen
// itself shows no message).
//
// Window thread only. Destroying the refresher waits for a running fill and
// drops its result.
class WatchScreenRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchScreenRefresher)

public:
    using Clock = ViewFiller::Clock;
    static constexpr qint64 kMinGapMs = 500;

    // Without a clock the refresher uses the system's monotonic one.
    explicit WatchScreenRefresher(ConnectionParams source, QObject *parent = nullptr, Clock clock = {});

    // `RefreshEkranGrid`: asks for a fill. Nothing happens without a source.
    void request() { m_filler.request(); }

    // The handler of the gap timer: starts the fill asked for once its gap
    // is over. Tests on a clock of their own call it after moving the clock.
    void startDueFill() { m_filler.startDueFill(); }

    // Fills started so far, and whether a fill runs or waits for its gap.
    int fillsStarted() const { return m_filler.fillsStarted(); }
    bool isBusy() const { return m_filler.isBusy(); }

Q_SIGNALS:
    // The cells of the newest fill, on the window thread.
    void filled(const WatchScreenCells &cells);
    void fillFailed(const QString &message);

private:
    ViewFiller::Work prepareFill();

    ViewFiller m_filler;
};

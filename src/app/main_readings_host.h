#pragma once

#include "readings/read_run_hooks.h"
#include "readings/readings_host.h"

#include <QObject>
#include <QString>

#include <functional>

class LogHub;

// What the readings processing and the read-done handling ask of the main
// window, answered by the main window's shell. The views of stored readings
// (data inspection, raw readouts, watch screen) are requests by signal, so
// whichever view exists follows them and none is needed. Until automatic
// reading groups and scenarios exist, nothing of theirs is running, no
// post-action waits for the end of a run and there is no group list to
// refill: the run hooks answer so. Window thread only.
class MainReadingsHost final : public QObject, public ReadingsHost, public ReadRunHooks
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainReadingsHost)

public:
    // Opens a file with the desktop's handler (the default) or, in tests,
    // with whatever records it.
    using FileOpener = std::function<void(const QString &path)>;

    explicit MainReadingsHost(LogHub &logHub, QObject *parent = nullptr);
    ~MainReadingsHost() override;

    void setFileOpener(FileOpener opener);
    // The main window is going: completions that arrive afterwards do nothing.
    void setClosing() { m_closing = true; }
    // The meter of the data-inspection page (0: none shown).
    void setVeriMeterId(int meterId) { m_veriMeterId = meterId; }
    void setEkranTabActive(bool active) { m_ekranTabActive = active; }

    // ReadingsHost
    bool isClosing() const override { return m_closing; }
    void AddOtoLog(const QString &message) override;
    int veriMeterId() const override { return m_veriMeterId; }
    void ShowVeriMeter() override;
    void RefreshVeriBildirim(int meterId) override;
    void reopenMeterRawView() override;
    bool isEkranTabActive() const override { return m_ekranTabActive; }
    void RefreshEkranGrid() override;
    void acKlzExecute(const QString &path) override;

    // ReadRunHooks
    bool OtoGrupAktifMi() const override { return false; }
    bool SenaryoAktifMi() const override { return false; }
    void RunPendingSenaryoPostActions() override {}
    void RefreshOtoGrupList() override;

Q_SIGNALS:
    void veriMeterShowRequested(int meterId);
    void veriBildirimRefreshRequested(int meterId);
    // The raw writer stored a row (`QMeterDat`); the "Ham Veriler" grid
    // follows the read-done handling's refresh instead, which comes after a
    // reading outside a run and at each session's end.
    void meterRawViewReopenRequested();
    void ekranGridRefreshRequested();
    void otoGrupListRefreshRequested();

private:
    LogHub &m_logHub;
    FileOpener m_open;
    bool m_closing = false;
    int m_veriMeterId = 0;
    bool m_ekranTabActive = false;
};

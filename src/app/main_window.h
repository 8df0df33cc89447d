#pragma once

#include "comm/kanal_channel.h"
#include "util/log_lines.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class IKanalChannel;
class KanalPanels;
class KanalPool;
class LanguageCombo;
class LanguageRestart;
class LogHub;
class LogPanels;
class MainReadingsHost;
class OtoLogMenu;
class QAction;
class QDockWidget;
class ReadingEngine;
class TfAbout;

// The station's main window: the shell that holds the ribbon, the pages and
// the log panels, and wires the controllers of the layers together.
class TfMain final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfMain)

public:
    explicit TfMain(QWidget *parent = nullptr);
    ~TfMain() override;

    // The interface language index of this run (0 Turkish, 1 English, 2 German).
    int dLocal = 0;

    // Log entry points (window thread; see LogHub).
    void AddOtoLog(const QString &Msg);
    void AddOtoLogLine(const QString &Line, int Level);
    void QueueMemoLine(LogMemo Memo, const QString &Line);
    // The post-action log sink; any thread.
    static void PostActionLogToUi(const QString &Tag, const QString &Msg);
    // Shows the e-mail/document and web log panels as "Mail.ini" and the web
    // switch say; the SMS log panel stays hidden.
    void UpdateLogPanelVisibility();

    // The language drop-down closed: restart in the chosen language.
    void dxbrdilCloseUp();
    // The About button: opens the About box (window-modal, not waiting).
    void dxBarBtnHakClick();

    // The channel pool (forwarded to the reading engine's pool).
    int GetKanalPoolSize() const;
    IKanalChannel *GetOrCreateKanal(const QString &Key);
    // Takes the list and every item in it, in all cases.
    void DispatchKanalIs(const QString &KanalKey, std::vector<PSayacNokta> Items);
    void ProcessBekleyenIsler();
    void StartKanal(IKanalChannel *Channel);
    // The action "Frame Modu" (its check mark already toggled).
    void acKanalFrameToggleExecute();
    // The automatic-reading log's "Log Temizle": the log and every channel's logs.
    void btnOtoLogTemizleClick();

    // The channel events the pool binds to every channel it starts.
    void HandleKanalLog(IKanalChannel *Sender, const QString &msg);
    void HandleKanalReadDone(IKanalChannel *Sender, const TSayacKontekst &Ctx, const QString &MemoText,
                             bool OkumaOK, const QString &Sonuc);
    void HandleKanalSessionDone(IKanalChannel *Sender);

    // Lock and unlock the manual controls while a reading runs (the
    // language drop-down and the About button; a language change restarts
    // the program).
    void actoolbaroff();
    void actoolbaron();

    // The menu's "Çıkış": ends the program in order. Channel sessions stop,
    // the queued database writes finish and the message loop ends.
    void CikisClick();
    // Stops the readings and lets the queued writes finish (once; later
    // calls do nothing). Runs before the data module goes, whichever way the
    // program ends.
    void shutDownReadings();

    LogHub &logHub() const { return *m_logHub; }
    MainReadingsHost &readingsHost() const { return *m_readingsHost; }
    ReadingEngine &readingEngine() const { return *m_readingEngine; }
    KanalPool &kanalPool() const;
    KanalPanels *kanalPanels() const { return m_kanalPanels; }
    QDockWidget *otoLogDock() const { return m_otoLogDock; }
    QAction *kanalFrameToggleAction() const { return m_acKanalFrameToggle; }
    LogPanels &logPanels() const { return *m_logPanels; }
    LanguageRestart &languageRestart() const { return *m_languageRestart; }
    OtoLogMenu *otoLogMenu() const { return m_otoLogMenu; }
    LanguageCombo *languageCombo() const { return m_dxbrdil; }
    TfAbout *aboutBox() const { return m_fAbout; }
    QDockWidget *logDock(LogMemo memo) const;

protected:
    // No tray yet: closing the window ends the program, in order.
    void closeEvent(QCloseEvent *event) override;

private:
    void InitOtoLog();
    void buildReadingEngine();
    void buildKanalDock();
    void buildMenu();
    void buildLogDocks();
    void buildLanguageBar();

    LogHub *m_logHub = nullptr;
    // The readings' view of the window and the engine; the engine goes first.
    std::unique_ptr<MainReadingsHost> m_readingsHost;
    std::unique_ptr<ReadingEngine> m_readingEngine;
    KanalPanels *m_kanalPanels = nullptr;
    QDockWidget *m_otoLogDock = nullptr;
    QAction *m_acKanalFrameToggle = nullptr;
    std::unique_ptr<LogPanels> m_logPanels;
    OtoLogMenu *m_otoLogMenu = nullptr;
    LanguageRestart *m_languageRestart = nullptr;
    LanguageCombo *m_dxbrdil = nullptr;
    QAction *m_dxBarBtnHak = nullptr;
    TfAbout *m_fAbout = nullptr;
    QDockWidget *m_logDocks[kLogMemoCount] = {};
};

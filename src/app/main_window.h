#pragma once

#include "util/log_lines.h"

#include <QMainWindow>

#include <memory>

class LanguageCombo;
class LanguageRestart;
class LogHub;
class LogPanels;
class OtoLogMenu;
class QDockWidget;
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

    LogHub &logHub() const { return *m_logHub; }
    LogPanels &logPanels() const { return *m_logPanels; }
    LanguageRestart &languageRestart() const { return *m_languageRestart; }
    OtoLogMenu *otoLogMenu() const { return m_otoLogMenu; }
    LanguageCombo *languageCombo() const { return m_dxbrdil; }
    TfAbout *aboutBox() const { return m_fAbout; }
    QDockWidget *logDock(LogMemo memo) const;

private:
    void InitOtoLog();
    void buildLogDocks();
    void buildLanguageBar();

    LogHub *m_logHub = nullptr;
    std::unique_ptr<LogPanels> m_logPanels;
    OtoLogMenu *m_otoLogMenu = nullptr;
    LanguageRestart *m_languageRestart = nullptr;
    LanguageCombo *m_dxbrdil = nullptr;
    TfAbout *m_fAbout = nullptr;
    QDockWidget *m_logDocks[kLogMemoCount] = {};
};

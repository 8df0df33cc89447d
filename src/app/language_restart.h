#pragma once

#include "platform/registry_settings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The argument that tells a new process it was started by a restart (it
// then waits for the old process to give up the single-instance guard).
QString restartArgument();

// The change of the interface language: a choice in the language drop-down
// of a language other than the one this run speaks arms a 70 ms timer (the
// same language again, or the list closed without a choice, changes
// nothing); its tick saves the settings with the chosen language and starts
// the program again with the restart argument while this process still
// holds the single-instance guard (the new one waits for it). Only when the
// new process has started does this one leave, the way the tray's "Çıkış"
// leaves: a station whose new process cannot be started stays as it was,
// with its readings, groups and scenarios running, and its own language is
// put back into the settings. The new language takes effect in the new
// process.
class LanguageRestart final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageRestart)

public:
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    using SettingsSource = std::function<MainBarSettings()>;

    static constexpr int kRestartDelayMs = 70;

    explicit LanguageRestart(QObject *parent = nullptr);

    // The language this run speaks (0 Turkish, 1 English, 2 German).
    void setRunLanguage(int dil) { m_runLanguage = dil; }
    int runLanguage() const { return m_runLanguage; }

    // The values written before the restart; by default what the settings
    // hold now (the language is replaced by the chosen one).
    void setSettingsSource(SettingsSource source) { m_settingsSource = std::move(source); }
    // How the new process is started (tests replace it).
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    // How this process leaves once the new one runs (the main window's
    // leaving in order; by default the event loop is asked to end).
    void setLeave(std::function<void()> leave) { m_leave = std::move(leave); }

    // The operator chose the item of this index in the language drop-down:
    // arms the restart when it names another language than this run's.
    void dxbrdilCloseUp(int itemIndex);
    // Stops an armed restart (the first step of leaving the program).
    void cancel() { m_timer.stop(); }
    // The restart timer's tick.
    void tmrrestartTimer();

    bool restartPending() const { return m_timer.isActive(); }
    int chosenLanguage() const { return m_chosenLanguage; }
    // The new process was started and this one is leaving for it.
    bool restarting() const { return m_restarting; }

private:
    QTimer m_timer;
    int m_chosenLanguage = 0;
    int m_runLanguage = 0;
    bool m_restarting = false;
    SettingsSource m_settingsSource;
    Launcher m_launcher;
    std::function<void()> m_leave;
};

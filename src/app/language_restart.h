#pragma once

#include "platform/registry_settings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

// The argument that tells a new process it was started by a restart (it
// then waits for the old process to give up the single-instance guard).
QString restartArgument();

// The change of the interface language: a choice in the language drop-down
// of a language other than the one this run speaks arms a 70 ms timer (the
// same language again, or the list closed without a choice, changes
// nothing); its tick saves the settings with the chosen
// language, runs the shut-down steps (stopping the managers), releases the
// single-instance guard, starts the program again with the restart argument
// and ends this process. The new language takes effect in the new process.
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
    // How the new process is started and this one ended (tests replace them).
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    // How the single-instance guard is handed to the new process, and taken
    // back when the new process cannot be started.
    void setGuardHandOver(std::function<void()> release, std::function<void()> retake)
    {
        m_releaseGuard = std::move(release);
        m_retakeGuard = std::move(retake);
    }
    // A step run after the settings are saved, before the guard is released
    // (saving the delivery settings, stopping the scenario and group managers).
    void addShutdownStep(std::function<void()> step) { m_shutdownSteps.push_back(std::move(step)); }

    // The operator chose the item of this index in the language drop-down:
    // arms the restart when it names another language than this run's.
    void dxbrdilCloseUp(int itemIndex);
    // Stops an armed restart (the first step of leaving the program).
    void cancel() { m_timer.stop(); }
    // The restart timer's tick.
    void tmrrestartTimer();

    bool restartPending() const { return m_timer.isActive(); }
    int chosenLanguage() const { return m_chosenLanguage; }

private:
    QTimer m_timer;
    int m_chosenLanguage = 0;
    int m_runLanguage = 0;
    SettingsSource m_settingsSource;
    Launcher m_launcher;
    std::function<void()> m_quit;
    std::function<void()> m_releaseGuard;
    std::function<void()> m_retakeGuard;
    std::vector<std::function<void()>> m_shutdownSteps;
};

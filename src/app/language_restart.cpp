#include "app/language_restart.h"

#include "util/log_hub.h"

#include <QCoreApplication>
#include <QProcess>

#include <exception>

QString restartArgument()
{
    return QStringLiteral("--restart");
}

LanguageRestart::LanguageRestart(QObject *parent)
    : QObject(parent)
    , m_settingsSource(&readMainBarSettings)
    , m_launcher([](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    })
    , m_leave(&QCoreApplication::quit)
{
    m_timer.setInterval(kRestartDelayMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LanguageRestart::tmrrestartTimer);
}

void LanguageRestart::dxbrdilCloseUp(int itemIndex)
{
    if (m_restarting || itemIndex < 0 || itemIndex > 2 || itemIndex == m_runLanguage)
        return;
    m_chosenLanguage = itemIndex;
    m_timer.start();
}

void LanguageRestart::tmrrestartTimer()
{
    m_timer.stop();
    if (m_restarting)
        return;
    MainBarSettings settings;
    try {
        settings = m_settingsSource();
        settings.dil = m_chosenLanguage;
        writeMainBarSettings(settings);
    } catch (const std::exception &error) {
        // Without the saved language the new process would come back in the
        // old one: stay, and say why.
        AddOtoLog(QStringLiteral("HATA [Restart]: ayarlar kaydedilemedi, program yeniden baslatilmadi: ")
                  + QString::fromUtf8(error.what()));
        return;
    }
    // The new process first: nothing of this station has stopped yet, so a
    // start that fails leaves it reading as before. The new process waits
    // for this one to give up the single-instance guard.
    const QString program = QCoreApplication::applicationFilePath();
    if (!m_launcher(program, {restartArgument()})) {
        AddOtoLog(QStringLiteral("HATA [Restart]: %1 baslatilamadi; program acik kaliyor.").arg(program));
        // This station goes on in its own language: so do the settings.
        settings.dil = m_runLanguage;
        try {
            writeMainBarSettings(settings);
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Restart]: onceki dil ayarlara geri yazilamadi: ")
                      + QString::fromUtf8(error.what()));
        }
        return;
    }
    m_restarting = true;
    m_leave();
}

#include "app/language_restart.h"

#include "platform/instance_guard.h"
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
    , m_quit(&QCoreApplication::quit)
    , m_releaseGuard(&ReleaseInstanceGuard)
    , m_retakeGuard([] { IsPreviousInstanceRunning(1); })
{
    m_timer.setInterval(kRestartDelayMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LanguageRestart::tmrrestartTimer);
}

void LanguageRestart::dxbrdilCloseUp(int itemIndex)
{
    if (itemIndex < 0 || itemIndex > 2 || itemIndex == m_runLanguage)
        return;
    m_chosenLanguage = itemIndex;
    m_timer.start();
}

void LanguageRestart::tmrrestartTimer()
{
    m_timer.stop();
    try {
        MainBarSettings settings = m_settingsSource();
        settings.dil = m_chosenLanguage;
        writeMainBarSettings(settings);
    } catch (const std::exception &error) {
        // Without the saved language the new process would come back in the
        // old one: stay, and say why.
        AddOtoLog(QStringLiteral("HATA [Restart]: ayarlar kaydedilemedi, program yeniden baslatilmadi: ")
                  + QString::fromUtf8(error.what()));
        return;
    }
    for (const auto &step : m_shutdownSteps) {
        try {
            step();
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Restart]: ") + QString::fromUtf8(error.what()));
        }
    }
    m_releaseGuard();
    const QString program = QCoreApplication::applicationFilePath();
    if (!m_launcher(program, {restartArgument()})) {
        AddOtoLog(QStringLiteral("HATA [Restart]: %1 baslatilamadi; program acik kaliyor.").arg(program));
        try {
            m_retakeGuard();
        } catch (const std::exception &error) {
            AddOtoLog(QStringLiteral("HATA [Restart]: ") + QString::fromUtf8(error.what()));
        }
        return;
    }
    m_quit();
}

/*
 * Checks how the choice of another language restarts the station: the choice only arms a timer,
 * and the timer's tick saves the settings, launches the new process and then leaves. The fixture
 * puts recorders in place of the launcher and the leaving step, so no process starts and nothing
 * quits, and both write to one log that shows their order. The tests call the tick directly
 * instead of waiting for the timer. A failed launch and settings that cannot be saved must both
 * keep the station from leaving.
 */
#include "app/language_restart.h"

#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

class LanguageRestartTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_restart.setLauncher([this](const QString &program, const QStringList &arguments) {
            m_launched.append(program);
            m_arguments = arguments;
            // The new process reads the settings the old one saved.
            m_dilAtLaunch = ReadRegString(kRegistryKey, QStringLiteral("Dil"));
            m_log.append(QStringLiteral("launch"));
            return m_launchSucceeds;
        });
        m_restart.setLeave([this] { m_log.append(QStringLiteral("leave")); });
    }

    QString reg(const char *name) const { return ReadRegString(kRegistryKey, QLatin1String(name)); }

    LanguageRestart m_restart;
    QStringList m_launched;
    QStringList m_arguments;
    QStringList m_log;
    // Kept apart from the value read after the tick, because a failed launch puts the old language
    // back: only this copy shows what the new process would have read.
    QString m_dilAtLaunch;
    bool m_launchSucceeds = true;
};

} // namespace

// The running language is 1, so choosing 1 again changes nothing, and -1 and 3 lie outside the
// languages 0 to 2. Only 0 is both valid and different.
TEST_F(LanguageRestartTest, OnlyAnotherLanguageArmsTheTimer)
{
    m_restart.setRunLanguage(1);
    m_restart.dxbrdilCloseUp(1);
    m_restart.dxbrdilCloseUp(-1);
    m_restart.dxbrdilCloseUp(3);
    EXPECT_FALSE(m_restart.restartPending());
    m_restart.dxbrdilCloseUp(0);
    EXPECT_TRUE(m_restart.restartPending());
    EXPECT_EQ(m_restart.chosenLanguage(), 0);
    EXPECT_TRUE(m_log.isEmpty());
    m_restart.cancel();
    EXPECT_FALSE(m_restart.restartPending());
}

TEST_F(LanguageRestartTest, TickSavesEveryValueThenStartsTheNewProcessThenLeaves)
{
    // Goster is stored as False because its fallback is True, so a save that overwrote stored
    // values with fallbacks would show. OtoAcilisBaslat is not stored here, yet the tick writes it
    // too.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("0"));
    WriteRegString(kRegistryKey, QStringLiteral("TcpNo"), QStringLiteral("10.0.0.5"));
    m_restart.dxbrdilCloseUp(1);
    m_restart.tmrrestartTimer();

    EXPECT_FALSE(m_restart.restartPending());
    EXPECT_TRUE(m_restart.restarting());
    EXPECT_EQ(reg("Dil"), QStringLiteral("1"));
    EXPECT_EQ(m_dilAtLaunch, QStringLiteral("1"));
    EXPECT_EQ(reg("Goster"), QStringLiteral("False"));
    EXPECT_EQ(reg("TcpNo"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(reg("OtoAcilisBaslat"), QStringLiteral("False"));
    EXPECT_EQ(m_launched, QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(m_arguments, QStringList{QStringLiteral("--restart")});
    // Nothing of this station stops before the new process runs.
    EXPECT_EQ(m_log, (QStringList{QStringLiteral("launch"), QStringLiteral("leave")}));
    // Leaving for the restart arms nothing again.
    m_restart.dxbrdilCloseUp(2);
    EXPECT_FALSE(m_restart.restartPending());
}

TEST_F(LanguageRestartTest, FirstStartWritesTheFallbacksWithTheChosenLanguage)
{
    m_restart.dxbrdilCloseUp(2);
    m_restart.tmrrestartTimer();
    EXPECT_EQ(reg("Dil"), QStringLiteral("2"));
    EXPECT_EQ(reg("Goster"), QStringLiteral("True"));
    EXPECT_EQ(reg("OListe"), QStringLiteral("11000000"));
    EXPECT_EQ(reg("Hiz"), QStringLiteral("MOD-C"));
}

// Dil is "1" while the launcher runs, since the save comes first, and "0" once the launcher has
// returned false.
TEST_F(LanguageRestartTest, AFailedStartLeavesNothingAndTheStationStays)
{
    m_launchSucceeds = false;
    m_restart.dxbrdilCloseUp(1);
    m_restart.tmrrestartTimer();
    EXPECT_EQ(m_launched.size(), 1);
    EXPECT_EQ(m_dilAtLaunch, QStringLiteral("1")) << "the new process would have read the new language";
    EXPECT_EQ(reg("Dil"), QStringLiteral("0")) << "the station goes on in its own language, and so do the settings";
    EXPECT_EQ(m_log, QStringList{QStringLiteral("launch")});
    EXPECT_FALSE(m_restart.restarting());
    // The operator can try again.
    m_restart.dxbrdilCloseUp(1);
    EXPECT_TRUE(m_restart.restartPending());
    m_restart.cancel();
}

TEST_F(LanguageRestartTest, SettingsThatCannotBeSavedStopTheRestart)
{
    // The throw must end inside the tick, as an exception that escaped would fail the test. The
    // empty log shows that neither the launch nor the leaving was reached.
    m_restart.setSettingsSource([]() -> MainBarSettings { throw std::runtime_error("settings file is read-only"); });
    m_restart.dxbrdilCloseUp(1);
    m_restart.tmrrestartTimer();
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_FALSE(m_restart.restartPending());
}

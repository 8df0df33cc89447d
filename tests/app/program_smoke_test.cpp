#include "app/start_failure_texts.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

bool waitFor(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

// The built program on an empty folder, offscreen: it starts, makes its
// files, shows its window and leaves in order when the service manager
// stops it.
TEST(ProgramSmoke, StartsOnAnEmptyFolderAndLeavesInOrderOnSigterm)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(QStringLiteral("docs"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    for (const QString &folder : {docs, home, config, tmp})
        ASSERT_TRUE(QDir().mkpath(folder));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMRALOK_DOCS"), docs);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("VEMRALOK_LOCK_DIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const bool up = waitFor(
        [&] {
            return QFileInfo::exists(product + QStringLiteral("/kivodb32.dbz"))
                   && QFileInfo::exists(product + QStringLiteral("/Mail.ini"))
                   && QFileInfo(product + QStringLiteral("/VLOKData")).isDir();
        },
        60000);
    ASSERT_TRUE(up) << program.readAll().toStdString();
    QThread::msleep(500); // the window is shown after its files are made
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

    program.terminate(); // SIGTERM
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    // Leaving in order saved the settings of this run.
    const QString settings = config + QStringLiteral("/Vemra-Lok/settings.ini");
    ASSERT_TRUE(QFileInfo::exists(settings));
    const IniFile ini(settings);
    EXPECT_EQ(ini.readString(QStringLiteral("Vemra-Lok"), QStringLiteral("Dil"), QString()), QStringLiteral("0"));
    EXPECT_FALSE(ini.readString(QStringLiteral("Vemra-Lok"), QStringLiteral("DockLayout"), QString()).isEmpty());
}

TEST(StartFailureTexts, SayWhatToDoInTheInterfaceLanguage)
{
    const QString reason = QStringLiteral("/srv/kivodb32.dbz: file is not a database");
    EXPECT_TRUE(databaseFailureText(reason, 0).contains(reason));
    EXPECT_TRUE(databaseFailureText(reason, 0).contains(QString::fromUtf8("başka bir klasöre taşıyın")));
    EXPECT_TRUE(databaseFailureText(reason, 1).startsWith(QStringLiteral("The database cannot be opened.")));
    EXPECT_TRUE(databaseFailureText(reason, 2).contains(QStringLiteral("verschieben")));
    EXPECT_EQ(startFailureCaption(0), QString::fromUtf8("Vemra-Lok başlatılamıyor"));
    EXPECT_TRUE(guardFailureText(reason, 1).contains(reason));
}

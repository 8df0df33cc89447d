#include "app/start_failure_texts.h"
#include "platform/ini_file.h"
#include "support/station_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>

// The built program on an empty folder, offscreen: it starts, makes its
// files, shows its window and leaves in order when the service manager
// stops it.
TEST(ProgramSmoke, StartsOnAnEmptyFolderAndLeavesInOrderOnSigterm)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(QStringLiteral("docs"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QProcessEnvironment env = stationProcessEnvironment(docs, root.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const bool up = pollUntil(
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

// An install made under umask 000 left the station's folders open to every
// user: the next start takes the others' write off each of them.
TEST(ProgramSmoke, TheStartClosesTheFoldersAnOlderInstallLeftOpen)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(QStringLiteral("docs"));
    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const QString data = product + QStringLiteral("/VLOKData");
    const QStringList open{product,
                           data,
                           data + QStringLiteral("/12345678_Ana"),
                           data + QStringLiteral("/12345678_Ana/1-TABLO"),
                           data + QStringLiteral("/TopluGonderi"),
                           data + QStringLiteral("/Rapor"),
                           data + QStringLiteral("/Ekran")};
    for (const QString &folder : open) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    QProcess program;
    program.setProcessEnvironment(stationProcessEnvironment(docs, root.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const auto othersWrite = [](const QString &folder) {
        struct stat status = {};
        return ::stat(QFile::encodeName(folder).constData(), &status) != 0 || (status.st_mode & S_IWOTH);
    };
    const bool closed = pollUntil([&] { return std::none_of(open.begin(), open.end(), othersWrite); }, 60000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_TRUE(closed) << program.readAll().toStdString();
    for (const QString &folder : open)
        EXPECT_FALSE(othersWrite(folder)) << folder.toStdString();
}

// A stop that comes before the station has even set up its handler is kept,
// not a kill: the starter holds SIGTERM back while the program starts, so it
// reaches the program at the earliest moment the program can take it.
TEST(ProgramSmoke, AStopAtTheVeryStartIsKeptAndLeavesInOrder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcess program;
    program.setProcessEnvironment(stationProcessEnvironment(root.filePath(QStringLiteral("docs")), root.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setChildProcessModifier([] {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    });
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    program.terminate(); // SIGTERM, pending until the program takes it

    ASSERT_TRUE(program.waitForFinished(60000)) << "the stop was lost";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by the signal";
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    // It left in order: it saved the settings of the run.
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("config/Vemra-Lok/settings.ini"))));
}

TEST(StartFailureTexts, SayWhatToDoInTheInterfaceLanguage)
{
    const QString reason = QStringLiteral("/srv/kivodb32.dbz: file is not a database");
    EXPECT_TRUE(databaseFailureText(reason, 0).contains(reason));
    EXPECT_TRUE(databaseFailureText(reason, 0).contains(QString::fromUtf8("başka bir klasöre taşıyın")));
    EXPECT_TRUE(databaseFailureText(reason, 1).startsWith(QStringLiteral("The database cannot be opened.")));
    EXPECT_TRUE(databaseFailureText(reason, 2).contains(QStringLiteral("verschieben")));
    EXPECT_EQ(startFailureCaption(0), QString::fromUtf8("Vemra-Lok başlatılamıyor"));
}

// The lock's failure names its folder, in every language, and what the
// reason found there; it no longer sends the operator to the temporary
// folder, where the lock is not.
TEST(StartFailureTexts, TheLockFailureNamesTheLocksFolder)
{
    const QString reason = QStringLiteral("Cannot open the instance lock /run/lock/Global_VemraLok.SingleInstance.lock "
                                          "(a file of the user ayse (1001) is there, which this user may not open)");
    for (int dil = 0; dil <= 2; ++dil) {
        const QString text = guardFailureText(reason, QStringLiteral("/run/lock"), dil);
        EXPECT_TRUE(text.contains(reason)) << dil;
        EXPECT_TRUE(text.contains(QStringLiteral(" /run/lock"))) << dil;
        for (const char *temporary : {"temporary folder", "temporäre Ordner", "Geçici klasör"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(temporary))) << dil << ' ' << text.toStdString();
    }
}

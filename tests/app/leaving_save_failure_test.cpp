// The built program leaving when its settings cannot be saved: the window
// that would show the failure is closing, so the failure also goes to
// stderr, where the service manager keeps it.

#include "support/station_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ProgramLeaving, ASettingsSaveThatFailsAtLeavingIsWrittenOnStderr)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(QStringLiteral("docs"));
    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const QString settingsFolder = root.filePath(QStringLiteral("config/Vemra-Lok"));
    QProcess program;
    program.setProcessEnvironment(stationProcessEnvironment(docs, root.path()));
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool up = pollUntil(
        [&] {
            return QFileInfo::exists(product + QStringLiteral("/kivodb32.dbz"))
                   && QFileInfo::exists(product + QStringLiteral("/Mail.ini"))
                   && QFileInfo(product + QStringLiteral("/VLOKData")).isDir();
        },
        60000);
    ASSERT_TRUE(up) << program.readAllStandardError().toStdString();
    QThread::msleep(500); // the window is shown after its files are made

    // Neither file can be written any more: a file stands where the settings
    // folder was, a folder where Mail.ini was.
    ASSERT_TRUE(QDir().rename(settingsFolder, root.filePath(QStringLiteral("config/moved"))));
    QFile blocker(settingsFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QFile::rename(product + QStringLiteral("/Mail.ini"), product + QStringLiteral("/Mail.moved")));
    ASSERT_TRUE(QDir().mkdir(product + QStringLiteral("/Mail.ini")));

    program.terminate(); // SIGTERM
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("HATA [Ayarlar]: kaydedilemedi: Cannot create the settings folder ")
                                + settingsFolder))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("HATA [Mail.ini]: ayarlar kaydedilemedi: "))) << errors.toStdString();
}

} // namespace

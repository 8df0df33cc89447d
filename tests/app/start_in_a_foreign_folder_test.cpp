// The built program refuses a product or settings folder that belongs to
// another user (or is reached through his link) before it reads or makes
// anything in it, and says so in the interface language.

#include "app/start_failure_texts.h"
#include "platform/file_refusal.h"

#include "support/child_process_writes.h"
#include "support/station_process.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const QByteArray kHisMailIni = "[Smtp]\nHost=mail.example.org\n";

// Which of the station's folders another user holds.
enum class Foreign {
    // "Vemra-Lok" in the documents folder, made first by nobody (0777), his
    // "Mail.ini" in it.
    ProductFolder,
    // Nobody's link "Vemra-Lok" in his own documents folder, to a folder of
    // root.
    ProductFolderThroughHisLink,
    // The settings folder "Vemra-Lok", made first by nobody.
    SettingsFolder,
};

struct ForeignCase
{
    const char *name;
    Foreign foreign;
    int dil; // as the settings file gives it
    const char *heading;
    const char *reasonPart;
};

class StartInAForeignFolder : public ::testing::TestWithParam<ForeignCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(::chmod(encoded(m_root.path()).constData(), 0755), 0);
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_P(StartInAForeignFolder, IsRefusedWithTheReasonAndTheFolderUntouched)
{
    const ForeignCase c = GetParam();
    const QString docs = m_root.filePath(QStringLiteral("docs"));
    const QProcessEnvironment env = stationProcessEnvironment(docs, m_root.path());
    const QString settingsFolder = m_root.filePath(QStringLiteral("config/Vemra-Lok"));
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    {
        QFile settings(settingsFolder + QStringLiteral("/settings.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[Vemra-Lok]\nGoster=True\nDil=" + QByteArray::number(c.dil) + "\n");
    }
    const QString product = docs + QStringLiteral("/Vemra-Lok");
    const QString rootsFolder = m_root.filePath(QStringLiteral("roots"));
    QString his;
    switch (c.foreign) {
    case Foreign::ProductFolder:
        his = product;
        ASSERT_TRUE(QDir().mkpath(product));
        break;
    case Foreign::ProductFolderThroughHisLink: {
        ASSERT_TRUE(QDir().mkpath(rootsFolder));
        ASSERT_EQ(::chmod(encoded(rootsFolder).constData(), 0700), 0);
        ASSERT_EQ(::chown(encoded(docs).constData(), kNobody, kNobody), 0);
        const ChildOutcome linked = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            if (::symlink(encoded(rootsFolder).constData(), encoded(product).constData()) != 0)
                throw std::runtime_error(std::strerror(errno));
        });
        ASSERT_TRUE(linked.exited && !linked.threw) << linked.message.toStdString();
        break;
    }
    case Foreign::SettingsFolder:
        his = settingsFolder;
        break;
    }
    if (!his.isEmpty()) {
        QFile mailIni(his + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(mailIni.open(QIODevice::WriteOnly));
        mailIni.write(kHisMailIni);
        mailIni.close();
        for (const QString &file : QDir(his).entryList(QDir::Files))
            ASSERT_EQ(::chown(encoded(his + u'/' + file).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(encoded(his).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(encoded(his).constData(), 0777), 0);
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VEMRALOK_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    const bool told = pollUntil(
        [&] {
            program.waitForReadyRead(100);
            output += program.readAll();
            return output.contains(c.heading) || program.state() == QProcess::NotRunning;
        },
        30000);
    program.terminate(); // closes the box
    ASSERT_TRUE(program.waitForFinished(30000));
    output += program.readAll();
    const QString text = QString::fromUtf8(output);
    ASSERT_TRUE(told && output.contains(c.heading)) << text.toStdString();
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.reasonPart))) << text.toStdString();

    // Nothing was made or changed in his folder, nor where his link leads.
    if (!his.isEmpty()) {
        EXPECT_EQ(QDir(his).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("Mail.ini")} + (his == settingsFolder ? QStringList{QStringLiteral("settings.ini")} : QStringList{}));
        EXPECT_EQ(bytesOf(his + QStringLiteral("/Mail.ini")), kHisMailIni);
        struct stat status = {};
        ASSERT_EQ(::stat(encoded(his).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode_t(0777));
        EXPECT_EQ(status.st_uid, kNobody);
    } else {
        EXPECT_TRUE(QDir(rootsFolder).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(product + QStringLiteral("/kivodb32.dbz")));
}

INSTANTIATE_TEST_SUITE_P(
    OtherUsers, StartInAForeignFolder,
    ::testing::Values(ForeignCase{"ProductFolder", Foreign::ProductFolder, 2,
                                  "Vemra-Lok kann seinen Ordner nicht verwenden.", "gehört dem Benutzer nobody"},
                      ForeignCase{"ProductFolderThroughHisLink", Foreign::ProductFolderThroughHisLink, 1,
                                  "Vemra-Lok cannot use its folder.", "belongs to nobody, neither this station's user nor root"},
                      // The settings file in his folder is not read, not even
                      // for the language: the refusal is in the default one.
                      ForeignCase{"SettingsFolder", Foreign::SettingsFolder, 2,
                                  "Vemra-Lok kendi klasörünü kullanamıyor.", "nobody kullanıcısına ait"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(StartFailureTexts, AForeignFolderIsToldInEveryLanguageWithoutUsingIt)
{
    const FileRefusal reason = foreignFolderRefusal(QStringLiteral("/srv/Vemra-Lok"), 65534);
    const char *const headings[] = {"Vemra-Lok kendi klasörünü kullanamıyor.", "Vemra-Lok cannot use its folder.",
                                    "Vemra-Lok kann seinen Ordner nicht verwenden."};
    // The reason in the same language, the folder and the user's name as
    // the system gives them.
    const char *const reasons[] = {"/srv/Vemra-Lok klasörü nobody kullanıcısına ait",
                                   "the folder /srv/Vemra-Lok belongs to the user nobody",
                                   "der Ordner /srv/Vemra-Lok gehört dem Benutzer nobody"};
    for (int dil = 0; dil <= 2; ++dil) {
        const QString text = foreignFolderText(reason, dil);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(headings[dil]))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(reasons[dil]))) << text.toStdString();
    }
}

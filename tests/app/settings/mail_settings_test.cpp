/*
 * Drives the mail and web settings through a real Mail.ini on disk. The plain cases call
 * loadMailSettings and saveMailSettings on the fixture's path and read the stored keys back
 * through a separate IniFile, so the file itself is checked and not just the struct in memory. The
 * controller cases load first, then mostly hand a changed copy of the settings to a button's
 * method or to SaveSistemAyar, and judge the outcome by signals, hooks and the log memos. Logged
 * lines are looked at after OtoLogFlushTimerTimer, which the cases call by hand. The two cases
 * about another user's file need root and skip without it.
 */
#include "app/settings/mail_settings.h"
#include "app/settings/sistem_ayar_controller.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/web/secret_box.h"
#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/registry.h"
#include "readings/read_run_hooks.h"
#include "support/child_process_writes.h"
#include "support/http_test_server.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MailSettingsTest : public StationFixture
{
protected:
    QString path() const { return productPath() + QStringLiteral("/Mail.ini"); }

    // Returns void because ASSERT_TRUE needs that; a failed open ends this helper but not the test
    // calling it. The file is truncated, and closing it in the destructor puts the bytes on disk
    // before the code under test opens the path.
    void writeFile(const QByteArray &text) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString value(const char *section, const char *key) const
    {
        return IniFile(path()).readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
};

class RecordingPoster final : public RecentReadingsPoster
{
public:
    // Counts the request and sends nothing, so a case can tell whether posting was asked for
    // without a server.
    void PostRecentReadingsAsync() override { ++calls; }
    int calls = 0;
};

} // namespace

TEST_F(MailSettingsTest, FirstStartWritesTheDefaultsIntoAPrivateFile)
{
    // The load alone must create the file: the keys below are checked before the first save.
    const MailSettings s = loadMailSettings(path());
    EXPECT_EQ(value("Smtp", "ServerName"), QString());
    EXPECT_EQ(value("Smtp", "ServerPort"), QStringLiteral("587"));
    EXPECT_EQ(value("Smtp", "ServerUser"), QString());
    EXPECT_EQ(value("Smtp", "ServerPassword"), QString());
    EXPECT_EQ(value("Smtp", "SMTPAuthenticationType"), QStringLiteral("0"));
    EXPECT_EQ(value("Smtp", "EmailEtkin"), QStringLiteral("0"));
    // FromAddress is not among the defaults written: the key is absent, whereas ServerName above
    // is present and empty.
    EXPECT_EQ(value("Smtp", "FromAddress"), QStringLiteral("<none>"));
    EXPECT_EQ(value("Web", "WebEtkin"), QStringLiteral("1"));
    EXPECT_EQ(value("Web", "WebPostEtkin"), QStringLiteral("1"));
    EXPECT_EQ(value("Web", "BulkRaporEtkin"), QStringLiteral("0"));
    EXPECT_EQ(value("Web", "DocExportEtkin"), QStringLiteral("0"));
    EXPECT_EQ(value("Web", "WebServerUrl"), QString());
    EXPECT_EQ(value("Web", "WebApiKey"), QString());
    EXPECT_TRUE(s.webEtkin);
    EXPECT_TRUE(s.useTls);
    EXPECT_FALSE(s.emailEtkin);
    EXPECT_EQ(s.serverPort, QStringLiteral("587"));
    // The mask picks the read and write bits of group and others. A file of mode 0600 gives the
    // empty set, while 0644 would leave ReadGroup and ReadOther.
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // A save must not open the file up again, so the read bits are looked at once more after it.
    saveMailSettings(path(), s);
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(MailSettingsTest, AnSmsSectionIsKeptAndAnOnlyWebPostEtkinSwitchIsHonoured)
{
    // WebEtkin is missing here, so WebPostEtkin=0 has to decide. Falling back to the default of 1
    // would switch web posting on again for this station.
    writeFile("[SMSSrv]\r\nSMSServerAdr=https://sms.example\r\nSmsEtkin=1\r\n[Web]\r\nWebPostEtkin=0\r\n");
    const MailSettings s = loadMailSettings(path());
    EXPECT_FALSE(s.webEtkin);
    // Stored by the load, since no save has run yet: the value taken from WebPostEtkin now stands
    // under WebEtkin too.
    EXPECT_EQ(value("Web", "WebEtkin"), QStringLiteral("0"));
    // MailSettings is saved into a file that also holds a section of other settings, and those
    // keys must survive the rewrite.
    saveMailSettings(path(), s);
    EXPECT_EQ(value("SMSSrv", "SMSServerAdr"), QStringLiteral("https://sms.example"));
    EXPECT_EQ(value("SMSSrv", "SmsEtkin"), QStringLiteral("1"));
}

TEST_F(MailSettingsTest, SwitchingEmailOffKeepsTheServerAndBadNumbersTakeTheirDefaults)
{
    MailSettings s = loadMailSettings(path());
    s.emailEtkin = false;
    // The spaces around the name are gone when it is read back, and the port "abc" and the type
    // "x" below come back as 587 and 0.
    s.serverName = QStringLiteral("  smtp.example.com ");
    s.serverUser = QStringLiteral("ops");
    s.serverPassword = QStringLiteral(" p@ss ");
    s.serverPort = QStringLiteral("abc");
    s.authType = QStringLiteral("x");
    s.fromAddress = QString();
    saveMailSettings(path(), s);
    EXPECT_EQ(value("Smtp", "ServerName"), QStringLiteral("smtp.example.com"));
    EXPECT_EQ(value("Smtp", "ServerUser"), QStringLiteral("ops"));
    EXPECT_EQ(value("Smtp", "ServerPort"), QStringLiteral("587"));
    EXPECT_EQ(value("Smtp", "SMTPAuthenticationType"), QStringLiteral("0"));
    // The password is kept as typed (the reader trims the stored value).
    EXPECT_EQ(loadMailSettings(path()).serverPassword, QStringLiteral("p@ss"));
    EXPECT_EQ(loadMailSettings(path()).fromAddress, QString());
    // The two calls get the same settings except for emailEtkin, so the switch alone decides
    // whether the fields can be edited.
    EXPECT_FALSE(SistemAyarController::smtpEditsEnabled(s));
    s.emailEtkin = true;
    EXPECT_TRUE(SistemAyarController::smtpEditsEnabled(s));
}

TEST_F(MailSettingsTest, AProtectedApiKeyStaysProtected)
{
    writeFile("[Web]\r\nWebApiKey=" + SecretBox::protect(QStringLiteral("key-1")).toUtf8() + "\r\n");
    MailSettings s = loadMailSettings(path());
    EXPECT_EQ(s.webApiKey, QStringLiteral("key-1"));
    s.webApiKey = QStringLiteral("key-2");
    saveMailSettings(path(), s);
    // Read raw through IniFile, without the unprotecting that loadMailSettings does, so the stored
    // form of the new key can be seen.
    const QString stored = value("Web", "WebApiKey");
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_EQ(loadMailSettings(path()).webApiKey, QStringLiteral("key-2"));
}

TEST_F(MailSettingsTest, WebBaslaWithoutUrlLogsAndAsksNothing)
{
    LogHub hub;
    SistemAyarController controller(hub, path());
    bool asked = false;
    // Takes the place of the real connection test. The flag is captured by reference, so it has to
    // outlive any worker that might call this.
    controller.setConnectionTest([&asked](const TWebSettings &) {
        asked = true;
        return TWebSyncResult{};
    });
    controller.LoadSistemAyar();
    controller.dxBarBtnWebBaglanClick(controller.settings());
    // Waiting comes before the check of asked: a worker still running could set the flag after it
    // had been found false.
    controller.waitForWorkers();
    hub.OtoLogFlushTimerTimer();
    EXPECT_FALSE(asked);
    const QStringList lines = hub.memoLines(LogMemo::WebStatus);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().endsWith(QString::fromUtf8("] Bağlı Değil (WebServerUrl boş)")));
}

TEST_F(MailSettingsTest, WebBaslaTestsOnAWorkerAndReportsOnTheWindowThread)
{
    HttpTestServer server;
    server.script("/api/delphi/health", {ScriptedAnswer::ok("healthy")});
    LogHub hub;
    SistemAyarController controller(hub, path());
    controller.LoadSistemAyar();
    MailSettings s = controller.settings();
    s.webServerUrl = server.baseUrl();
    s.webApiKey = QStringLiteral("secret-api-key");
    Qt::HANDLE testThread = QThread::currentThreadId();
    // Written on the worker and read here after waitForWorkers, so the two threads do not touch it
    // at the same time.
    Qt::HANDLE workerThread = nullptr;
    controller.setConnectionTest([&workerThread](const TWebSettings &web) {
        workerThread = QThread::currentThreadId();
        // The settings come in as const, so the retry limit is lowered on a copy before the real
        // test runs against the scripted server.
        TWebSettings copy = web;
        copy.RetryMax = 0;
        return SistemAyarController::defaultConnectionTest(copy);
    });
    bool answered = false;
    // Connected without a receiver object, so the lambda runs directly in whichever thread emits.
    // That answered is still false after the worker has ended shows that the emission itself waits
    // for this thread.
    QObject::connect(&controller, &SistemAyarController::connectionTested, [&answered] { answered = true; });
    controller.dxBarBtnWebBaglanClick(s);
    controller.waitForWorkers();
    EXPECT_FALSE(answered); // not before the window thread runs its queued calls
    // Delivers the calls queued for this thread, as the window's event loop would.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answered);
    EXPECT_NE(workerThread, testThread);
    hub.OtoLogFlushTimerTimer();
    const QString line = hub.memoLines(LogMemo::WebStatus).back();
    EXPECT_TRUE(line.contains(QString::fromUtf8("] Bağlı | URL=") + server.baseUrl() + QStringLiteral(" | HTTP=200 | healthy")))
        << line.toStdString();
    // The key was part of the tested settings, but it must not reach the log line.
    EXPECT_FALSE(line.contains(QStringLiteral("secret-api-key")));
    EXPECT_EQ(value("Web", "WebServerUrl"), server.baseUrl()); // saved before the test
}

TEST_F(MailSettingsTest, VeriGonderSaysNothingWasQueuedWhenWebPostingIsOff)
{
    LogHub hub;
    // Declared before the controller, so it is destroyed after it: the controller is given just a
    // pointer.
    RecordingPoster poster;
    SistemAyarController controller(hub, path());
    controller.setRecentReadingsPoster(&poster);
    controller.LoadSistemAyar();
    MailSettings s = controller.settings();
    // Address and key are filled in, which leaves the switch as the reason that nothing is queued.
    s.webEtkin = false;
    s.webServerUrl = QStringLiteral("http://127.0.0.1:5000");
    s.webApiKey = QStringLiteral("k");
    controller.dxBarBtnWebVeriGonderClick(s);
    hub.OtoLogFlushTimerTimer();
    EXPECT_EQ(poster.calls, 0);
    EXPECT_TRUE(hub.memoLines(LogMemo::WebStatus).back().contains(QString::fromUtf8("hiçbir okuma kuyruğa alınmadı")));

    // The same settings with the switch on: the count goes from 0 to 1 and the last line changes.
    s.webEtkin = true;
    controller.dxBarBtnWebVeriGonderClick(s);
    hub.OtoLogFlushTimerTimer();
    EXPECT_EQ(poster.calls, 1);
    EXPECT_TRUE(hub.memoLines(LogMemo::WebStatus).back().endsWith(QString::fromUtf8("] Son okumalar web kuyruğuna gönderildi.")));
}

TEST_F(MailSettingsTest, NothingIsSavedWhileLoadingAndTheFileButtonNamesTheFile)
{
    LogHub hub;
    SistemAyarController controller(hub, path());
    QString opened;
    controller.setFileOpener([&opened](const QString &file) { opened = file; });
    int saves = 0;
    QObject::connect(&controller, &SistemAyarController::saved, [&saves] { ++saves; });
    // Plays a window whose fields report changes while they are being filled. The save made from
    // inside the load answers true but emits no saved signal, so true from SaveSistemAyar does not
    // prove that the file was written.
    QObject::connect(&controller, &SistemAyarController::loaded,
                     [&controller] { EXPECT_TRUE(controller.SaveSistemAyar(MailSettings())); });
    controller.LoadSistemAyar();
    EXPECT_EQ(saves, 0);
    controller.dxBarBtnEpostaSunucuClick(controller.settings());
    EXPECT_EQ(opened, path());
    // Compared without a flush: this line is in the memo at once, and without the bracketed start
    // the other lines have.
    EXPECT_EQ(hub.memoLines(LogMemo::WebStatus),
              QStringList{QString::fromUtf8("Eposta/SMS sunucu ayar dosyası açıldı: ") + path()});
}

TEST_F(MailSettingsTest, AWindows1254FileKeepsItsEncodingWhenTheDefaultsAreAdded)
{
    // DE and FD are Ş and ı in Windows-1254, and the pair is not valid UTF-8, so the encoding can
    // be told from the bytes. The k ends the escape, as it is no hex digit.
    writeFile("[Smtp]\r\nFromAddress=\xDE\xFDk@example.org\r\n");
    const MailSettings s = loadMailSettings(path());
    EXPECT_EQ(s.fromAddress, QString::fromUtf8("Şık@example.org"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The old bytes stay as they were at the start of the file. Rewritten as UTF-8, the two
    // letters would be C5 9E C4 B1. The added default below follows the file's CRLF line ends.
    EXPECT_TRUE(bytes.startsWith("[Smtp]\r\nFromAddress=\xDE\xFDk@example.org\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("ServerPort=587\r\n"));
    EXPECT_EQ(value("Web", "WebEtkin"), QStringLiteral("1"));
}

TEST_F(MailSettingsTest, AFileThatIsNotTextIsLeftUntouchedWithOneLineNamingIt)
{
    QByteArray junk("[Web]\r\n");
    quint32 state = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A fixed seed and unsigned wrap-around give the same 3000 bytes in each run. The top byte
        // of the state is taken, and the section header in front makes the file begin like a real
        // one.
        state = state * 1103515245u + 12345u;
        junk.append(static_cast<char>(state >> 24));
    }
    writeFile(junk);
    LogHub hub;
    SistemAyarController controller(hub, path());
    controller.setFileOpener([](const QString &) {});
    controller.LoadSistemAyar();
    hub.OtoLogFlushTimerTimer();

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A load normally adds missing defaults; here that would destroy a file it could not read as
    // text.
    EXPECT_EQ(file.readAll(), junk);
    const QStringList lines = hub.memoLines(LogMemo::OtoStatus);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("HATA [Mail.ini]")) && lines.front().contains(path()))
        << lines.front().toStdString();
}

TEST_F(MailSettingsTest, AMailIniLinkOfAnotherUserIsNeitherMadePrivateNorWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root dropping to nobody";
    // The shared documents folder is open to everybody, and nobody made the
    // product folder there first, with Mail.ini a link to a file of root's.
    const QString shared = pathIn(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // The child acts as nobody, so others need to get through the documents folder, and need write
    // permission in the shared one. The sticky bit of 01777 is the usual mode of such a folder, as
    // with /tmp.
    ASSERT_EQ(::chmod(QFile::encodeName(docsFolder()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString rootsFile = pathIn(QStringLiteral("app.conf"));
    {
        QFile file(rootsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[App]\nKey=root's\n");
    }
    // Readable by everybody at first, so that tightening the mode through the link would show
    // below.
    ASSERT_EQ(::chmod(QFile::encodeName(rootsFile).constData(), 0644), 0);
    const QString mailIni = shared + QStringLiteral("/Vemra-Lok/Mail.ini");
    // Run in a child without root's rights, so that the folder and the link belong to nobody. An
    // exception in it reaches the parent as threw and message.
    const ChildOutcome planted = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        if (!QDir().mkpath(shared + QStringLiteral("/Vemra-Lok")) || !QFile::link(rootsFile, mailIni))
            throw std::runtime_error("planting failed");
    });
    ASSERT_TRUE(planted.exited && !planted.threw) << planted.message.toStdString();

    LogHub hub;
    SistemAyarController controller(hub, mailIni);
    controller.setFileOpener([](const QString &) {});
    controller.LoadSistemAyar();
    MailSettings changed;
    changed.serverName = QStringLiteral("smtp.example");
    EXPECT_FALSE(controller.SaveSistemAyar(changed));
    EXPECT_TRUE(controller.lastSaveFailure().contains(QStringLiteral("nobody")))
        << controller.lastSaveFailure().toStdString();
    hub.OtoLogFlushTimerTimer();

    QFile file(rootsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[App]\nKey=root's\n"));
    // Both bits have to be left, not just one of them, hence the comparison with the full mask.
    EXPECT_EQ(QFileInfo(rootsFile).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::ReadOther | QFile::ReadGroup)
        << "not made private through the link";
    // A save that put a new file over the name would leave root's file intact and still replace
    // the link, so the link is checked as well.
    EXPECT_TRUE(QFileInfo(mailIni).isSymLink());
    const QStringList lines = hub.memoLines(LogMemo::OtoStatus);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().contains(QStringLiteral("HATA [Mail.ini]")) && lines.front().contains(mailIni)
                && lines.front().contains(QStringLiteral("nobody")))
        << lines.join(u'\n').toStdString();
}

TEST_F(MailSettingsTest, AMailIniOfAnotherUserIsNeitherReadNorWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root giving his file to nobody";
    // An older version left the product folder open to everybody, and
    // nobody put his Mail.ini there: mail on, to his server.
    const QByteArray his = "[Smtp]\nServerName=127.0.0.1\nServerPort=2626\nEmailEtkin=1\n";
    writeFile(his);
    // The owner is changed before the mode, because chown can clear the setuid and setgid bits
    // that 06666 sets on top of read and write for everybody.
    ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 06666), 0);

    // The mail's readers find no Mail.ini of the station's.
    EXPECT_EQ(findMailIniIn(QString(), productPath(), MailIniSearch::ProductFolderOnly), QString());
    TMailServerConfig config;
    // The file says EmailEtkin=1, so a config that still has mail off shows that its values were
    // not taken over.
    EXPECT_FALSE(LoadMailServerConfig(config));
    EXPECT_FALSE(config.EmailEtkin);

    // The panel neither reads nor writes it, and says whose it is.
    LogHub hub;
    SistemAyarController controller(hub, path());
    controller.setFileOpener([](const QString &) {});
    controller.LoadSistemAyar();
    MailSettings changed;
    changed.serverName = QStringLiteral("smtp.example");
    changed.serverPassword = QStringLiteral("secret");
    EXPECT_FALSE(controller.SaveSistemAyar(changed));
    EXPECT_TRUE(controller.lastSaveFailure().contains(QStringLiteral("nobody")))
        << controller.lastSaveFailure().toStdString();
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), his);
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, uid_t(65534));
    // Owner and full mode are compared, because taking the file over or making it private would
    // leave its bytes the same.
    EXPECT_EQ(status.st_mode & 07777, mode_t(06666));
}

TEST_F(MailSettingsTest, EverySaveLeavesMailIniToItsOwnerAlone)
{
    writeFile("[Smtp]\nServerName=smtp.example\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    // Not loaded from the file first, so the change from 0644 to 0600 is the work of the save
    // alone.
    MailSettings changed;
    changed.serverPassword = QStringLiteral("secret");
    saveMailSettings(path(), changed);
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
    // and sticky.
    EXPECT_EQ(status.st_mode & 07777, mode_t(0600));
}

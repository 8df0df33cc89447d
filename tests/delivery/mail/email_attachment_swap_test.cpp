// The files of a message among other local users: another user ("nobody",
// in a child process) who may rename files in the attachments' folder swaps
// a freshly written file for a link or another file before the mail is
// built. What is mailed is what the station wrote, or the message is not sent.

#include "delivery/mail/email_attachments.h"
#include "delivery/mail/mail_message.h"
#include "platform/file_replacement.h"
#include "platform/written_files.h"

#include "email_step_fixture.h"
#include "support/child_process_writes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const QByteArray kSecret = "root-only-secret-line: the database key is not here\n";

// As nobody: the file at name is moved aside to name + ".kept" and
// something else is put at name.
void swapAsNobody(const QString &name, const std::function<void(const QByteArray &)> &putAtName)
{
    const QByteArray at = encoded(name);
    if (::rename(at.constData(), (at + ".kept").constData()) != 0)
        throw std::runtime_error("rename: " + std::string(std::strerror(errno)));
    putAtName(at);
}

// Folders where nobody may rename the station's files.
enum class SwapFolder { OpenToAll, NobodysOwn };

// What nobody puts at the name of the file the station has just written.
enum class Swap { LinkToRootsFile, OlderFileOfTheStation, FileOfHisOwn, Nothing };

struct SwapCase
{
    const char *name;
    SwapFolder folder;
    Swap swap;
};

class WrittenFileReadBack : public ::testing::TestWithParam<SwapCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        makeSecretBesideOpenFolder(m_dir, kSecret, QStringLiteral("drop"), m_secret, m_folder);
    }

    QTemporaryDir m_dir;
    QString m_secret;
    QString m_folder;
};

} // namespace

TEST_F(WrittenFileReadBack, GivesTheBytesWritten)
{
    const QString path = m_folder + QStringLiteral("/Toplu_P01.csv");
    WrittenFiles written;
    replaceFileContents(path, "Seri;Deger\n1001;12.5\n");
    const MailAttachment attachment = takeWrittenAttachment(written, path);
    EXPECT_EQ(attachment.path, path);
    EXPECT_EQ(attachment.content, QByteArray("Seri;Deger\n1001;12.5\n"));
}

TEST_F(WrittenFileReadBack, AWriterThatWroteNothingAtTheNameIsRefusedNamingIt)
{
    const QString path = m_folder + QStringLiteral("/Toplu_P01.csv");
    writeFile(path, "an earlier recipient's readings", 0644);
    WrittenFiles written;
    replaceFileContents(m_folder + QStringLiteral("/Toplu_P02.csv"), "Seri;Deger\n");
    try {
        ADD_FAILURE() << "taken " << takeWrittenAttachment(written, path).content.toStdString();
    } catch (const MailError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Ek dosyasi gonderilmedi: ") + path + u':'))
            << error.what();
    }
}

// Whatever another user puts at the name once the file stands there, the
// message carries the bytes written. (Before, the name was opened again and
// such a swap refused the attachment; now the name is never opened again.)
TEST_P(WrittenFileReadBack, AFileSwappedByAnotherUserAfterItsWriteIsHandedOnAsWritten)
{
    const SwapCase swapCase = GetParam();
    const QString folder = swapCase.folder == SwapFolder::OpenToAll ? m_folder : m_dir.filePath(QStringLiteral("his"));
    if (swapCase.folder == SwapFolder::NobodysOwn) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chown(encoded(folder).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(encoded(folder).constData(), 0755), 0);
    }
    // An export of an earlier run, an hour old.
    const QString older = folder + QStringLiteral("/Gece_Rapor_1.xlsx");
    writeFile(older, "an earlier recipient's readings", 0644);
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(older).constData(), anHourAgo, 0), 0);

    const QString path = folder + QStringLiteral("/Gece_Okumalar.csv");
    WrittenFiles written;
    replaceFileContents(path, "Seri;Deger\n1001;12.5\n");

    const QString secret = m_secret;
    const ChildOutcome outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        swapAsNobody(path, [&](const QByteArray &at) {
            int result = 0;
            switch (swapCase.swap) {
            case Swap::LinkToRootsFile:
                result = ::symlink(encoded(secret).constData(), at.constData());
                break;
            case Swap::OlderFileOfTheStation:
                result = ::rename(encoded(older).constData(), at.constData());
                break;
            case Swap::FileOfHisOwn: {
                const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                result = fd < 0 ? -1 : ::close(fd);
                break;
            }
            case Swap::Nothing:
                break;
            }
            if (result != 0)
                throw std::runtime_error("swap: " + std::string(std::strerror(errno)));
        });
    });
    ASSERT_TRUE(outcome.exited && !outcome.threw) << outcome.message.toStdString();

    const MailAttachment attachment = takeWrittenAttachment(written, path);
    EXPECT_EQ(attachment.path, path);
    EXPECT_EQ(attachment.content, QByteArray("Seri;Deger\n1001;12.5\n"));
    EXPECT_EQ(bytesOf(m_secret), kSecret);
}

INSTANTIATE_TEST_SUITE_P(
    OtherUsers, WrittenFileReadBack,
    ::testing::Values(SwapCase{"LinkInAFolderOpenToAll", SwapFolder::OpenToAll, Swap::LinkToRootsFile},
                      SwapCase{"LinkInHisOwnFolder", SwapFolder::NobodysOwn, Swap::LinkToRootsFile},
                      SwapCase{"OlderExportInAFolderOpenToAll", SwapFolder::OpenToAll, Swap::OlderFileOfTheStation},
                      SwapCase{"HisOwnFileInHisOwnFolder", SwapFolder::NobodysOwn, Swap::FileOfHisOwn},
                      SwapCase{"MovedAwayInAFolderOpenToAll", SwapFolder::OpenToAll, Swap::Nothing}),
    [](const auto &param) { return std::string(param.param.name); });

namespace {

// Nobody watches the attachments' folder and swaps the first file whose name
// ends in `suffix` for a link to `target` as soon as it appears: he says he
// is watching on `ready`, and gives up after ten seconds.
void swapFirstAppearingFile(const QString &folder, const QString &suffix, const QString &target, int ready)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, encoded(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        throw std::runtime_error("inotify: " + std::string(std::strerror(errno)));
    if (::write(ready, "r", 1) != 1)
        throw std::runtime_error("ready");
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd wait{watch, POLLIN, 0};
        if (::poll(&wait, 1, 10000) <= 0)
            throw std::runtime_error("no file appeared");
        const ssize_t size = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
            if (!name.endsWith(suffix))
                continue;
            swapAsNobody(folder + u'/' + name, [&](const QByteArray &where) {
                if (::symlink(encoded(target).constData(), where.constData()) != 0)
                    throw std::runtime_error("symlink: " + std::string(std::strerror(errno)));
            });
            return;
        }
    }
}

QByteArray withoutLineBreaks(QByteArray bytes)
{
    return bytes.replace("\r", "").replace("\n", "");
}

} // namespace

TEST_F(EmailStepTest, AnAttachmentSwappedForALinkBeforeTheMailIsNeverMailed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root dropping to nobody";
    SmtpTestServer server({});
    START_OR_SKIP(server);
    ASSERT_EQ(::chmod(encoded(docsFolder()).constData(), 0755), 0);
    const QString secret = pathIn(QStringLiteral("root_only.conf"));
    writeFile(secret, kSecret, 0600);
    const QString drop = pathIn(QStringLiteral("drop"));
    ASSERT_TRUE(QDir().mkpath(drop));
    ASSERT_EQ(::chmod(encoded(drop).constData(), 0777), 0);

    EmailStepRun r = run(server);
    r.action.BulkEtkin = true;
    r.action.BulkMailEtkin = true;
    r.action.BulkMailAlici = QStringLiteral("x@example.org");
    r.action.BulkIcerikEndeks = true;
    r.action.BulkCsvEtkin = true;
    r.action.BulkExcelEtkin = true;
    r.action.BulkJsonEtkin = true;
    r.action.BulkTxtEtkin = true;
    r.action.BulkXmlEtkin = true;
    r.action.EmailExcelEk = true;
    r.action.BulkDosyaKlasor = drop;

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ChildOutcome swapper;
    std::thread nobody([&] {
        swapper = runInChild(ChildWriteLimit::NoRootOverride, [&] {
            swapFirstAppearingFile(drop, QStringLiteral("_Endeks.csv"), secret, ready[1]);
        });
    });
    pollfd watching{ready[0], POLLIN, 0};
    const bool started = ::poll(&watching, 1, 10000) == 1;
    bool threw = false;
    if (started) {
        try {
            RunEmailStep(*m_db, r);
        } catch (const std::exception &) {
            threw = true;
        }
    }
    nobody.join();
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(started);
    ASSERT_TRUE(swapper.exited && !swapper.threw) << swapper.message.toStdString();

    const QStringList kept = QDir(drop).entryList({QStringLiteral("*_Endeks.csv.kept")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QByteArray written = bytesOf(drop + u'/' + kept.first());
    ASSERT_FALSE(written.isEmpty());
    for (const SmtpTestServer::Received &message : server.received())
        EXPECT_FALSE(message.content.contains(kSecret.left(12).toBase64())) << "the link's target was mailed";
    if (server.received().isEmpty()) {
        // The swap came before the station read the file back: not sent.
        EXPECT_TRUE(threw);
        const QString refused = QStringLiteral("Email.Connect hata: Ek dosyasi gonderilmedi: %1/").arg(drop);
        EXPECT_TRUE(std::any_of(m_log.cbegin(), m_log.cend(), [&](const QString &line) {
            return line.startsWith(refused) && line.contains(QStringLiteral("_Endeks.csv: "));
        })) << m_log.join(u'\n').toStdString();
        EXPECT_FALSE(std::any_of(m_log.cbegin(), m_log.cend(),
                                 [](const QString &line) { return line.startsWith(QStringLiteral("Email.Send")); }));
    } else {
        // The swap came after: the mail carries the bytes written.
        ASSERT_EQ(server.received().size(), 1);
        EXPECT_FALSE(threw);
        EXPECT_TRUE(withoutLineBreaks(server.received()[0].content).contains(written.toBase64()))
            << m_log.join(u'\n').toStdString();
    }
    EXPECT_EQ(bytesOf(secret), kSecret);
}

// What a file replacement hands on is the file it wrote: another user
// ("nobody", in a child process) who may rename in the folder and puts
// another file at the temporary file's name before the commit never makes
// that file the target, and the bytes handed on are those written.

#include "platform/file_replacement.h"
#include "platform/written_files.h"

#include "support/child_process_writes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kSecret = "root-only-secret-line\n";

// What nobody puts at the temporary file's name.
enum class Swap { LinkToARootOnlyFile, AnotherFileOfOurs, HisOwnFile };

struct SwapCase
{
    const char *name;
    Swap swap;
};

void PrintTo(const SwapCase &c, std::ostream *out)
{
    *out << c.name;
}

class TemporaryFileSwap : public ::testing::TestWithParam<SwapCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root dropping to nobody";
        // Fills in both paths for the test. The child has to rename and create entries in
        // m_folder, while m_secret names the file holding kSecret that must come through
        // unchanged.
        makeSecretBesideOpenFolder(m_dir, kSecret, QStringLiteral("open"), m_secret, m_folder);
    }

    QTemporaryDir m_dir;
    QString m_secret;
    QString m_folder;
};

} // namespace

TEST_P(TemporaryFileSwap, AFileSwappedInBeforeTheCommitNeverBecomesTheTargetAndIsLeftWhereHePutIt)
{
    const Swap swap = GetParam().swap;
    const QString path = m_folder + QStringLiteral("/Gece_ikinci_Endeks.csv");
    // Known older bytes at the target, so that a refused commit can be told from one that replaced
    // or emptied the file.
    writeFile(path, "an older export\n", 0644);
    const QString other = m_folder + QStringLiteral("/Gece_birinci_Endeks.csv");
    writeFile(other, "the first recipient's readings\n", 0644);

    // Alive before the commit so that it could collect the file. After the refusal it must have
    // nothing to give for this path.
    WrittenFiles written;
    FileReplacement file(path);
    file.write("the second recipient's readings\n");
    const QString temporary = file.temporaryPath();
    const QString secret = m_secret;
    const ChildOutcome outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        const QByteArray at = encoded(temporary);
        // The written file is moved aside and not deleted, so it still exists and still has a
        // name. Only the temporary name now leads to something else.
        if (::rename(at.constData(), (at + ".kept").constData()) != 0)
            throw std::runtime_error("rename: " + std::string(std::strerror(errno)));
        int result = 0;
        switch (swap) {
        case Swap::LinkToARootOnlyFile:
            result = ::symlink(encoded(secret).constData(), at.constData());
            break;
        // This one is a regular file of the station's own user, so neither its type nor its owner
        // gives it away. Only comparing it with the file actually written can tell them apart.
        case Swap::AnotherFileOfOurs:
            result = ::rename(encoded(other).constData(), at.constData());
            break;
        case Swap::HisOwnFile: {
            // The rename above freed the name, and O_EXCL makes the swap fail if anything still
            // stands there. The new file is left empty.
            const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            result = fd < 0 ? -1 : ::close(fd);
            break;
        }
        }
        if (result != 0)
            throw std::runtime_error("swap: " + std::string(std::strerror(errno)));
    });
    ASSERT_TRUE(outcome.exited && !outcome.threw) << outcome.message.toStdString();

    try {
        file.commit();
        ADD_FAILURE() << "committed what another user put at the temporary file's name";
    } catch (const FileReplaceError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot replace %1: another file was put at the name of its "
                                                  "temporary file %2")
                                       .arg(path, temporary));
    }
    EXPECT_EQ(bytesOf(path), QByteArray("an older export\n"));
    EXPECT_FALSE(written.take(path).has_value());
    struct stat left = {};
    // The replacement is still in scope here, so this checks what the refused commit did with the
    // name and not what the destructor does. lstat also counts a link as present without looking
    // at its target.
    EXPECT_EQ(::lstat(encoded(temporary).constData(), &left), 0) << "what he put there is his to remove";
    EXPECT_EQ(bytesOf(m_secret), kSecret);
}

INSTANTIATE_TEST_SUITE_P(OtherUsers, TemporaryFileSwap,
                         ::testing::Values(SwapCase{"LinkToARootOnlyFile", Swap::LinkToARootOnlyFile},
                                           SwapCase{"AnotherFileOfOurs", Swap::AnotherFileOfOurs},
                                           SwapCase{"HisOwnFile", Swap::HisOwnFile}),
                         [](const auto &row) { return std::string(row.param.name); });

// Follows two nested collections through writes of a.csv and b.csv. While the inner one lives it
// alone receives the writes, and the outer one collects again once the inner is gone.
TEST(WrittenFilesTest, ACollectionHandsOnTheBytesCommittedOnItsThreadWhileItLives)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.csv"));
    const QString second = dir.filePath(QStringLiteral("b.csv"));
    replaceFileContents(first, "before\n");
    WrittenFiles outer;
    replaceFileContents(first, "outer\n");
    {
        WrittenFiles inner;
        replaceFileContents(second, "inner\n");
        // The write of a.csv came before the inner collection existed and belongs to the outer
        // one.
        EXPECT_FALSE(inner.take(first).has_value());
        const std::optional<WrittenFile> taken = inner.take(second);
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(taken->path, second);
        EXPECT_EQ(taken->content, QByteArray("inner\n"));
        EXPECT_FALSE(inner.take(second).has_value()) << "a file is taken once";
    }
    replaceFileContents(first, "outer again\n");
    // The inner collection received b.csv, so the outer one never saw it, even though it was alive
    // during that write.
    EXPECT_FALSE(outer.take(second).has_value());
    // The detour through "/./" names the same file as the path written, so the match cannot rest
    // on comparing the two strings as they stand.
    const std::optional<WrittenFile> last = outer.take(dir.path() + QStringLiteral("/./a.csv"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->content, QByteArray("outer again\n"));
    // Two writes of a.csv were collected, "outer" and "outer again". One take gives the last and
    // uses up both, so a reader cannot get outdated bytes by asking again.
    EXPECT_FALSE(outer.take(first).has_value()) << "the earlier write at the same name goes with the last";
}

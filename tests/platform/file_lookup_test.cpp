/*
 * Tests findFileIgnoringCase on a real folder whose contents change between lookups. Every test
 * starts with 200 unrelated files in the folder. Two tests also set the folder's modification time
 * back before the first lookup, so that a later creation or rename gives it a clearly different
 * time. The last test asks for names that are not plain entries of the folder.
 */
#include "platform/file_lookup.h"

#include "support/station_fixture.h"

#include <QDir>
#include <QFile>

#include <sys/time.h>

namespace {

class FileLookupTest : public StationFixture
{
protected:
    QString folder() const { return pathIn(QStringLiteral("names")); }

    void SetUp() override
    {
        StationFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder()));
        for (int i = 0; i < 200; ++i)
            write(QStringLiteral("other_%1.txt").arg(i));
    }

    void write(const QString &name) const
    {
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Puts the folder's modification time an hour back, as on a station
    // whose product folder has not changed for a while.
    void ageFolder() const
    {
        const timeval hourAgo{time(nullptr) - 3600, 0};
        const timeval times[2] = {hourAgo, hourAgo};
        ASSERT_EQ(::utimes(QFile::encodeName(folder()).constData(), times), 0);
    }
};

TEST_F(FileLookupTest, AFileAddedAfterAMissIsFoundWhateverItsCase)
{
    ageFolder();
    EXPECT_TRUE(findFileIgnoringCase(folder(), QStringLiteral("EMHen.ini")).isEmpty());
    // Asking twice before the file exists means the lookup after the write has to notice the
    // change even after a repeated miss.
    EXPECT_TRUE(findFileIgnoringCase(folder(), QStringLiteral("EMHen.ini")).isEmpty()) << "the miss is kept";
    write(QStringLiteral("emhEN.INI"));
    EXPECT_EQ(findFileIgnoringCase(folder(), QStringLiteral("EMHen.ini")), folder() + QStringLiteral("/emhEN.INI"));
}

TEST_F(FileLookupTest, AFileRemovedOrRenamedIsNoLongerFound)
{
    write(QStringLiteral("Servis.XLS"));
    ageFolder();
    EXPECT_EQ(findFileIgnoringCase(folder(), QStringLiteral("servis.xls")), folder() + QStringLiteral("/Servis.XLS"));
    // A rename leaves the number of entries as it was, so a count alone could not show the change.
    ASSERT_TRUE(QFile::rename(folder() + QStringLiteral("/Servis.XLS"), folder() + QStringLiteral("/Eski.XLS")));
    EXPECT_TRUE(findFileIgnoringCase(folder(), QStringLiteral("servis.xls")).isEmpty());
    EXPECT_EQ(findFileIgnoringCase(folder(), QStringLiteral("ESKI.xls")), folder() + QStringLiteral("/Eski.XLS"));
}

TEST_F(FileLookupTest, NamesThatLeaveTheFolderFindNothing)
{
    write(QStringLiteral("a.ini"));
    // The first name does lead to the existing a.ini by way of the parent folder, so an empty
    // result means the name itself is refused.
    for (const QString &name : {QStringLiteral("../names/a.ini"), QStringLiteral(".."), QString(),
                                QStringLiteral("a\\a.ini")})
        EXPECT_TRUE(findFileIgnoringCase(folder(), name).isEmpty()) << name.toStdString();
}

} // namespace

/*
 * Checks that GetFileVersionText gives the version set at build time for the running executable,
 * also through a link, and an empty text for other paths.
 */
#include "util/file_version.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Built from the same macros as the build, so a new version number needs no change here.
const QString kBuildVersion =
    u"%1.%2.%3"_s.arg(VEMRA_VERSION_MAJOR).arg(VEMRA_VERSION_MINOR).arg(VEMRA_VERSION_PATCH);

TEST(GetFileVersionText, GivesTheBuildVersionForTheOwnExecutable)
{
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), kBuildVersion);
}

TEST(GetFileVersionText, FollowsALinkToTheOwnExecutable)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(u"station"_s);
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), link));
    EXPECT_EQ(GetFileVersionText(link), kBuildVersion);
}

TEST(GetFileVersionText, GivesNothingForOtherFiles)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(u"other"_s);
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening for writing has created an empty file: a path that exists but is not the executable,
    // unlike the missing one below.
    file.close();
    EXPECT_EQ(GetFileVersionText(other), QString());
    EXPECT_EQ(GetFileVersionText(dir.filePath(u"missing"_s)), QString());
    EXPECT_EQ(GetFileVersionText(QString()), QString());
}

} // namespace

#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

// A picture of a window for a person to look at. It is written into the
// folder that VEMRALOK_TEST_GRABS names, and only when that is set, so that
// no test run leaves files behind or collides with a parallel run:
//     VEMRALOK_TEST_GRABS=/tmp/grabs ctest --test-dir build -R Languages
inline void keepGrab(QWidget &widget, const QString &fileName)
{
    const QString folder = qEnvironmentVariable("VEMRALOK_TEST_GRABS");
    if (folder.isEmpty())
        return;
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    const QString path = QDir(folder).filePath(fileName);
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

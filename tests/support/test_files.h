#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <gtest/gtest.h>

// Small file helpers of the tests that set files up for another user.

inline QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The bytes of a file, or none when it cannot be opened.
inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file with these bytes and this mode, written as the test's own user.
inline void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(encoded(path).constData(), mode), 0);
}

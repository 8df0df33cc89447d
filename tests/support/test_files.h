#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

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

// In `dir`, which other users may pass through: "root_only.conf" holding
// `secret` that only the test's user may read (`secretPath`), and the folder
// `folderName` where every user may write and rename (`folderPath`).
inline void makeSecretBesideOpenFolder(const QTemporaryDir &dir, const QByteArray &secret, const QString &folderName,
                                       QString &secretPath, QString &folderPath)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0755), 0);
    secretPath = dir.filePath(QStringLiteral("root_only.conf"));
    writeFile(secretPath, secret, 0600);
    folderPath = dir.filePath(folderName);
    ASSERT_TRUE(QDir().mkpath(folderPath));
    ASSERT_EQ(::chmod(encoded(folderPath).constData(), 0777), 0);
}

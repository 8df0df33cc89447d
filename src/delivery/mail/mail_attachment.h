#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

// A file of a message, as the station wrote it: its path (the name the
// recipients see) and the bytes it held when read back right after the write.
struct MailAttachment
{
    QString path;
    QByteArray content;
};

// A moment on the file system's clock: a file written after it has a
// modification time at or after it.
struct FileWriteStart
{
    timespec at{};
};

// Stamped before a writer is called.
FileWriteStart fileWriteStartNow();

// Reads back the file a writer has just written at path, begun at `start`.
// The name is opened without following a link, and the file must be a plain
// file of this process's user, with no other name, changed since `start`:
// anything else (nothing at the name, a link, an older file, another user's)
// is not the file the station wrote, which another user may have swapped in a
// folder where he may rename, and throws MailError
// "Ek dosyasi gonderilmedi: <path>: <why>".
MailAttachment readBackWrittenFile(const QString &path, const FileWriteStart &start);

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A file as the station wrote it: the path its writer was given and the
// bytes read through the writer's own descriptor once the file stood at that
// path.
struct WrittenFile
{
    QString path;
    QByteArray content;
};

// Hands on what the writers called on this thread write while it lives. Each
// file that a FileReplacement commits on this thread meanwhile is kept with
// its bytes, read through the replacement's descriptor after the rename was
// checked (see FileReplacement::commit). The caller takes a file by the path
// it gave the writer and never opens that path again: in a folder where
// another user may rename, what stands at a name a moment later need not be
// what was written there.
//
//   WrittenFiles written;
//   ExportContentToFile(db, request); // any writer, through FileReplacement
//   const std::optional<WrittenFile> file = written.take(request.path);
//
// A collection opened while another is open on the same thread takes the
// files until it ends; then the outer one collects again. Not shared between
// threads.
class WrittenFiles
{
public:
    WrittenFiles();
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles &) = delete;
    WrittenFiles &operator=(const WrittenFiles &) = delete;

    // The file last written at path (the path the writer was given, or the
    // one its links led to) and not taken yet; none when no file was written
    // there while collecting.
    std::optional<WrittenFile> take(const QString &path);

    // The collection open on this thread, if any (FileReplacement::commit
    // reads the bytes only then).
    static WrittenFiles *current();
    // A file committed at `path`, which links led to `resolvedPath`.
    void add(const QString &path, const QString &resolvedPath, QByteArray content);

private:
    struct Entry
    {
        QString path;
        QString resolvedPath;
        QByteArray content;
    };
    QList<Entry> m_files;
    WrittenFiles *m_outer = nullptr;
};

#pragma once

#include "platform/link_free_folder.h"
#include "platform/station_temporary_files.h"

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

// Who may read a replaced file.
enum class FileAccess {
    // An existing regular file of the station's user keeps its permission
    // bits (never a set-ID or sticky bit); a new file, or one that another
    // user put there, gets the usual ones (0666 less the umask).
    KeepExisting,
    // Only the owner may read and write it (0600), whatever it had before.
    OwnerOnly,
};

// A file could not be written. The message names the file and gives the
// system's reason ("No space left on device"), ready for a log line.
class FileReplaceError : public std::runtime_error
{
public:
    FileReplaceError(const QString &message, const QString &reason)
        : std::runtime_error(message.toStdString()), m_message(message), m_reason(reason)
    {
    }
    const QString &message() const { return m_message; }
    // The system's reason alone ("No space left on device").
    const QString &reason() const { return m_reason; }

private:
    QString m_message;
    QString m_reason;
};

// The one way the station replaces a file. The new bytes go to a temporary
// file beside the target (a station temporary file, see
// station_temporary_files.h), readable by its owner alone until all its
// bytes are written; every write, the sync and the close are checked, and
// only then does it get its permissions (see FileAccess) and is it renamed
// over the target. The rename goes by names, so the file written is checked
// by its device and inode at the temporary file's name before the rename and
// at the target after it: another user who may rename in the folder and puts
// another file at either name makes commit() fail, and never makes another
// file the target in the station's name. While a WrittenFiles collection is
// open on the thread, commit() hands it the bytes written, read through the
// descriptor (see written_files.h). A link at the target or on the way is followed only when
// it belongs to the station's user or root (see link_following.h): the
// replacement otherwise refuses, naming the link and its owner, and nothing
// is created or changed behind it. On any failure before the rename, and
// when the object is destroyed before commit(), the temporary file is
// removed (only when it is still the file written) and an older file at the
// target stays byte for byte.
//
//   FileReplacement file(path);
//   file.write(bytes); ...
//   file.commit();
//
// Every call throws FileReplaceError naming the target. Not thread-safe; one
// thread writes one replacement.
class FileReplacement
{
public:
    // `purpose` goes into the temporary file's name: "part" for the file
    // that becomes the target; a writer that needs a scratch file beside
    // the target (a sheet to be packed) takes one it never commits.
    explicit FileReplacement(const QString &targetPath, FileAccess access = FileAccess::KeepExisting,
                             const QString &purpose = QStringLiteral("part"));
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Writes all the bytes at the current position.
    void write(QByteArrayView bytes);
    // Moves the position of the next write (a ZIP writer goes back to fill in
    // a header).
    void seek(qint64 offset);
    qint64 position() const { return m_position; }
    // Reads back up to `size` bytes written at `offset` (a scratch file its
    // writer reads again); fewer at the end, 0 past it.
    qint64 readBack(qint64 offset, char *buffer, qint64 size);

    // Syncs and closes the temporary file and renames it over the target.
    void commit();

    // The temporary file, open for reading and writing until commit(): a
    // writer that packs a scratch file of its own reads it back through this
    // descriptor (never by its name, where another file may stand by then).
    int descriptor() const { return m_fd; }

    const QString &targetPath() const { return m_target; }
    const QString &temporaryPath() const { return m_temporary; }

private:
    [[noreturn]] void fail(const QString &what, int error);
    [[noreturn]] void failSwapped(const QString &message);
    void discard();
    QByteArray temporaryName() const;

    QString m_requested; // the path as the writer gave it
    QString m_target;    // where its links lead
    FileAccess m_access;
    Descriptor m_folder; // the target's folder
    QString m_temporary;
    TemporaryFileInUse m_inUse;
    int m_fd = -1;
    qint64 m_position = 0;
};

// Replaces the file at path with the bytes, as above.
void replaceFileContents(const QString &path, QByteArrayView bytes, FileAccess access = FileAccess::KeepExisting);

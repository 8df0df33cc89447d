#pragma once

#include <QString>

#include <zip.h>

class FileReplacement;

// A libzip source that writes a new archive into a FileReplacement, so that a
// package replaces its file the way every other file of the station does:
// open the archive with zip_open_from_source(source, ZIP_CREATE |
// ZIP_TRUNCATE, ...), add the parts, zip_close, then commit the replacement.
// The archive owns the source once opened.
class ZipReplacementSink
{
public:
    explicit ZipReplacementSink(FileReplacement &file);

    // A new source over the file; null (with `error` set) when libzip refuses.
    zip_source_t *makeSource(zip_error_t *error);

    // The failure of the last write, seek or sync with the system's reason
    // ("Cannot write …: No space left on device"); empty when none failed.
    const QString &failure() const { return m_failure; }

private:
    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command);

    FileReplacement &m_file;
    zip_error_t m_error{};
    qint64 m_end = 0; // the end of what was written
    QString m_failure;
};

/*
 * Lets libzip write a new archive straight into a FileReplacement by answering the commands libzip
 * sends to a source callback. makeSource registers callback with this object as its state, and
 * callback hands each command to handle, which writes, seeks or reports. m_error carries a failure
 * back to libzip in its own terms, while m_failure keeps the system's message for the caller. The
 * sink and its file must outlive the source, because libzip holds only a plain pointer to the
 * sink.
 */
#include "sheet/zip_replacement_source.h"

#include "platform/file_replacement.h"

#include <algorithm>
#include <cerrno>

ZipReplacementSink::ZipReplacementSink(FileReplacement &file)
    : m_file(file)
{
    zip_error_init(&m_error);
}

zip_source_t *ZipReplacementSink::makeSource(zip_error_t *error)
{
    return zip_source_function_create(&ZipReplacementSink::callback, this, error);
}

zip_int64_t ZipReplacementSink::callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ZipReplacementSink *>(self)->handle(data, length, command);
}

zip_int64_t ZipReplacementSink::handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    // Nothing may throw through libzip: a failed write is kept and reported
    // as a write error.
    auto guarded = [this](auto work) -> zip_int64_t {
        try {
            return work();
        } catch (const FileReplaceError &error) {
            m_failure = error.message();
            zip_error_set(&m_error, ZIP_ER_WRITE, EIO);
            return -1;
        }
    };
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
        // An empty file: the archive is always made new.
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE;
        stat->size = 0;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        // The replacement is committed or discarded by its owner.
        return 0;
    case ZIP_SOURCE_WRITE:
        return guarded([&] {
            m_file.write(QByteArrayView(static_cast<const char *>(data), static_cast<qsizetype>(length)));
            // libzip seeks back to complete headers already written, so the position can lie
            // before the end. After 100 bytes, a seek to 30 and a write of 4 leave the position at
            // 34 and m_end at 100, which SEEK_END needs.
            m_end = std::max(m_end, m_file.position());
            return static_cast<zip_int64_t>(length);
        });
    case ZIP_SOURCE_TELL_WRITE:
        return m_file.position();
    case ZIP_SOURCE_SEEK_WRITE:
        return guarded([&] {
            auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
            // The macro gives null and sets m_error when the data is too short for the arguments.
            if (!args)
                return zip_int64_t(-1);
            // An unknown whence gives -1 and so is refused together with offsets before the start.
            const zip_int64_t offset = args->whence == SEEK_SET   ? args->offset
                                       : args->whence == SEEK_CUR ? m_file.position() + args->offset
                                       : args->whence == SEEK_END ? m_end + args->offset
                                                                  : -1;
            if (offset < 0) {
                zip_error_set(&m_error, ZIP_ER_SEEK, EINVAL);
                return zip_int64_t(-1);
            }
            m_file.seek(offset);
            return zip_int64_t(0);
        });
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    default:
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

/*
 * Rewrites a database file in place with its second page filled with one byte value, keeping its
 * length and all other bytes.
 */
#include "support/damaged_sqlite.h"

#include <QFile>

QByteArray overwriteSecondPage(const QString &sqliteFile)
{
    QFile file(sqliteFile);
    if (!file.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.size() < 18)
        return {};
    // The page size, big-endian at offset 16 of the header (1 stands for 65536).
    int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // Both pages must be there in full: with a page size of 4096 the file needs 8192 bytes, and
    // bytes 4096 to 8191 are replaced.
    if (bytes.size() < 2 * pageSize)
        return {};
    bytes.replace(pageSize, pageSize, QByteArray(pageSize, '\x5a'));
    if (!file.seek(0) || file.write(bytes) != bytes.size() || !file.flush())
        return {};
    return bytes;
}

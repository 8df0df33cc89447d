#pragma once

#include <QByteArray>
#include <QString>

// Text files as the original station read them: UTF-8 or UTF-16 when a
// byte-order mark says so, else Windows-1254. Bytes that do not decode (a
// broken UTF-8 sequence, an unpaired UTF-16 surrogate, an odd UTF-16 byte
// count) are read as replacement characters; `clean`, when given, tells
// whether there were none.
QString decodeTextFile(const QByteArray &bytes, bool *clean = nullptr);

// Reads and decodes a whole file. Throws std::runtime_error naming the file
// when it cannot be read.
QString readTextFile(const QString &path, bool *clean = nullptr);

// Writes UTF-8 with a byte-order mark (so that decodeTextFile reads it back
// unchanged), replacing the file only once the whole text is on disk. Throws
// std::runtime_error naming the file on failure.
void writeTextFile(const QString &path, const QString &text);

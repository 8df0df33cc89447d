#pragma once

#include "platform/file_replacement.h"

#include <QByteArray>
#include <QString>

// How a text file is encoded: UTF-8 or UTF-16 when a byte-order mark says
// so, else Windows-1254, the code page the Windows station wrote.
enum class TextEncoding {
    Utf8Bom,
    Utf16LeBom,
    Utf16BeBom,
    Windows1254,
};

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Utf8Bom;
    // False when some bytes are not text in that encoding: a broken UTF-8
    // sequence, an unpaired UTF-16 surrogate, an odd UTF-16 byte count, or,
    // without a byte-order mark, a NUL or another control character than a
    // tab or a line break (a binary file, not a text one). Such bytes are read
    // as replacement characters or as the control they are.
    bool clean = true;
};

DecodedText decodeTextFile(const QByteArray &bytes);

// Reads and decodes a whole file. Throws std::runtime_error naming the file
// when it cannot be read.
DecodedText readDecodedTextFile(const QString &path);
QString readTextFile(const QString &path);

// Writes the text in the encoding given, with its byte-order mark, replacing
// the file only once the whole text is on disk. A text that Windows-1254
// cannot hold whole is written as UTF-8 with a byte-order mark instead, so no
// character is lost. The file is replaced through FileReplacement; throws
// FileReplaceError (a std::runtime_error) naming the file on failure.
void writeTextFile(const QString &path, const QString &text, TextEncoding encoding = TextEncoding::Utf8Bom,
                   FileAccess access = FileAccess::KeepExisting);

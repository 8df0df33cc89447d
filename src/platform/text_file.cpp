/*
 * Turns the bytes of a text file into a QString plus the encoding found, and back again. A
 * byte-order mark chooses the decoder, and without one the bytes are read as Windows-1254. The
 * encoding that comes with the text can be passed to writeTextFile, so a rewritten file keeps its
 * form where that form can hold the text.
 */
#include "platform/text_file.h"

#include "platform/file_replacement.h"
#include "platform/windows1254.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <stdexcept>

namespace {

DecodedText decodeWith(QStringDecoder::Encoding encoding, TextEncoding kind, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding);
    DecodedText decoded{decoder(bytes), kind, true};
    // An unpaired surrogate passes the UTF-16 decoder as it is; written back
    // as UTF-8 it would become a replacement character.
    decoded.clean = !decoder.hasError() && QStringView(decoded.text).isValidUtf16();
    // A UTF-16 unit takes two bytes: 5 bytes after the mark are two units and a stray byte.
    if (encoding != QStringDecoder::Utf8 && bytes.size() % 2 != 0)
        decoded.clean = false;
    return decoded;
}

bool isBinaryControl(char byte)
{
    // Where char is signed, 0xFE would be -2 and count as below 0x20; the cast keeps letters of
    // the code page from looking like control characters.
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
}

QByteArray encoded(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Windows1254: {
        QByteArray bytes = encodeWindows1254(text);
        // Decoding the bytes again shows whether a character was lost.
        if (decodeWindows1254(bytes) == text)
            return bytes;
        break; // a character the code page lacks
    }
    case TextEncoding::Utf16LeBom:
        return QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE)(text);
    case TextEncoding::Utf16BeBom:
        return QByteArray("\xFE\xFF", 2) + QStringEncoder(QStringEncoder::Utf16BE)(text);
    case TextEncoding::Utf8Bom:
        break;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace

DecodedText decodeTextFile(const QByteArray &bytes)
{
    // The defaults of DecodedText apply, so an empty file counts as UTF-8 with a mark and not as
    // Windows-1254.
    if (bytes.isEmpty())
        return {}; // nothing written yet: a new file
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringDecoder::Utf8, TextEncoding::Utf8Bom, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringDecoder::Utf16LE, TextEncoding::Utf16LeBom, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringDecoder::Utf16BE, TextEncoding::Utf16BeBom, QByteArrayView(bytes).sliced(2));
    return {decodeWindows1254(bytes), TextEncoding::Windows1254, std::none_of(bytes.begin(), bytes.end(), isBinaryControl)};
}

DecodedText readDecodedTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure, so the error is asked for separately;
    // otherwise a part would pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return decodeTextFile(bytes);
}

QString readTextFile(const QString &path)
{
    return readDecodedTextFile(path).text;
}

void writeTextFile(const QString &path, const QString &text, TextEncoding encoding, FileAccess access)
{
    replaceFileContents(path, encoded(text, encoding), access);
}

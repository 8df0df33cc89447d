#include "platform/text_file.h"

#include "platform/windows1254.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <stdexcept>

namespace {

QString decodeWith(QStringDecoder::Encoding encoding, QByteArrayView bytes, bool &clean)
{
    QStringDecoder decoder(encoding);
    QString text = decoder(bytes);
    // An unpaired surrogate passes the UTF-16 decoder as it is; written back
    // as UTF-8 it would become a replacement character.
    clean = !decoder.hasError() && QStringView(text).isValidUtf16();
    if (encoding != QStringDecoder::Utf8 && bytes.size() % 2 != 0)
        clean = false;
    return text;
}

} // namespace

QString decodeTextFile(const QByteArray &bytes, bool *clean)
{
    bool decodedCleanly = true;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = decodeWith(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3), decodedCleanly);
    else if (bytes.startsWith("\xFF\xFE"))
        text = decodeWith(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2), decodedCleanly);
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodeWith(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2), decodedCleanly);
    else
        text = decodeWindows1254(bytes); // every byte has a character
    if (clean)
        *clean = decodedCleanly;
    return text;
}

QString readTextFile(const QString &path, bool *clean)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return decodeTextFile(bytes, clean);
}

void writeTextFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!file.commit())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

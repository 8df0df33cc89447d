/*
 * Decides which key the main database is opened with and puts it into the connection parameters. A
 * stored key wins; without one, a new key is made, stored and applied, but only when the file does
 * not exist yet.
 */
#include "db/database_key.h"

#include "platform/registry.h"
#include "platform/settings_store.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <stdexcept>

bool isRawKeyText(const QString &text)
{
    static const QRegularExpression rawKey(QStringLiteral("^[xX]'[0-9A-Fa-f]{64}'$"));
    return rawKey.match(text).hasMatch();
}

void applyKeyText(ConnectionParams &params, const QString &keyText)
{
    if (isRawKeyText(keyText)) {
        // Of the 67 characters, positions 2 to 65 are kept: the leading x' and the closing quote
        // fall away.
        params.key = keyText.mid(2, 64);
        params.rawKey = true;
    } else {
        params.key = keyText;
        params.rawKey = false;
    }
}

QString generateRawKeyText()
{
    // Eight 32-bit words are 32 bytes, which toHex writes as the 64 digits that isRawKeyText asks
    // for.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), static_cast<qsizetype>(sizeof(words)));
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex()) + QStringLiteral("'");
}

void resolveMainDatabaseKey(ConnectionParams &params)
{
    const QString stored = ReadRegString(kRegistryKey, kDbPasswordValue);
    if (!stored.isEmpty()) {
        applyKeyText(params, stored);
        return;
    }
    // A fresh key would not fit an encrypted file that is already there, so this stops before one
    // is generated or stored.
    if (QFileInfo::exists(params.path)) {
        const QString readProblem = settingsReadProblem();
        throw DbError("The database " + params.path.toStdString()
                          + (readProblem.isEmpty()
                                 ? std::string(" exists, but the settings hold no key for it (value DbPassword)")
                                 : " exists, but its key cannot be read from the settings: "
                                       + readProblem.toStdString())
                          + "; the file is left as it is",
                      0);
    }
    const QString generated = generateRawKeyText();
    try {
        // Stored before it reaches the parameters: when the write fails, they stay unchanged and
        // no file is created under a lost key.
        WriteRegString(kRegistryKey, kDbPasswordValue, generated);
    } catch (const std::runtime_error &error) {
        throw DbError("The key of the new database " + params.path.toStdString()
                          + " cannot be stored in the settings: " + error.what(),
                      0);
    }
    applyKeyText(params, generated);
}

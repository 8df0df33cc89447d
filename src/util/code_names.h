#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

// Names of OBIS codes from the operator's code-name files: one file per meter
// brand and interface language in the product folder, named brand + "tr",
// "en" or "de" + ".ini", of lines code "=" name. Files without a byte-order
// mark are read as Windows-1254. A process-wide cache, guarded by one lock,
// keeps each file's names and reloads the file when its modification time or
// size changes. Safe to call from any thread.

// The name of code in the file at path (code compared without regard to
// case, the first line wins; neither part trimmed), or the empty text. found
// tells whether the file exists. Throws std::runtime_error naming the file
// when it exists but cannot be read; the cache then keeps what it had.
QString LookupKodAd(const QString &path, const QString &code, bool &found);

// The path of the code-name file of brand in language lang (0 Turkish,
// 1 English, 2 German, any other: no suffix), the file name matched without
// regard to letter case; the empty text when there is no such file or when
// brand is not a plain file name (a separator, "..", or a control character).
QString codeNameFilePath(const QString &brand, int lang);

// The name of code for brand in language lang: empty when the brand has no
// such file; a text naming the file (and so containing ".ini") when the file
// has no name for the code. Throws as LookupKodAd.
QString GetKodAd(const QString &brand, const QString &code, int lang);

// The code name that readings store: empty when the brand has none, when the
// answer is a "not defined" text (it names the .ini file) or when the file
// cannot be read. Never throws.
QString storedKodAd(const QString &brand, const QString &code, int lang);

// The stored code names of one brand and language for many codes: the file
// is found and read once, when this is made, and every name is then what
// storedKodAd gives for it. For the lines of one readout.
class StoredKodAdNames
{
public:
    StoredKodAdNames(const QString &brand, int lang);
    QString name(QStringView code) const;

private:
    QHash<QString, QString> m_names;
};

#pragma once

#include "platform/text_file.h"

#include <QString>
#include <QStringList>

// An INI file read and written the way the Windows profile functions did:
// sections and keys compare without regard to case, values are trimmed and
// lose one pair of enclosing quotes, nothing is escaped, the first of two
// equal keys wins, and every write goes to disk at once. Comments, blank
// lines, the order of entries and the file's encoding survive a write; a new
// file is UTF-8 with a byte-order mark.
class IniFile
{
public:
    // Loads the file when it exists; a missing file reads as empty.
    // Throws std::runtime_error when an existing file cannot be read. Saves
    // replace the file through FileReplacement with the access given.
    explicit IniFile(QString path, FileAccess access = FileAccess::KeepExisting);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // An integer, or "0x" or "$" followed by hexadecimal digits; anything else
    // gives the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // True for a non-zero integer; a missing or non-integer value gives the default.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    bool sectionExists(const QString &section) const;
    QStringList sectionNames() const;

    // These save the file before they return and throw std::runtime_error
    // naming the file when it cannot be written. A file that did not decode
    // cleanly (see decodeTextFile) is never written: saving it would change
    // its other texts (a section name, a value) into replacement characters.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value); // "1" or "0"
    void eraseSection(const QString &section);

private:
    struct Entry
    {
        qsizetype line = -1;
        QString value;
    };

    // Line range [first, end) of the body of the first section of that name,
    // or first == -1.
    std::pair<qsizetype, qsizetype> sectionBody(const QString &section) const;
    Entry findEntry(const QString &section, const QString &key) const;
    void ensureWritable() const;
    void save() const;

    QString m_path;
    QStringList m_lines;
    FileAccess m_access = FileAccess::KeepExisting;
    TextEncoding m_encoding = TextEncoding::Utf8Bom;
    bool m_decodedCleanly = true;
};

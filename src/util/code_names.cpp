/*
 * Finds the name of a code in a per-brand, per-language file and keeps the parsed files in a
 * process-wide cache. GetKodAd gets the path from codeNameFilePath and asks LookupKodAd, which
 * takes the file's whole table from codeNamesOf. storedKodAd and StoredKodAdNames stand on top and
 * turn exceptions and the "not defined" text into an empty name. StoredKodAdNames takes its table
 * once, so a later change of the file does not reach it.
 */
#include "util/code_names.h"

#include "platform/file_lookup.h"
#include "platform/shared_folders.h"
#include "platform/text_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <exception>
#include <utility>

namespace {

struct TKodAdCacheEntry
{
    qint64 FileAge = 0; // last-write time, milliseconds since the epoch
    qint64 FileSize = 0;
    QHash<QString, QString> Values; // case-folded code to name, first line wins
};

QMutex KodAdCacheLock;
QHash<QString, TKodAdCacheEntry> KodAdCache; // guarded by KodAdCacheLock

QHash<QString, QString> parseCodeNames(const QString &text)
{
    QString normalised = text;
    // The pair is replaced first so that it becomes one line end; the next replacement then meets
    // only lone carriage returns.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QHash<QString, QString> names;
    const QStringList lines = normalised.split(u'\n');
    for (const QString &line : lines) {
        // Only the first "=" splits the line: "1.8.0=A=B" gives the code "1.8.0" and the name
        // "A=B". Lines without one, blank lines among them, are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString code = line.left(equals).toCaseFolded();
        if (!names.contains(code))
            names.insert(code, line.mid(equals + 1));
    }
    return names;
}

QString languageSuffix(int lang)
{
    switch (lang) {
    case 0:
        return QStringLiteral("tr");
    case 1:
        return QStringLiteral("en");
    case 2:
        return QStringLiteral("de");
    default:
        return {};
    }
}

// A brand names a file of its own and nothing else: no separator, no "..",
// no control character.
bool isPlainBrand(const QString &brand)
{
    // The brand becomes part of a file name, and a separator or ".." could lead out of the product
    // folder.
    if (brand.contains(u'/') || brand.contains(u'\\') || brand.contains(QStringLiteral("..")))
        return false;
    for (const QChar ch : brand) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString notDefinedText(const QString &fileName, int lang)
{
    switch (lang) {
    case 0:
        return fileName + QStringLiteral(" dosyasında tanımlı değil");
    case 1:
        return QStringLiteral("not defined at ") + fileName + QStringLiteral(" file");
    case 2:
        return QStringLiteral("nicht in der ") + fileName + QStringLiteral("-Datei definiert");
    default:
        return {};
    }
}

} // namespace

namespace {

// The names of the file at path from the cache, loaded again when the file
// changed; found tells whether the file exists. Throws as LookupKodAd.
QHash<QString, QString> codeNamesOf(const QString &path, bool &found)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    found = info.isFile() && modified.isValid();
    if (!found)
        return {};
    const qint64 fileAge = modified.toMSecsSinceEpoch();
    const qint64 fileSize = info.size();

    // The lock is held while the file is read, so two threads do not load it twice, but a slow
    // read delays other lookups.
    QMutexLocker locker(&KodAdCacheLock);
    auto entry = KodAdCache.find(path);
    if (entry == KodAdCache.end() || entry->FileAge != fileAge || entry->FileSize != fileSize) {
        // The entry is filled apart and inserted last: when readTextFile throws, the old entry
        // stays with its old time and size, and the next call tries again.
        TKodAdCacheEntry loaded;
        loaded.FileAge = fileAge;
        loaded.FileSize = fileSize;
        loaded.Values = parseCodeNames(readTextFile(path));
        entry = KodAdCache.insert(path, std::move(loaded));
    }
    // The returned hash shares its data with the cache entry and stays valid after the lock is
    // released, even when the entry is replaced.
    return entry->Values;
}

} // namespace

QString LookupKodAd(const QString &path, const QString &code, bool &found)
{
    const QHash<QString, QString> names = codeNamesOf(path, found);
    return found ? names.value(code.toCaseFolded()) : QString();
}

QString codeNameFilePath(const QString &brand, int lang)
{
    if (!isPlainBrand(brand))
        return {};
    return findFileIgnoringCase(productFolder(), brand + languageSuffix(lang) + QStringLiteral(".ini"));
}

QString GetKodAd(const QString &brand, const QString &code, int lang)
{
    const QString path = codeNameFilePath(brand, lang);
    if (path.isEmpty())
        return {};
    bool found = false;
    const QString name = LookupKodAd(path, code, found);
    if (!found)
        return {};
    // A line with nothing after "=" counts as no name, just like a missing line.
    if (!name.isEmpty())
        return name;
    return notDefinedText(brand + languageSuffix(lang) + QStringLiteral(".ini"), lang);
}

QString storedKodAd(const QString &brand, const QString &code, int lang)
{
    try {
        const QString name = GetKodAd(brand, code, lang);
        return name.contains(QLatin1String(".ini")) ? QString() : name;
    } catch (const std::exception &) {
        return {};
    }
}

StoredKodAdNames::StoredKodAdNames(const QString &brand, int lang)
{
    try {
        const QString path = codeNameFilePath(brand, lang);
        bool found = false;
        if (!path.isEmpty())
            m_names = codeNamesOf(path, found);
    } catch (const std::exception &) {
        m_names.clear();
    }
}

QString StoredKodAdNames::name(QStringView code) const
{
    if (m_names.isEmpty())
        return {};
    const QString name = m_names.value(code.toString().toCaseFolded());
    // The table never holds the "not defined" text; the test keeps the result equal to storedKodAd
    // for a name that itself contains ".ini".
    return name.contains(QLatin1String(".ini")) ? QString() : name;
}

/*
 * Builds the folder and file names of stored readings. Each name is first joined from its parts
 * and then passed through `safeFileName` as a whole, so the slashes between folders are added
 * outside it and survive.
 */
#include "readings/reading_files.h"

#include "platform/shared_folders.h"

QString safeFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    QString safe = name;
    for (QChar &c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            c = u'_';
    }
    bool dotsOnly = true;
    for (const QChar c : safe)
        dotsOnly = dotsOnly && c == u'.';
    // One character longer than the input, so that an empty name, which counts as dots only, still
    // gives "_"; ".." gives "___".
    if (dotsOnly)
        safe = QString(safe.size() + 1, u'_');
    return safe;
}

QString meterDataFolder(const QString &serial, const QString &description)
{
    // Serial "12/3" with description "A:B" becomes the single folder "12_3_A_B".
    return dataFolder() + u'/' + safeFileName(serial + u'_' + description);
}

QString readingKindFolder(const QString &serial, const QString &description, const QString &prefix,
                          const QString &group)
{
    return meterDataFolder(serial, description) + u'/' + safeFileName(prefix + group);
}

QString readingStamp(const QDateTime &when)
{
    // Fixed-width fields, largest unit first: sorting the names by text also sorts them by time.
    return when.toString(QStringLiteral("yyyy_MMdd_HHmmss"));
}

QString readingFileName(const QString &stamp, const QString &serial, const QString &group)
{
    return safeFileName(stamp + u'_' + serial + u'_' + group + QStringLiteral(".xls"));
}

QString latestReadingFileName(const QString &serial, const QString &group)
{
    return safeFileName(QStringLiteral("1-Lst_") + serial + u'_' + group + QStringLiteral(".xls"));
}

QString stampedLatestReadingFileName(const QString &stamp, const QString &serial, const QString &group)
{
    return safeFileName(QStringLiteral("1-Lst_") + stamp + u'_' + serial + u'_' + group + QStringLiteral(".xls"));
}

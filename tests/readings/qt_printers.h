#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <QStringList>

#include <string>

// A list as one text, one entry a line, for comparisons whose failure shows.
inline std::string lines(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

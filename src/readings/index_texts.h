#pragma once

#include <QString>
#include <QStringList>

// Words that the index sheet joins to a code's name, in one language.
struct IndexWords
{
    QString electric;
    QString current1;
    QString current2;
    QString history1;
};

// The words of language lang (0 Turkish, 1 English, 2 German; others Turkish).
const IndexWords &indexWords(int lang);

// The label of a long code's channel ("1" the meter itself, "14"/"15" the
// total, "50" the secondary side, anything else an external meter), with a
// blank before and after.
QString channelLabel(const QString &channel, int lang);

// The seven column headers of the index sheet.
QStringList indexHeaderTexts(int lang);

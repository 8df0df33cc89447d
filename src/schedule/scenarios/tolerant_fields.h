#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class Statement;

// Readers of stored values that never fail: a column that is missing, NULL
// or unreadable gives the default. An invalid QVariant stands for no field.

// Integers: not 0. Texts (trimmed, any case): "1", "true", "t", "yes", "y",
// "on", "evet" / "0", "false", "f", "no", "n", "off", "hayir", or an integer;
// anything else, and an empty text, gives the default.
bool ReadBoolField(const QVariant &field, bool defaultValue);
bool ReadBoolColumn(const Statement &query, const QString &name, bool defaultValue);

// A number counts days from 30 December 1899. A text is read in the
// invariant form ("yyyy-MM-dd HH:mm:ss" and the like), else in the user's
// locale, else by hand as day.month.year (a two-digit year is 20xx) with an
// optional time after a blank.
QDateTime ReadDateTimeField(const QVariant &field, const QDateTime &defaultValue);
QDateTime ReadDateTimeColumn(const Statement &query, const QString &name, const QDateTime &defaultValue);

// The column of that name as a variant; invalid when the row has no such column.
QVariant columnValue(const Statement &query, const QString &name);

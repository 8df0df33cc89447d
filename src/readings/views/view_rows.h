#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

class Statement;

// The rows of one pane's query: its field names and values, as read.
struct ViewRows
{
    QStringList fields;
    QList<QVariantList> rows;
    // Per field, the value whose text is the longest (see noteWidestValues);
    // empty until noted.
    QVariantList widest;

    int fieldIndex(const QString &field) const { return static_cast<int>(fields.indexOf(field)); }
    QVariant value(int row, const QString &field) const;
};

// Reads every row of a statement whose result columns are `fields`, in
// that order.
ViewRows readViewRows(Statement &statement, const QStringList &fields);

// Notes, per field, the value that needs the most room as a grid shows it
// (a real number with six significant digits), so that a grid sizes its
// columns by one text each rather than by every cell. Walks every row: run
// it where the rows were read, off the window thread.
void noteWidestValues(ViewRows &rows);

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

    int fieldIndex(const QString &field) const { return static_cast<int>(fields.indexOf(field)); }
    QVariant value(int row, const QString &field) const;
};

// Reads every row of a statement whose result columns are `fields`, in
// that order.
ViewRows readViewRows(Statement &statement, const QStringList &fields);

#include "readings/views/view_rows.h"

#include "db/database.h"

QVariant ViewRows::value(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    if (row < 0 || row >= rows.size() || column < 0)
        return {};
    return rows[row].value(column);
}

ViewRows readViewRows(Statement &statement, const QStringList &fields)
{
    ViewRows result;
    result.fields = fields;
    while (statement.step()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int column = 0; column < fields.size(); ++column)
            row << statement.value(column);
        result.rows << row;
    }
    return result;
}

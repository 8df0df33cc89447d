/*
 * Copies a statement's whole result into memory, where a cell is found by row number and field
 * name, and measures in a separate pass which value of a field has the longest text.
 */
#include "readings/views/view_rows.h"

#include "db/database.h"

QVariant ViewRows::value(int row, const QString &field) const
{
    const int column = fieldIndex(field);
    // An unknown field has index -1 and, like a row out of range, gives an invalid QVariant.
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

namespace {

qsizetype shownLength(const QVariant &value)
{
    // For example, 1234567.0 counts as 1.23457e+06, 11 characters.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 6).size();
    return value.toString().size();
}

} // namespace

void noteWidestValues(ViewRows &rows)
{
    rows.widest = QVariantList(rows.fields.size());
    // Starting at -1 lets even an empty text be noted; on a tie the earlier row's value stays.
    QList<qsizetype> lengths(rows.fields.size(), -1);
    for (const QVariantList &row : std::as_const(rows.rows)) {
        for (int field = 0; field < row.size() && field < lengths.size(); ++field) {
            const qsizetype length = shownLength(row[field]);
            if (length > lengths[field]) {
                lengths[field] = length;
                rows.widest[field] = row[field];
            }
        }
    }
}

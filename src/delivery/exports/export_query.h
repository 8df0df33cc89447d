#pragma once

#include "delivery/postactions/delivery_marks.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <utility>

class Database;
class Statement;

// A failure of an export: the text names the content, file or format.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// What an export selects: the scenario's meters (SenaryoSayac), a date
// window and a content. `meterIds` narrows the meters further when given (an
// empty list gives no rows). With `includeReadAt` a row read inside the window
// is taken although its own time stamp lies before it. With `rows` (a
// delivery's marks, by table name) a table named there gives the rows of its
// row-id range instead of those of the date window.
struct ExportSelection
{
    int scenarioId = 0;
    QDateTime from;
    QDateTime to;
    QString content;
    std::optional<QList<int>> meterIds;
    bool includeReadAt = false;
    std::optional<QHash<QString, RowIdRange>> rows;
};

// A statement with constant text and the values bound to it.
struct ExportSql
{
    QString sql;
    QList<std::pair<QByteArray, QVariant>> binds;

    Statement prepare(Database &db) const;
};

// The export statement of a selection: the rows of every source of the
// content with the meter's subscriber columns, in serial-number, time-stamp
// and record-type order. Throws ExportError "Unknown export content: " for a
// content outside the list.
ExportSql BuildExportQuery(const ExportSelection &selection);

// Whether the selection has rows of one record type with channels ("P.01",
// "P.02" or "OSF"): one statement per such source of the content, whose
// first row says that it has. Given a single meter in `meterIds` (":mid0"),
// it is a look-up in the table's index rather than a pass over its rows.
struct ExportPresenceProbe
{
    QString recordType;
    ExportSql sql;
};
QList<ExportPresenceProbe> BuildExportPresenceProbes(const ExportSelection &selection);

// The meters of a selection (the scenario's, narrowed by its meter list)
// grouped by serial number, in the order of the export: serial numbers
// ascending, each group's ids ascending.
QList<QList<int>> ExportMeterGroups(Database &db, const ExportSelection &selection);

// The export statement prepared on db with its values bound.
Statement PrepareExportQuery(Database &db, const ExportSelection &selection);

// The form in which tables store date-times: "yyyy-MM-dd HH:mm:ss".
QString DbDateTimeText(const QDateTime &value);

#pragma once

#include <QByteArray>
#include <QDateTime>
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
// is taken although its own time stamp lies before it.
struct ExportSelection
{
    int scenarioId = 0;
    QDateTime from;
    QDateTime to;
    QString content;
    std::optional<QList<int>> meterIds;
    bool includeReadAt = false;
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

// The (MeterId, RecordType) pairs of the same rows, in the order their first
// rows come in the export: what the channel metadata is looked up for.
ExportSql BuildExportPairsQuery(const ExportSelection &selection);

// The export statement prepared on db with its values bound.
Statement PrepareExportQuery(Database &db, const ExportSelection &selection);

// The form in which tables store date-times: "yyyy-MM-dd HH:mm:ss".
QString DbDateTimeText(const QDateTime &value);

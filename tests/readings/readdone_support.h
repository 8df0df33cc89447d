#pragma once

#include "readings/reading_hooks.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

// Test peers of the readout handling: the writers, the notification sink and
// the file opener record what they are given.
namespace readdone_test {

struct RecordingWriters final : ReadingWriters
{
    struct Raw
    {
        TSayacKontekst ctx;
        QString payload;
        QString readType;
    };
    struct Profil
    {
        int meterId;
        QString komut;
        QStringList lines;
        int intervalMin;
        int kanalCount;
    };
    struct Event
    {
        int meterId;
        QString komut;
        QStringList lines;
    };

    void pDBWriteMeterRawAsync(const TSayacKontekst &ctx, const QString &payload, const QString &readType) override
    {
        raws.push_back({ctx, payload, readType});
    }
    void pDBWriteProfilData(int meterId, const QString &komut, const QStringList &lines, const ReadoutFormat &,
                            int intervalMin, int kanalCount) override
    {
        profiles.push_back({meterId, komut, lines, intervalMin, kanalCount});
    }
    void pDBWriteEventData(int meterId, const QString &komut, const QStringList &lines, const ReadoutFormat &) override
    {
        events.push_back({meterId, komut, lines});
    }

    std::vector<Raw> raws;
    std::vector<Profil> profiles;
    std::vector<Event> events;
};

struct RecordingNotifications final : ReadNotificationSink
{
    struct Row
    {
        QString type;
        QString severity;
        QString source;
        QString message;
        int meterId;
        QDateTime systemAt;
        QDateTime meterAt;
    };
    void AddReadNotification(const QString &type, const QString &severity, const QString &source,
                             const QString &message, int meterId, const QDateTime &systemAt,
                             const QDateTime &meterAt) override
    {
        rows.push_back({type, severity, source, message, meterId, systemAt, meterAt});
    }
    std::vector<Row> rows;
};

struct RecordingOpener final : FileOpener
{
    void acKlzExecute(const QString &path) override { opened.append(path); }
    QStringList opened;
};

// A programming-mode readout as a channel hands it over: identification
// line, the empty password request, ACK, then STX, the data lines, ETX and a
// block check character.
QString programmingReadout(const QStringList &dataLines, const QString &ident = QStringLiteral("/ABC5XYZ"));

// A data readout: identification line, STX, the data lines, "!", ETX, block check.
QString tableReadout(const QStringList &dataLines, const QString &ident = QStringLiteral("/ABC5XYZ"));

// The cells of the active sheet (or the sheet of the given index) of an .xls
// file, read by python3-xlrd: "row,column" -> "kind:value" (dates as
// "date:yyyy-mm-dd hh:mm:ss", numbers as "number:<repr>").
QMap<QString, QString> readXlsCells(const QString &path, int sheet = -1);

// A template workbook as an operator would keep one: its active first sheet
// "Veri" holds the title at row 0, column 8 and a last cell (100, 40); a
// second sheet "Notlar" holds the title too.
void writeTemplate(const QString &path, const QString &title);

inline QString cellKey(int row, int column)
{
    return QString::number(row) + u',' + QString::number(column);
}

// A cell of readXlsCells as UTF-8, for readable comparisons ("" when empty).
inline std::string cellAt(const QMap<QString, QString> &cells, int row, int column)
{
    return cells.value(cellKey(row, column)).toStdString();
}

inline std::string u8(const QString &text)
{
    return text.toStdString();
}

} // namespace readdone_test

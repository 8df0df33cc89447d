#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class ReadingsHost;
class ReadingWriters;
class ReadoutParser;

// One stored raw readout (a `MeterRL` row) and the meter it belongs to, as
// the raw grid and the meter grid show them.
struct RawReadoutRow
{
    int meterId = 0;
    QDateTime meterDateTime;
    QString description; // the raw readout text
    QString rType;       // "TABLO", "OSF", "P.01", "P.211", "SERVIS", ...
};

struct RawReadoutMeter
{
    QString serialNumber;
    QString meterCode;
    double mult = 1.0;
};

// The kind subfolder of a reading type in the meter's folder: "1-" + type for
// "TABLO" and "TABLO3", "2-OSF", "3-PROFIL" for "P.01" and "P.02", "4-LOG" for
// the event logs, "5-SERVIS"; any other type (a command result) goes to
// "6-" + type.
QString rawReadoutSubfolder(const QString &rType);

// The file name (without folder) of a raw readout written as text:
// "yyyy_MMdd_HHmmss_<serial>_<type, "." as "_">_ham.txt".
QString rawReadoutTextFileName(const QDateTime &readAt, const QString &serial, const QString &rType);

// Writes the raw readout as the grid's text export: a header line and the
// row's reading time, raw text and type separated by ";", into the meter's
// kind subfolder (made when missing). Returns the file's path; throws
// std::runtime_error naming the folder or file that cannot be written.
QString writeRawReadoutText(const RawReadoutRow &row, const RawReadoutMeter &meter);

// What a double-click on an item of the data folder's tree does: open a file
// whose extension is exactly ".xls", ".txt" or ".xlsx", explore an item
// without extension (a folder), otherwise nothing.
enum class FileTreeAction { None, Open, Explore };
FileTreeAction fileTreeAction(const QString &path);

// The actions of the raw-readout grid: "Text Aktar" writes the selected
// readout to a text file in the meter's folder, "Excel'e Aktar" parses it
// again as if it had just been read (its tables are written again, replacing
// rows of the same keys; no new raw row is added). The re-parse takes the road
// of a finished reading: the window thread cleans and splits the readout and
// hands its rows to the background writers and its sheets to their file
// thread; an OSF readout is stored and made into its sheets on the writer
// thread. Window thread only.
class RawReadoutActions
{
public:
    // Gets what is to be shown to the user when the re-parse has handed
    // everything over (an OSF readout: when the writer is done with it);
    // empty when nothing went wrong.
    using Done = std::function<void(const QString &error)>;

    RawReadoutActions(ReadingsHost &host, ReadoutParser &parser, ReadingWriters &writers)
        : m_host(host), m_parser(parser), m_writers(writers)
    {
    }

    // `acTextExecute`: the file is written on the writers' file thread;
    // back on the window thread `done` gets what went wrong (naming the
    // file), then the file written is opened.
    void acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, Done done) const;

    // `acExcelExecute`: the re-parse. `excelGoster` is the ribbon's "Göster"
    // check box. What the OSF store or sheets raise (a missing template, for
    // one) reaches `done` as a message for the user; `done` runs on the
    // window thread, after this returns for an OSF readout, and not at all
    // when the window closes first.
    void acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster, Done done) const;

private:
    ReadingsHost &m_host;
    ReadoutParser &m_parser;
    ReadingWriters &m_writers;
};

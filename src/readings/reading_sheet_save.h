#pragma once

#include <QString>

#include <functional>

// Saving a reading sheet as its two files in a kind folder: the reading file
// stamp + "_" + serial + "_" + group + ".xls" and the latest-reading file
// "1-Lst_" + serial + "_" + group + ".xls". When either save fails (the list
// file open in another program, a full disk, too many rows), both are saved
// once more under a new stamp, the list file then named "1-Lst_" + stamp +
// "_" + serial + "_" + group + ".xls".
struct ReadingSave
{
    std::function<void(const QString &path)> save; // throws on failure
    std::function<QString()> stamp;                // a new stamp per call
    QString folder;                                // the kind folder, made when missing
    QString serial;
    QString group;
};

struct ReadingSaveResult
{
    QString readingFile;  // the reading file last named (opened on request)
    bool saved = false;   // both files of one attempt were written
    QString firstError;   // why the first attempt failed, empty when it did not
    QString secondError;  // why the retry failed, empty when it did not
};

// Creates a reading's kind folder with its parents when missing; a failure,
// or a folder on the way that is not the station's (see makeStationFolder),
// throws SheetError naming the folder.
void makeReadingFolder(const QString &folder);

// Creates the folder when missing (a failure throws SheetError) and saves.
// Neither save failure is thrown: the caller decides what they mean.
ReadingSaveResult saveReadingFiles(const ReadingSave &job);

// The log line of a reading whose retry failed as well:
// "HATA [TABLO-DB]: <reading file> kaydedilemedi: <reason>"; empty when one
// of the attempts saved it.
QString readingNotSavedLine(const ReadingSaveResult &result);

#pragma once

#include <QDateTime>
#include <QString>

// A name made safe for one folder or file name: control characters and
// " * / : < > ? \ | become "_", and a name of dots only is replaced, so a
// serial number, meter description or reading kind never leaves its folder.
QString safeFileName(const QString &name);

// "VLOKData/<serial>_<description>" in the product folder: the readings of
// one meter.
QString meterDataFolder(const QString &serial, const QString &description);

// The folder of one reading kind of a meter: the data folder and prefix +
// group ("1-TABLO", "5-SERVIS"). Not created here.
QString readingKindFolder(const QString &serial, const QString &description, const QString &prefix,
                          const QString &group);

// The stamp of a reading file, "yyyy_MMdd_HHmmss".
QString readingStamp(const QDateTime &when);

// stamp + "_" + serial + "_" + group + ".xls".
QString readingFileName(const QString &stamp, const QString &serial, const QString &group);

// "1-Lst_" + serial + "_" + group + ".xls": the latest reading of a kind.
QString latestReadingFileName(const QString &serial, const QString &group);

// "1-Lst_" + stamp + "_" + serial + "_" + group + ".xls": the latest reading
// saved beside a list file that could not be replaced.
QString stampedLatestReadingFileName(const QString &stamp, const QString &serial, const QString &group);

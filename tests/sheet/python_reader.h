#pragma once

#include <QString>
#include <QStringList>

// Runs a short python3 program (Debian's interpreter, where xlrd and xlwt
// live) as an independent reader or writer of spreadsheet files.
struct PythonResult
{
    int exitCode = -1;
    QString output;
    QString errors;
};

PythonResult runPython(const QString &program, const QStringList &arguments = {});

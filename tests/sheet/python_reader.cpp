/*
 * Runs a program text with python3 -c and returns its exit code and both output streams, decoded
 * as UTF-8.
 */
#include "python_reader.h"

#include <QProcess>

PythonResult runPython(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QStringList all{QStringLiteral("-c"), program};
    all += arguments;
    process.start(QStringLiteral("/usr/bin/python3"), all);
    PythonResult result;
    if (!process.waitForStarted(30000)) {
        // exitCode keeps its default of -1, so a failed start can't read as success.
        result.errors = QStringLiteral("python3 did not start");
        return result;
    }
    process.waitForFinished(120000);
    // A crash has no meaningful exit code and gives -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

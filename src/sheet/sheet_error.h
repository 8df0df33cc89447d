#pragma once

#include <QString>

#include <stdexcept>

// A spreadsheet file could not be read, filled or written. The message names
// the file and the reason, ready for a log line.
class SheetError : public std::runtime_error
{
public:
    explicit SheetError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>

// A readout value that does not read (a time stamp, a date, a count), or a
// readout without the lines a parser needs. The message names the value.
class ReadoutError : public std::runtime_error
{
public:
    explicit ReadoutError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The kind of an error as the error lines name it ("ReadoutError",
// "SheetError", "DbError", ...), and its message.
QString errorKindName(const std::exception &error);
QString errorText(const std::exception &error);

// Runs work and returns the text of any error it raises ("" when none), for
// the handlers of the window's actions, which show it to the user instead of
// letting it leave the slot.
QString runCatchingErrors(const std::function<void()> &work);

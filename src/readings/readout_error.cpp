/*
 * Turns exceptions into text by testing their dynamic type, one function for the kind and one for
 * the message; runCatchingErrors uses the latter to hand back whatever its work throws as a
 * string.
 */
#include "readings/readout_error.h"

#include "db/database.h"
#include "sheet/sheet_error.h"

QString errorKindName(const std::exception &error)
{
    if (dynamic_cast<const ReadoutError *>(&error))
        return QStringLiteral("ReadoutError");
    if (dynamic_cast<const SheetError *>(&error))
        return QStringLiteral("SheetError");
    if (dynamic_cast<const DbError *>(&error))
        return QStringLiteral("DbError");
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("OutOfMemory");
    return QStringLiteral("Exception");
}

QString errorText(const std::exception &error)
{
    // These two types carry their message as a QString, returned as stored; any other exception's
    // what() is decoded as UTF-8.
    if (const auto *readout = dynamic_cast<const ReadoutError *>(&error))
        return readout->message();
    if (const auto *sheet = dynamic_cast<const SheetError *>(&error))
        return sheet->message();
    return QString::fromUtf8(error.what());
}

QString runCatchingErrors(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return QStringLiteral("Bilinmeyen hata");
    }
}

/*
 * Joins the build's three version macros with dots: 1, 2 and 3 give "1.2.3".
 */
#include "app/program_version.h"

QString programVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(VEMRA_VERSION_MAJOR).arg(VEMRA_VERSION_MINOR).arg(VEMRA_VERSION_PATCH);
}

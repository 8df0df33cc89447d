/*
 * Defines the logging category object behind the header's lcDb declaration.
 */
#include "db/db_log.h"

Q_LOGGING_CATEGORY(lcDb, "vemra.db")

/*
 * Releases free memory on a pool thread, without holding the caller.
 */
#include "readings/read_run_hooks.h"

#include "platform/process_memory.h"

#include <QThreadPool>

void TrimWorkingSet()
{
    QThreadPool::globalInstance()->start([] { releaseFreeMemory(); });
}

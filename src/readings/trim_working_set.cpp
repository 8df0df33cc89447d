#include "readings/read_run_hooks.h"

#include "platform/process_memory.h"

void TrimWorkingSet()
{
    releaseFreeMemory();
}

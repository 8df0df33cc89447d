#include "readings/read_run_hooks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void TrimWorkingSet()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Preloaded into the station by the soak (LD_PRELOAD): once a second it
// writes the allocator's own counts (mallinfo2, all arenas) into the file
// named by VEMRA_SOAK_HEAP_FILE as one line
//   "<live bytes> <free bytes kept> <arena bytes> <mmapped bytes>".
// Only async-safe calls around the one mallinfo2, so that the probe adds
// nothing to the heap it measures.

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio> // snprintf, rename
#include <cstdlib>

namespace {

void *probeLoop(void *path)
{
    // Written beside the file and renamed over it, so a reader never sees
    // half a line.
    char partial[4096];
    if (std::snprintf(partial, sizeof partial, "%s.part", static_cast<const char *>(path)) >= int(sizeof partial))
        return nullptr;
    for (;;) {
        const struct mallinfo2 info = mallinfo2();
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%zu %zu %zu %zu\n", info.uordblks + info.hblkhd,
                                         info.fordblks, info.arena, info.hblkhd);
        const int fd = open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = length > 0 && write(fd, line, static_cast<size_t>(length)) == length;
            if (close(fd) == 0 && written)
                (void)rename(partial, static_cast<const char *>(path));
        }
        sleep(1);
    }
}

__attribute__((constructor)) void startProbe()
{
    char *path = std::getenv("VEMRA_SOAK_HEAP_FILE");
    if (path == nullptr || *path == '\0')
        return;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, probeLoop, path) == 0)
        pthread_detach(thread);
}

} // namespace

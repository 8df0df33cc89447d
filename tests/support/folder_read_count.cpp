#include "support/folder_read_count.h"

#include <atomic>

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>

// The system's entry readers are wrapped for the whole test program: an
// entry read by the counted thread while a count is on adds one.
namespace {

std::atomic<bool> counting{false};
pthread_t countedThread;
std::atomic<qint64> entriesRead{0};

void note(const void *entry)
{
    if (entry && counting.load(std::memory_order_acquire) && pthread_equal(pthread_self(), countedThread))
        entriesRead.fetch_add(1, std::memory_order_relaxed);
}

template <typename Reader>
Reader systemReader(const char *name)
{
    return reinterpret_cast<Reader>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

dirent *readdir(DIR *folder)
{
    static const auto next = systemReader<dirent *(*)(DIR *)>("readdir");
    dirent *entry = next(folder);
    note(entry);
    return entry;
}

dirent64 *readdir64(DIR *folder)
{
    static const auto next = systemReader<dirent64 *(*)(DIR *)>("readdir64");
    dirent64 *entry = next(folder);
    note(entry);
    return entry;
}

} // extern "C"

FolderReadCount::FolderReadCount()
{
    countedThread = pthread_self();
    entriesRead.store(0);
    counting.store(true, std::memory_order_release);
}

FolderReadCount::~FolderReadCount()
{
    counting.store(false, std::memory_order_release);
}

qint64 FolderReadCount::entries() const
{
    return entriesRead.load();
}

#pragma once

#include <QtGlobal>

// The folder entries one thread reads while it is counted: every entry that
// the thread gets from a folder it lists (through Qt's folder iterators or
// the system's own calls) costs one. One count at a time.
class FolderReadCount
{
public:
    // Counts the entries read by the thread that makes the count.
    FolderReadCount();
    ~FolderReadCount();
    FolderReadCount(const FolderReadCount &) = delete;
    FolderReadCount &operator=(const FolderReadCount &) = delete;

    qint64 entries() const;
};

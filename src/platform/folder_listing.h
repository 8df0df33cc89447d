#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <vector>

// One entry of a folder as a folder tree shows it.
struct FolderEntry
{
    QString name;
    bool isFolder = false;
};

// The entries of a folder, in no set order: folders and files, the hidden
// ones (a name beginning with ".") and links that lead nowhere left out. A
// link is shown as what it leads to. `*readable` is false when the folder
// could not be opened (it is gone, or not ours to read).
std::vector<FolderEntry> readFolderEntries(const QString &path, bool *readable = nullptr);

// An entry with the key it is sorted by.
struct SortedFolderEntry
{
    FolderEntry entry;
    QCollatorSortKey key;
};

// The order of a folder tree: folders before files, then the names as a
// person reads them (case ignored, digits by their number, "M2" before
// "M10"); names that still tie by their exact text. Each thread makes its
// own.
class FolderOrder
{
public:
    FolderOrder();

    SortedFolderEntry sortable(FolderEntry entry) const;
    bool before(const SortedFolderEntry &left, const SortedFolderEntry &right) const;

private:
    QCollator m_collator;
};

// One change of a folder's shown entries. Applied one after another, the
// changes of an update turn the entries shown before into those of now: a
// `count` of rows goes away at `row`, or `entries` come in at `row`.
struct FolderEdit
{
    int row = 0;
    int count = 0; // the rows that go; 0 for an insert
    std::vector<FolderEntry> entries; // the rows that come
};

// Brings `shown` (sorted) to the entries read now, and says how: the
// removals from the last row up, then the inserts from the first row down.
// The entries read now are put in order only where they are new; what stayed
// keeps its key and its place.
std::vector<FolderEdit> bringUpToDate(std::vector<SortedFolderEntry> &shown, std::vector<FolderEntry> now,
                                      const FolderOrder &order);

#pragma once

#include <QCollator>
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

// The order of a folder tree: folders before files, then the names as a
// person reads them in the desktop's language (case ignored, digits by their
// number: "M2" before "M10"); names that still tie by their exact text. Each
// thread makes its own.
class FolderOrder
{
public:
    FolderOrder();

    bool before(const FolderEntry &left, const FolderEntry &right) const;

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
// Only the new entries are put in order, and each is placed among those that
// stayed by a binary search.
std::vector<FolderEdit> bringUpToDate(std::vector<FolderEntry> &shown, std::vector<FolderEntry> now,
                                      const FolderOrder &order);

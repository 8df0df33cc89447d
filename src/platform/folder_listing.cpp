#include "platform/folder_listing.h"

#include <QFile>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Whether the entry is a folder; nothing when it is none the tree shows (a
// link that leads nowhere, a socket or a device).
std::optional<bool> entryKind(int folderFd, const dirent &entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return true;
    case DT_REG:
        return false;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return std::nullopt;
    }
    struct stat target{};
    if (::fstatat(folderFd, entry.d_name, &target, 0) != 0)
        return std::nullopt;
    if (S_ISDIR(target.st_mode))
        return true;
    if (S_ISREG(target.st_mode))
        return false;
    return std::nullopt;
}

} // namespace

std::vector<FolderEntry> readFolderEntries(const QString &path, bool *readable)
{
    std::vector<FolderEntry> entries;
    DIR *folder = ::opendir(QFile::encodeName(path).constData());
    if (readable)
        *readable = folder != nullptr;
    if (!folder)
        return entries;
    const int fd = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue; // hidden, and "." and ".."
        if (const std::optional<bool> isFolder = entryKind(fd, *entry))
            entries.push_back({QFile::decodeName(entry->d_name), *isFolder});
    }
    ::closedir(folder);
    return entries;
}

FolderOrder::FolderOrder() : m_collator(QLocale())
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

SortedFolderEntry FolderOrder::sortable(FolderEntry entry) const
{
    QCollatorSortKey key = m_collator.sortKey(entry.name);
    return {std::move(entry), std::move(key)};
}

bool FolderOrder::before(const SortedFolderEntry &left, const SortedFolderEntry &right) const
{
    if (left.entry.isFolder != right.entry.isFolder)
        return left.entry.isFolder;
    if (const int byKey = left.key.compare(right.key); byKey != 0)
        return byKey < 0;
    return left.entry.name < right.entry.name;
}

namespace {

// The entries of `now` that `shown` lacks, in order.
std::vector<SortedFolderEntry> newEntries(const std::vector<SortedFolderEntry> &shown, std::vector<FolderEntry> now,
                                          const FolderOrder &order)
{
    QHash<QString, bool> before;
    before.reserve(qsizetype(shown.size()));
    for (const SortedFolderEntry &entry : shown)
        before.insert(entry.entry.name, entry.entry.isFolder);
    std::vector<SortedFolderEntry> added;
    for (FolderEntry &entry : now) {
        const auto it = before.constFind(entry.name);
        if (it == before.cend() || it.value() != entry.isFolder)
            added.push_back(order.sortable(std::move(entry)));
    }
    std::sort(added.begin(), added.end(),
              [&order](const SortedFolderEntry &l, const SortedFolderEntry &r) { return order.before(l, r); });
    return added;
}

} // namespace

std::vector<FolderEdit> bringUpToDate(std::vector<SortedFolderEntry> &shown, std::vector<FolderEntry> now,
                                      const FolderOrder &order)
{
    QHash<QString, bool> present;
    present.reserve(qsizetype(now.size()));
    for (const FolderEntry &entry : now)
        present.insert(entry.name, entry.isFolder);
    std::vector<SortedFolderEntry> added = newEntries(shown, std::move(now), order);

    // What went: runs of rows, taken away from the last one up so that the
    // rows above stay where they are.
    std::vector<FolderEdit> edits;
    std::vector<SortedFolderEntry> kept;
    kept.reserve(shown.size());
    for (size_t row = 0; row < shown.size(); ++row) {
        const auto it = present.constFind(shown[row].entry.name);
        if (it != present.cend() && it.value() == shown[row].entry.isFolder) {
            kept.push_back(std::move(shown[row]));
            continue;
        }
        if (!edits.empty() && edits.back().row + edits.back().count == int(row))
            ++edits.back().count;
        else
            edits.push_back({int(row), 1, {}});
    }
    std::reverse(edits.begin(), edits.end());

    // What came: merged into what stayed, each run of new rows inserted at
    // its final place from the first row down.
    std::vector<SortedFolderEntry> merged;
    merged.reserve(kept.size() + added.size());
    size_t keptAt = 0;
    for (SortedFolderEntry &entry : added) {
        while (keptAt < kept.size() && order.before(kept[keptAt], entry))
            merged.push_back(std::move(kept[keptAt++]));
        const int row = int(merged.size());
        FolderEdit *last = edits.empty() ? nullptr : &edits.back();
        if (last && last->count == 0 && last->row + int(last->entries.size()) == row)
            last->entries.push_back(entry.entry);
        else
            edits.push_back({row, 0, {entry.entry}});
        merged.push_back(std::move(entry));
    }
    while (keptAt < kept.size())
        merged.push_back(std::move(kept[keptAt++]));
    shown = std::move(merged);
    return edits;
}

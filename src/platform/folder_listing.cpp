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

bool FolderOrder::before(const FolderEntry &left, const FolderEntry &right) const
{
    if (left.isFolder != right.isFolder)
        return left.isFolder;
    // Compared by the collator itself, as the tree always compared: its sort
    // keys keep the case in some locales (the C locale among them).
    if (const int byName = m_collator.compare(left.name, right.name); byName != 0)
        return byName < 0;
    return left.name < right.name;
}

namespace {

// The entries of `now` that `shown` lacks, in order.
std::vector<FolderEntry> newEntries(const std::vector<FolderEntry> &shown, std::vector<FolderEntry> now,
                                    const FolderOrder &order)
{
    QHash<QString, bool> before;
    before.reserve(qsizetype(shown.size()));
    for (const FolderEntry &entry : shown)
        before.insert(entry.name, entry.isFolder);
    std::vector<FolderEntry> added;
    for (FolderEntry &entry : now) {
        const auto it = before.constFind(entry.name);
        if (it == before.cend() || it.value() != entry.isFolder)
            added.push_back(std::move(entry));
    }
    std::sort(added.begin(), added.end(),
              [&order](const FolderEntry &l, const FolderEntry &r) { return order.before(l, r); });
    return added;
}

} // namespace

std::vector<FolderEdit> bringUpToDate(std::vector<FolderEntry> &shown, std::vector<FolderEntry> now,
                                      const FolderOrder &order)
{
    QHash<QString, bool> present;
    present.reserve(qsizetype(now.size()));
    for (const FolderEntry &entry : now)
        present.insert(entry.name, entry.isFolder);
    std::vector<FolderEntry> added = newEntries(shown, std::move(now), order);

    // What went: runs of rows, taken away from the last one up so that the
    // rows above stay where they are.
    std::vector<FolderEdit> edits;
    std::vector<FolderEntry> kept;
    kept.reserve(shown.size());
    for (size_t row = 0; row < shown.size(); ++row) {
        const auto it = present.constFind(shown[row].name);
        if (it != present.cend() && it.value() == shown[row].isFolder) {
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
    std::vector<FolderEntry> merged;
    merged.reserve(kept.size() + added.size());
    size_t keptAt = 0;
    const auto keptBefore = [&order](const FolderEntry &k, const FolderEntry &entry) {
        return order.before(k, entry);
    };
    for (FolderEntry &entry : added) {
        const auto place = std::lower_bound(kept.begin() + qsizetype(keptAt), kept.end(), entry, keptBefore);
        for (; kept.begin() + qsizetype(keptAt) != place; ++keptAt)
            merged.push_back(std::move(kept[keptAt]));
        const int row = int(merged.size());
        FolderEdit *last = edits.empty() ? nullptr : &edits.back();
        if (last && last->count == 0 && last->row + int(last->entries.size()) == row)
            last->entries.push_back(entry);
        else
            edits.push_back({row, 0, {entry}});
        merged.push_back(std::move(entry));
    }
    while (keptAt < kept.size())
        merged.push_back(std::move(kept[keptAt++]));
    shown = std::move(merged);
    return edits;
}

/*
 * Turns directory-change signals into small row edits for the followed folders. A signal only
 * marks the folder's number in `m_changed` and starts the batch timer; when that fires, each
 * marked folder is read again, compared with the rows last handed on (`Listing::shown`), and the
 * difference goes to `m_deliver` in pieces. `m_byPath` leads from the path in a signal to the
 * number that `m_listings` is keyed by. `shown` is already up to date before the first piece
 * leaves, so the receiver has to apply the updates in order and skip none.
 */
#include "platform/folder_tree_scanner.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// The edits cut so that no insert carries more than `rows` rows.
std::vector<FolderEdit> cutInserts(std::vector<FolderEdit> edits, int rows)
{
    std::vector<FolderEdit> cut;
    cut.reserve(edits.size());
    for (FolderEdit &edit : edits) {
        if (int(edit.entries.size()) <= rows) {
            cut.push_back(std::move(edit));
            continue;
        }
        // Each part starts where the one before it ended, as those rows are in by then: 1200 rows
        // at row 3, cut at 500, become 500 at 3, 500 at 503 and 200 at 1003.
        for (size_t from = 0; from < edit.entries.size(); from += size_t(rows)) {
            const size_t to = std::min(edit.entries.size(), from + size_t(rows));
            FolderEdit part{edit.row + int(from), 0, {}};
            part.entries.assign(std::make_move_iterator(edit.entries.begin() + qsizetype(from)),
                                std::make_move_iterator(edit.entries.begin() + qsizetype(to)));
            cut.push_back(std::move(part));
        }
    }
    return cut;
}

} // namespace

// The watcher and the timer are children, so moving the scanner to its thread takes them along.
FolderTreeScanner::FolderTreeScanner(Deliver deliver, std::chrono::milliseconds batch)
    : m_deliver(std::move(deliver))
    , m_watcher(new QFileSystemWatcher(this))
    , m_batch(new QTimer(this))
{
    m_batch->setSingleShot(true);
    m_batch->setInterval(batch);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderTreeScanner::changed);
    connect(m_batch, &QTimer::timeout, this, &FolderTreeScanner::scanChanged);
}

FolderTreeScanner::~FolderTreeScanner() = default;

void FolderTreeScanner::follow(quint64 folder, const QString &path)
{
    // Must come before the new listing is taken: the old number may be `folder` itself, and
    // dropping it afterwards would free the listing that is about to be scanned.
    if (const auto old = m_byPath.constFind(path); old != m_byPath.cend())
        drop(old.value());
    Listing &listing = m_listings[folder];
    listing.path = path;
    m_byPath.insert(path, folder);
    scan(folder, listing);
}

void FolderTreeScanner::forget(const std::vector<quint64> &folders)
{
    for (const quint64 folder : folders)
        drop(folder);
}

void FolderTreeScanner::forgetAll()
{
    const QStringList watched = m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_listings.clear();
    m_byPath.clear();
    // A batch timer still running then fires on an empty set and reads nothing.
    m_changed.clear();
}

void FolderTreeScanner::recheck()
{
    for (auto &[folder, listing] : m_listings) {
        if (!listing.watched)
            scan(folder, listing);
    }
}

void FolderTreeScanner::changed(const QString &path)
{
    const auto folder = m_byPath.constFind(path);
    if (folder == m_byPath.cend())
        return;
    m_changed.insert(folder.value());
    // The first change of a batch starts it; later ones wait for it, so a
    // stream of changes is read once a batch and not once a change.
    if (!m_batch->isActive())
        m_batch->start();
}

void FolderTreeScanner::scanChanged()
{
    // Taken out whole, so the loop runs over its own set while `m_changed` gathers the next batch.
    const QSet<quint64> changed = std::exchange(m_changed, {});
    for (const quint64 folder : changed) {
        const auto listing = m_listings.find(folder);
        if (listing != m_listings.end())
            scan(folder, listing->second);
    }
}

void FolderTreeScanner::scan(quint64 folder, Listing &listing)
{
    // Watched before it is read, so that no change falls between the two; a
    // folder that went away and came back is watched again.
    const bool watched = m_watcher->directories().contains(listing.path);
    if (!watched)
        m_watcher->addPath(listing.path);
    bool readable = false;
    std::vector<FolderEntry> now = readFolderEntries(listing.path, &readable);
    if (!readable && m_watcher->directories().contains(listing.path))
        m_watcher->removePath(listing.path);
    // Gone: its rows go, and `recheck` looks for it again.
    listing.watched = readable;
    std::vector<FolderEdit> edits = cutInserts(bringUpToDate(listing.shown, std::move(now), m_order), kRowsPerEdit);
    // 40 edits go out as updates of 16, 16 and 8; without a difference nothing is delivered.
    for (size_t from = 0; from < edits.size(); from += kEditsPerUpdate) {
        const size_t to = std::min(edits.size(), from + kEditsPerUpdate);
        FolderUpdate update{folder, {}};
        update.edits.assign(std::make_move_iterator(edits.begin() + qsizetype(from)),
                            std::make_move_iterator(edits.begin() + qsizetype(to)));
        m_deliver(std::move(update));
    }
}

void FolderTreeScanner::drop(quint64 folder)
{
    const auto listing = m_listings.find(folder);
    if (listing == m_listings.end())
        return;
    if (m_watcher->directories().contains(listing->second.path))
        m_watcher->removePath(listing->second.path);
    m_byPath.remove(listing->second.path);
    m_changed.remove(folder);
    // Erased last, since the path used above lives in the listing.
    m_listings.erase(listing);
}

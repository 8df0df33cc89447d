#pragma once

#include "platform/folder_listing.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <unordered_map>
#include <vector>

class QFileSystemWatcher;
class QTimer;

// The changes of one folder of a tree, named by the number its reader gave it.
struct FolderUpdate
{
    quint64 folder = 0;
    std::vector<FolderEdit> edits;
};

// Reads and watches the folders a tree shows, on a thread of its own: a
// folder is read when it is asked for, and again, at most once a batch,
// after it changed (whoever changed it: a run writing a meter's files, an
// operator copying meter folders in). What changed is handed on as edits of
// the rows shown before, a few at a time, so the thread that shows them
// never reads, compares or sorts the entries of a folder.
class FolderTreeScanner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTreeScanner)

public:
    // At most this many edits, and rows in an insert, per update.
    static constexpr int kEditsPerUpdate = 16;
    static constexpr int kRowsPerEdit = 500;

    using Deliver = std::function<void(FolderUpdate)>;
    // `deliver` is called on the scanner's thread.
    FolderTreeScanner(Deliver deliver, std::chrono::milliseconds batch);
    ~FolderTreeScanner() override;

    // The calls below run on the scanner's thread.
    // Reads the folder now and from then on after each change.
    void follow(quint64 folder, const QString &path);
    // The folders are no longer shown (their entry went, or the tree was
    // put on another folder).
    void forget(const std::vector<quint64> &folders);
    void forgetAll();
    // Folders whose watch was lost (the folder went away) and that are there
    // again are read again and watched.
    void recheck();

private:
    struct Listing
    {
        QString path;
        std::vector<FolderEntry> shown;
        bool watched = false;
    };

    void changed(const QString &path);
    void scanChanged();
    void scan(quint64 folder, Listing &listing);
    void drop(quint64 folder);

    Deliver m_deliver;
    FolderOrder m_order;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_batch = nullptr;
    std::unordered_map<quint64, Listing> m_listings;
    QHash<QString, quint64> m_byPath;
    QSet<quint64> m_changed;
};

/*
 * Serves a folder tree to item views while a FolderTreeScanner works on a thread of its own.
 * Requests go to the scanner as queued calls and its updates come back the same way to apply(), so
 * the scanner's thread does not touch the nodes. Both sides name a followed folder by a number,
 * which m_folders maps back to its node; number 0 marks a folder not followed yet. Each node
 * stores its parent and row, and the row must match its place in the parent's children or the
 * indexes made from it are wrong.
 */
#include "platform/ui/folder_tree_model.h"

#include "platform/folder_tree_scanner.h"

#include <QAbstractFileIconProvider>
#include <QDir>

FolderTreeModel::FolderTreeModel(QObject *parent, std::chrono::milliseconds batch) : QAbstractItemModel(parent)
{
    m_root.isFolder = true;
    const QAbstractFileIconProvider icons;
    m_folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    m_fileIcon = icons.icon(QAbstractFileIconProvider::File);
    // The scanner's updates come back as queued calls on the model: those
    // still queued when the model goes are dropped with it.
    m_scanner = new FolderTreeScanner(
        [this](FolderUpdate update) {
            QMetaObject::invokeMethod(
                this, [this, update = std::move(update)] { apply(update); }, Qt::QueuedConnection);
        },
        batch);
    m_scanner->moveToThread(&m_thread);
    // The scanner lives in the thread, so it is deleted there: Qt still carries out a deleteLater
    // made as the thread finishes.
    connect(&m_thread, &QThread::finished, m_scanner, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("FolderTreeScanner"));
    m_thread.start();
}

FolderTreeModel::~FolderTreeModel()
{
    // The scanner's callback holds a pointer to this model, so the thread must have ended before
    // the members go. Without quit() first, wait() would block on the running event loop.
    m_thread.quit();
    m_thread.wait();
}

void FolderTreeModel::toScanner(std::function<void(FolderTreeScanner &)> call)
{
    // With the scanner as context the call runs in its thread, and queued calls run in the order
    // they were posted.
    QMetaObject::invokeMethod(
        m_scanner, [scanner = m_scanner, call = std::move(call)] { call(*scanner); }, Qt::QueuedConnection);
}

void FolderTreeModel::setRootPath(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == m_rootPath) {
        // The same root is only checked again: a reset would make the views drop their expanded
        // folders and selection.
        toScanner([](FolderTreeScanner &scanner) { scanner.recheck(); });
        return;
    }
    beginResetModel();
    m_rootPath = cleaned;
    m_root.children.clear();
    m_root.folder = 0;
    // The map holds plain pointers to nodes that clear() has just destroyed, so it is emptied with
    // them.
    m_folders.clear();
    // Queued ahead of the follow() of the new root, which would otherwise be forgotten as well.
    toScanner([](FolderTreeScanner &scanner) { scanner.forgetAll(); });
    follow(&m_root);
    endResetModel();
}

void FolderTreeModel::follow(Node *folder)
{
    // The counter is not set back on a new root, so a late update for an old number finds no
    // folder instead of the wrong one.
    folder->folder = m_nextFolder++;
    m_folders.insert(folder->folder, folder);
    // Number and path are copied into the call, because the node may be gone when the scanner gets
    // to it.
    toScanner([number = folder->folder, path = pathOf(folder)](FolderTreeScanner &scanner) {
        scanner.follow(number, path);
    });
}

FolderTreeModel::Node *FolderTreeModel::node(const QModelIndex &index) const
{
    // An invalid index stands for the root, as the model interface expects; indexOf() is the
    // reverse.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
}

QModelIndex FolderTreeModel::indexOf(Node *n) const
{
    return n == &m_root ? QModelIndex() : createIndex(n->row, 0, n);
}

QString FolderTreeModel::pathOf(const Node *n) const
{
    QStringList names;
    // Climbs to the root, putting each name in front: b inside a below /data gives /data/a/b.
    for (; n && n != &m_root; n = n->parent)
        names.prepend(n->name);
    names.prepend(m_rootPath);
    return names.join(u'/');
}

QModelIndex FolderTreeModel::index(const QString &path) const
{
    const QString cleaned = QDir::cleanPath(path);
    // The added slash keeps /data2 from matching the root /data; the root's own path gives an
    // invalid index too.
    if (!cleaned.startsWith(m_rootPath + u'/'))
        return {};
    const Node *at = &m_root;
    for (const QString &name : cleaned.mid(m_rootPath.size() + 1).split(u'/')) {
        const auto child = std::find_if(at->children.begin(), at->children.end(),
                                        [&name](const std::unique_ptr<Node> &c) { return c->name == name; });
        // Only entries already loaded are found; nothing is fetched for a part that is missing.
        if (child == at->children.end())
            return {};
        at = child->get();
    }
    return indexOf(const_cast<Node *>(at));
}

QString FolderTreeModel::filePath(const QModelIndex &index) const
{
    return index.isValid() ? pathOf(node(index)) : QString();
}

bool FolderTreeModel::isFolder(const QModelIndex &index) const
{
    return node(index)->isFolder;
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *folder = node(parent);
    if (column != 0 || row < 0 || row >= int(folder->children.size()))
        return {};
    // The index carries the node's address, which stays the same when the vector grows, since only
    // the owning pointers move.
    return createIndex(row, 0, folder->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    return child.isValid() ? indexOf(node(child)->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : int(node(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *n = node(index);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return n->name;
    if (role == Qt::DecorationRole)
        return n->isFolder ? m_folderIcon : m_fileIcon;
    return {};
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!node(index)->isFolder)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *n = node(parent);
    // A folder not followed yet claims children so that a view offers to expand it; once followed,
    // it answers by what has arrived.
    return n->isFolder && (n->folder == 0 || !n->children.empty());
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *n = node(parent);
    return n->isFolder && n->folder == 0;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    // follow() gives the folder its number at once, so a second call before the entries arrive
    // does not follow it again.
    if (canFetchMore(parent))
        follow(node(parent));
}

void FolderTreeModel::apply(const FolderUpdate &update)
{
    Node *folder = m_folders.value(update.folder);
    if (!folder)
        return; // its entry went, or the tree moved on
    const QModelIndex parentIndex = indexOf(folder);
    auto &children = folder->children;
    for (const FolderEdit &edit : update.edits) {
        // Each edit's row counts on the edits before it, so one that does not fit ends the whole
        // update.
        if (edit.row < 0 || edit.row > int(children.size()))
            return;
        if (edit.count > 0) {
            // A count reaching past the end is cut: row 3 and count 4 of 5 children removes 2.
            removeRows(folder, edit.row, std::min(edit.count, int(children.size()) - edit.row));
            continue;
        }
        const int count = int(edit.entries.size());
        // The last row is inclusive: 3 entries at row 2 are announced as rows 2 to 4.
        beginInsertRows(parentIndex, edit.row, edit.row + count - 1);
        std::vector<std::unique_ptr<Node>> added;
        added.reserve(edit.entries.size());
        for (const FolderEntry &entry : edit.entries) {
            auto n = std::make_unique<Node>();
            n->name = entry.name;
            n->isFolder = entry.isFolder;
            n->parent = folder;
            added.push_back(std::move(n));
        }
        children.insert(children.begin() + edit.row, std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        // Siblings after the new rows have moved, and their stored rows must be right before
        // endInsertRows() lets the views ask again.
        for (size_t row = size_t(edit.row); row < children.size(); ++row)
            children[row]->row = int(row);
        endInsertRows();
    }
}

void FolderTreeModel::removeRows(Node *folder, int row, int count)
{
    if (count <= 0)
        return;
    auto &children = folder->children;
    beginRemoveRows(indexOf(folder), row, row + count - 1);
    std::vector<quint64> forgotten;
    // Done before the erase, while the nodes still exist to give their numbers.
    for (int i = row; i < row + count; ++i)
        forgetFolders(*children[size_t(i)], forgotten);
    children.erase(children.begin() + row, children.begin() + row + count);
    for (size_t at = size_t(row); at < children.size(); ++at)
        children[at]->row = int(at);
    endRemoveRows();
    if (!forgotten.empty())
        toScanner([forgotten = std::move(forgotten)](FolderTreeScanner &scanner) { scanner.forget(forgotten); });
}

void FolderTreeModel::forgetFolders(const Node &n, std::vector<quint64> &folders)
{
    // Followed folders deeper down have numbers of their own, so the whole branch is walked; a
    // number left in m_folders would point to a destroyed node.
    if (n.folder != 0) {
        folders.push_back(n.folder);
        m_folders.remove(n.folder);
    }
    for (const auto &child : n.children)
        forgetFolders(*child, folders);
}

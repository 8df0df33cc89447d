#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QThread>

#include <chrono>
#include <memory>
#include <vector>

class FolderTreeScanner;
struct FolderUpdate;

// The folders and files below one folder, names only, folders first and
// then by name as a person reads them. The folders are read and watched on a
// thread of the model's own; a folder's rows are read when it is first
// opened and brought up to date in batches after it changed, as edits of the
// rows shown. The window thread never reads, compares or sorts the entries
// of a folder, however many it holds and however fast they come.
class FolderTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTreeModel)

public:
    // The changes of a folder are read at most once per `batch`.
    explicit FolderTreeModel(QObject *parent = nullptr,
                             std::chrono::milliseconds batch = std::chrono::milliseconds(300));
    ~FolderTreeModel() override;

    // Shows the entries of the folder. The same folder again: a folder of the
    // tree that went away and is there again is read and watched again.
    void setRootPath(const QString &path);
    QString rootPath() const { return m_rootPath; }
    // The row of the entry at the path once it is shown; invalid before.
    QModelIndex index(const QString &path) const;
    QString filePath(const QModelIndex &index) const;
    bool isFolder(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct Node
    {
        QString name;
        bool isFolder = false;
        int row = 0;
        Node *parent = nullptr;
        quint64 folder = 0; // the scanner's number once its rows were asked for
        std::vector<std::unique_ptr<Node>> children;
    };

    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    QString pathOf(const Node *node) const;
    void follow(Node *folder);
    void apply(const FolderUpdate &update);
    void removeRows(Node *folder, int row, int count);
    void forgetFolders(const Node &node, std::vector<quint64> &folders);
    void toScanner(std::function<void(FolderTreeScanner &)> call);

    QString m_rootPath;
    Node m_root;
    QHash<quint64, Node *> m_folders;
    quint64 m_nextFolder = 1;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
    QThread m_thread;
    FolderTreeScanner *m_scanner = nullptr;
};

// The folder tree's model: the rows of a folder come from its thread, in the
// tree's order, and follow the folder as it changes, goes and comes back.
#include "platform/ui/folder_tree_model.h"

#include "support/event_wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class FolderTreeModelTest : public ::testing::Test
{
protected:
    // Takes the names from the rows the model holds at this moment, without asking it to fetch
    // more.
    QStringList shown(const QModelIndex &parent = {}) const
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names << model.index(row, 0, parent).data().toString();
        return names;
    }
    // Rows come from another thread, so the names are compared again and again for up to 20
    // seconds. The whole list has to match: an extra row or another order gives false in the end.
    bool shows(const QStringList &names, const QModelIndex &parent = {}) const
    {
        return spinUntil([&] { return shown(parent) == names; }, std::chrono::seconds(20));
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void makeFile(const QString &relative) const
    {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    }

    QTemporaryDir root;
    // Declared after root so that it is destroyed first, while the folder it follows still exists.
    FolderTreeModel model{nullptr, milliseconds(20)};
};

TEST_F(FolderTreeModelTest, ShowsAFolderAndFollowsItsChanges)
{
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Sayaç/1-TABLO")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("arşiv")));
    makeFile(QStringLiteral("notlar.txt"));
    model.setRootPath(root.path());
    // Folders stand before files, and case does not count among the names: "arşiv" comes before
    // "Sayaç" although a capital S has the lower code.
    ASSERT_TRUE(shows({QStringLiteral("arşiv"), QStringLiteral("Sayaç"), QStringLiteral("notlar.txt")}))
        << shown().join(u'|').toStdString();
    // The folder in row 0 is empty, yet it reports children as long as it has not been opened.
    EXPECT_TRUE(model.hasChildren(model.index(0, 0)));
    EXPECT_FALSE(model.hasChildren(model.index(2, 0)));

    // A folder opened: its rows are read; its changes are followed too.
    const QModelIndex meter = model.index(root.filePath(QStringLiteral("Sayaç")));
    ASSERT_TRUE(model.canFetchMore(meter));
    model.fetchMore(meter);
    ASSERT_TRUE(shows({QStringLiteral("1-TABLO")}, meter));
    makeFile(QStringLiteral("Sayaç/a.xls"));
    ASSERT_TRUE(shows({QStringLiteral("1-TABLO"), QStringLiteral("a.xls")}, meter));
    EXPECT_EQ(model.filePath(model.index(1, 0, meter)), root.filePath(QStringLiteral("Sayaç/a.xls")));

    // Counting starts after the first rows are in, so it covers only the changes that follow.
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Ekran")));
    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("arşiv"))).removeRecursively());
    ASSERT_TRUE(shows({QStringLiteral("Ekran"), QStringLiteral("Sayaç"), QStringLiteral("notlar.txt")}));
    // The index is looked up again by its path, because a plain QModelIndex may not be used after
    // rows have come or gone.
    EXPECT_EQ(shown(model.index(root.filePath(QStringLiteral("Sayaç")))),
              (QStringList{QStringLiteral("1-TABLO"), QStringLiteral("a.xls")}))
        << "an open folder stays open while the rows beside it change";
    // A reset would make a view forget its open folders and its selection, so changes have to
    // arrive as rows inserted and removed.
    EXPECT_EQ(resets, 0);
}

TEST_F(FolderTreeModelTest, AFolderThatWentAndCameBackIsFollowedAgain)
{
    const QString data = root.filePath(QStringLiteral("VLOKData"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/A")));
    model.setRootPath(data);
    ASSERT_TRUE(shows({QStringLiteral("A")}));
    ASSERT_TRUE(QDir(data).removeRecursively());
    // Waiting for the empty list first makes sure that the rows seen later are not left over from
    // the old folder.
    ASSERT_TRUE(shows({}));

    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/B")));
    // The path is the same as before, and setting it again must still make the model read the new
    // folder.
    model.setRootPath(data);
    ASSERT_TRUE(shows({QStringLiteral("B")}));
    // C is made after B was shown, so it can appear only if the new folder is followed and not
    // just read once.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/C")));
    EXPECT_TRUE(shows({QStringLiteral("B"), QStringLiteral("C")}));
}

} // namespace

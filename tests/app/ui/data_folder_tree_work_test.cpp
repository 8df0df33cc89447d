// The data-files tree of the reading tab ("Sayaç Verileri") while meter
// folders come into the data folder: the work it costs the window thread
// grows with the new folders, never with the folders already there, and it
// shows every folder, in the order it always had.
#include "app/main_window.h"
#include "app/ribbon_tabs.h"
#include "app/ui/ribbon.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"
#include "support/event_wait.h"
#include "support/folder_read_count.h"
#include "support/kept_grab.h"
#include "support/main_window_in_language.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// What the new folders cost the window thread: the folder entries it read,
// the times the tree's model was reset or put in another order (a sort), the
// rows those sorts put in order and the rows it was told of.
struct TreeWork
{
    qint64 entriesRead = 0;
    int resets = 0;
    int sorts = 0;
    qint64 rowsSorted = 0;
    qint64 rowsShown = 0;
};

std::ostream &operator<<(std::ostream &out, const TreeWork &work)
{
    return out << work.entriesRead << " entries read, " << work.resets << " resets, " << work.sorts << " sorts of "
               << work.rowsSorted << " rows, " << work.rowsShown << " rows shown";
}

QString meterFolderName(int i)
{
    return QStringLiteral("%1_Sayaç %2").arg(70010001 + i).arg(i);
}

// A meter folder as a run leaves it: the folder of a reading kind and a
// sheet in it.
void makeMeterFolder(const QString &parent, int i)
{
    const QString kind = parent + u'/' + meterFolderName(i) + QStringLiteral("/1-TABLO");
    ASSERT_TRUE(QDir().mkpath(kind)) << kind.toStdString();
    QFile sheet(kind + QStringLiteral("/1-Lst_%1_TABLO.xls").arg(70010001 + i));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
}

// How new meter folders come into the data folder.
struct FolderArrival
{
    const char *name;
    // Made beside the data folder and then moved in, as an operator copies
    // them in; else made in place one by one, as a run makes them.
    bool copiedIn;
    // Folders that come between two turns of the window's event loop.
    int perTurn;
};

void PrintTo(const FolderArrival &arrival, std::ostream *out)
{
    *out << arrival.name;
}

class DataFolderTreeTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
    }
    void TearDown() override
    {
        m_window.reset();
        m_dm.reset();
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    TfMain &openWindow(int dil = 0)
    {
        m_window = mainWindowInLanguage(m_dm.get(), dil);
        m_window->resize(1280, 800);
        m_window->show();
        return *m_window;
    }

    QAbstractItemModel &tree() const { return *m_window->fileTree()->model(); }
    QModelIndex top() const { return m_window->fileTree()->rootIndex(); }
    int topRows() const { return tree().rowCount(top()); }

    // The names the tree shows below the row.
    QStringList shownNames(const QModelIndex &parent) const
    {
        QStringList names;
        for (int row = 0; row < tree().rowCount(parent); ++row)
            names << tree().index(row, 0, parent).data().toString();
        return names;
    }

    std::unique_ptr<TfDm> m_dm;
    std::unique_ptr<TfMain> m_window;
};

class DataFolderTreeWorkTest : public DataFolderTreeTest, public ::testing::WithParamInterface<FolderArrival>
{
protected:
    // A window on a data folder of a few folders, then `folders` new meter
    // folders coming in; the work counted from the first new folder until
    // the tree shows the last one.
    TreeWork workFor(int folders)
    {
        // The folders of an earlier count are put aside (moved, not removed:
        // removing thousands of folders is slow on a loaded disk).
        const QString data = dataFolder();
        const QString staging = pathIn(QStringLiteral("copied%1").arg(folders));
        EXPECT_TRUE(!QFileInfo::exists(data)
                    || QDir().rename(data, pathIn(QStringLiteral("counted%1").arg(folders))));
        EXPECT_TRUE(QDir().mkpath(data + QStringLiteral("/Ekran")));
        EXPECT_TRUE(QDir().mkpath(data + QStringLiteral("/Rapor")));
        if (GetParam().copiedIn) {
            for (int i = 0; i < folders; ++i)
                makeMeterFolder(staging, i);
        }
        openWindow();
        EXPECT_TRUE(spinUntil([this] { return topRows() == 2; }));

        TreeWork work;
        QAbstractItemModel &model = tree();
        const QModelIndex shownTop = top();
        const QMetaObject::Connection connections[] = {
            QObject::connect(&model, &QAbstractItemModel::modelReset, [&work] { ++work.resets; }),
            QObject::connect(&model, &QAbstractItemModel::layoutChanged,
                             [&work, &model, shownTop] {
                                 ++work.sorts;
                                 work.rowsSorted += model.rowCount(shownTop);
                             }),
            QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                             [&work, shownTop](const QModelIndex &parent, int first, int last) {
                                 if (parent == shownTop)
                                     work.rowsShown += last - first + 1;
                             }),
        };
        {
            const FolderReadCount reads;
            for (int i = 0; i < folders; ++i) {
                if (GetParam().copiedIn)
                    EXPECT_TRUE(QDir().rename(staging + u'/' + meterFolderName(i), data + u'/' + meterFolderName(i)));
                else
                    makeMeterFolder(data, i);
                if ((i + 1) % GetParam().perTurn == 0)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            EXPECT_TRUE(spinUntil([&] { return topRows() == 2 + folders; }, std::chrono::seconds(120)))
                << topRows() << " rows of " << 2 + folders;
            work.entriesRead = reads.entries();
        }
        for (const QMetaObject::Connection &connection : connections)
            QObject::disconnect(connection);
        m_window.reset();
        return work;
    }
};

// The tree reads and sorts no folder on the window thread: what a folder of
// thousands holds is read, compared and put in order on the tree's own
// thread, and the window gets the new rows in batches. A tree that read the
// data folder again at each new folder would read N² entries for N folders.
TEST_P(DataFolderTreeWorkTest, NewMeterFoldersCostTheWindowWorkInProportionToThem)
{
    constexpr int kFolders = 1000;
    const TreeWork atN = workFor(kFolders);
    const TreeWork at4N = workFor(4 * kFolders);
    EXPECT_EQ(atN.rowsShown, kFolders) << atN;
    EXPECT_EQ(at4N.rowsShown, 4 * kFolders) << at4N;
    // Room for a small folder that something else on the window thread
    // looks through meanwhile; the data folder is thousands of entries.
    constexpr double kOtherReads = 100;
    EXPECT_LE(double(at4N.entriesRead), 4.5 * double(atN.entriesRead) + kOtherReads) << atN << " / " << at4N;
    EXPECT_LE(double(at4N.resets), 4.5 * double(atN.resets)) << atN << " / " << at4N;
    EXPECT_LE(double(at4N.sorts), 4.5 * double(atN.sorts)) << atN << " / " << at4N;
    EXPECT_LE(double(at4N.rowsSorted), 4.5 * double(atN.rowsSorted)) << atN << " / " << at4N;
    EXPECT_LE(double(at4N.rowsShown), 4.5 * double(atN.rowsShown)) << atN << " / " << at4N;
}

INSTANTIATE_TEST_SUITE_P(Arrivals, DataFolderTreeWorkTest,
                         ::testing::Values(FolderArrival{"ARunMakesThemOneByOne", false, 25},
                                           FolderArrival{"AnOperatorCopiesThemIn", true, 400}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// The tree shows the folders first, then the files, each by name as a person
// reads it (case ignored, "M2" before "M10"), and a folder's files when it
// is opened; after another tab was shown it shows them all the same.
class DataFolderTreeLookTest : public DataFolderTreeTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DataFolderTreeLookTest, ShowsFoldersThenFilesInReadingOrder)
{
    const QString data = dataFolder();
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Ekran")));
    for (const int i : {9, 1, 0, 10})
        makeMeterFolder(data, i);
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/rapor")));
    QFile note(data + QStringLiteral("/Notlar.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    QFile hidden(data + QStringLiteral("/.gizli"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));

    TfMain &window = openWindow(GetParam());
    ASSERT_TRUE(spinUntil([this] { return topRows() == 7; })) << shownNames(top()).join(u'|').toStdString();
    window.ribbon()->setCurrentTab(static_cast<int>(RibbonTab::Veri));
    QCoreApplication::processEvents();
    window.ribbon()->setCurrentTab(static_cast<int>(RibbonTab::Oku));
    QCoreApplication::processEvents();

    const QStringList expected{QStringLiteral("70010001_Sayaç 0"), QStringLiteral("70010002_Sayaç 1"),
                               QStringLiteral("70010010_Sayaç 9"), QStringLiteral("70010011_Sayaç 10"),
                               QStringLiteral("Ekran"),           QStringLiteral("rapor"),
                               QStringLiteral("Notlar.txt")};
    ASSERT_EQ(shownNames(top()), expected);

    // A meter folder opened, and its reading kind: the sheet shows.
    QTreeView *view = window.fileTree();
    const QModelIndex meter = tree().index(1, 0, top());
    view->expand(meter);
    ASSERT_TRUE(spinUntil([&] { return tree().rowCount(meter) == 1; }));
    const QModelIndex kind = tree().index(0, 0, meter);
    EXPECT_EQ(kind.data().toString(), QStringLiteral("1-TABLO"));
    view->expand(kind);
    ASSERT_TRUE(spinUntil([&] { return tree().rowCount(kind) == 1; }));
    EXPECT_EQ(tree().index(0, 0, kind).data().toString(), QStringLiteral("1-Lst_70010002_TABLO.xls"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    keepGrab(window, QStringLiteral("data_folder_tree_%1.png").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, DataFolderTreeLookTest, ::testing::Values(0, 1, 2));

} // namespace

// The raw readouts' grid and the data folder's tree on the main window: the
// grid follows the selected meter and the readings stored, its menu writes a
// readout as text and parses it again through the writers, and the tree's
// double click opens sheets and text files and explores folders.
#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/raw_readout_grid.h"
#include "app/reading_engine.h"
#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "platform/ui/folder_tree_model.h"
#include "readings/reading_writers.h"
#include "readings/ui/raw_readout_commands.h"
#include "readings/views/raw_readout_model.h"
#include "support/event_wait.h"
#include "support/kept_grab.h"
#include "support/main_window_in_language.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// STX and ETX, the control characters that enclose a data block in the meter protocol.
const QChar kStx(0x02);
const QChar kEtx(0x03);

// Wraps the lines as a meter sends them: identification, STX, the data lines, the closing "!" line
// and ETX. The final X stands in the place of the block check character and is the same for any
// lines, not computed from them.
QString tableReadout(const QStringList &lines)
{
    return QStringLiteral("/ABC5XYZ\r\n") + kStx + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n!\r\n")
           + kEtx + u'X';
}

// A readout that still carries the sign-on exchange before its data block. The backtick is the
// check character of that exchange: 0x50^0x30^0x02^0x28^0x29^0x03 = 0x60. In the profile header,
// (2) is followed by two pairs of code and unit, and each of the two lines after it holds two
// values.
QString osfReadout()
{
    return QStringLiteral("/ABC5XYZ\r\n") + QChar(0x01) + QStringLiteral("P0") + kStx + QStringLiteral("()") + kEtx
           + u'`' + QChar(0x06) + kStx
           + QStringLiteral("P.01(240315000000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)\r\n(1)(2)\r\n(3)(4)\r\n") + kEtx
           + u'X';
}

// Gives each test one meter with three raw rows and a window whose outward effects are recorded
// instead of shown. Tests call openWindow first, then choose a row, trigger its menu action and
// let settle finish the work before they look at files or tables.
class MainWindowRawTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        // The rows are written before a window exists, so the grid finds them on its first load.
        // The hold ends with this method and gives the connection back.
        ConnectionHold hold(m_dm->conQDB1());
        Database &db = hold.db();
        db.exec("INSERT INTO Meter (Id, SerialNumber, MeterCode, Mult) VALUES (1, '61001234', 'Şişli Trafo', 2)");
        const auto raw = [&db](const char *at, const QString &text, const char *type) {
            db.prepare("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES (1, :at, :text, :type)")
                .bind(":at", QString::fromLatin1(at))
                .bind(":text", text)
                .bind(":type", QString::fromLatin1(type))
                .execute();
        };
        // The three rows are stored out of time order, 16, 17 and 15 March, so a grid that merely
        // kept the order of insertion would fail the newest-first test.
        raw("2024-03-16 08:00:00", osfReadout(), "OSF");
        raw("2024-03-17 09:30:15", tableReadout({QStringLiteral("0.0.0(61001234)"), QStringLiteral("1.8.0(000123.456*kWh)")}),
            "TABLO");
        // This text has no control characters and is full of Turkish letters, so its export also
        // passes through the encoding of the file.
        raw("2024-03-15 07:45:00", QStringLiteral("/ABC5XYZ\r\nP.211(ölçüm ığdır şeker)"), "P.211");
    }
    void TearDown() override
    {
        // The window goes before the data module it points to. The language is set back because it
        // outlives the window and would carry over into the next test.
        m_window.reset();
        m_dm.reset();
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    // The window with its meter selected and the meter's raw rows shown.
    TfMain &openWindow(int dil = 0)
    {
        // Opens the window in the given language and returns once the meter and its raw rows are
        // loaded. The waits use EXPECT because ASSERT cannot be used in a function that returns a
        // value, so after a timeout the test goes on with an incomplete window.
        m_window = mainWindowInLanguage(m_dm.get(), dil);
        // Opened paths and messages go into lists, so no outside program starts and no dialog
        // holds up the test.
        m_window->readingsHost().setFileOpener([this](const QString &path) { m_opened << path; });
        m_window->rawReadoutCommands()->setPresenter(
            [this](const QString &, const QString &message) { m_shown << message; });
        m_window->resize(1400, 900);
        m_window->show();
        // The meter list fills through the event loop, so selecting before its row is there would
        // select nothing. The selection then brings in the three raw rows, which are waited for in
        // turn.
        EXPECT_TRUE(spinUntil([this] { return m_window->meterModel()->rowCount() == 1; }));
        QTableView *meters = m_window->meterView()->table();
        meters->setCurrentIndex(meters->model()->index(0, 0));
        EXPECT_TRUE(spinUntil([this] { return rawModel().rowCount() == 3; }));
        return *m_window;
    }

    // Dereferences the window, so it may be used only after openWindow.
    RawReadoutModel &rawModel() const { return m_window->rawReadoutGrid()->model(); }

    // Finds the row by its type, so tests do not depend on the sort order. The first match wins;
    // without a match the test is marked as failed but continues with the selection it had.
    void chooseRawRow(const QString &type)
    {
        for (int row = 0; row < rawModel().rowCount(); ++row) {
            if (rawModel().rawRow(row)->rType == type) {
                m_window->rawReadoutTable()->setCurrentIndex(rawModel().index(row, 0));
                return;
            }
        }
        ADD_FAILURE() << "no raw row of type " << type.toStdString();
    }

    QAction *menuAction(const char *name) const
    {
        // The actions are searched under the table, not the whole window. An unknown name gives
        // null.
        return m_window->rawReadoutTable()->findChild<QAction *>(QLatin1String(name));
    }

    // Lets the writers and their file thread finish and their completions run.
    void settle()
    {
        // The wait covers the writers' own threads, while their completions need this thread's
        // event loop, hence the passes after it. A timeout leaves only this helper; the calling
        // test still runs on to its own checks.
        ASSERT_TRUE(m_window->readingEngine().writers().waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    int count(const char *sql) const
    {
        ConnectionHold hold(m_dm->conQDB1());
        Statement q = hold.db().prepare(sql);
        // A query without a row gives -1, which cannot be mistaken for a count of 0.
        return q.step() ? q.integer(0) : -1;
    }

    // The folder name joins serial number and description of the seeded meter with an underscore,
    // so it must change together with the row in SetUp.
    QString meterFolder() const { return productPath() + QString::fromUtf8("/VLOKData/61001234_Şişli Trafo"); }

    // The tree's row of the path once the tree shows it: each folder on the
    // way is opened, as a person opens it, and read on the tree's thread.
    QModelIndex revealInTree(const QString &path) const
    {
        FolderTreeModel *model = m_window->fileTreeModel();
        QString at = model->rootPath();
        // The path must lie below the root; the +1 skips the slash after it. With root /d and path
        // /d/a/b the names are a and b: /d/a is awaited and expanded, then /d/a/b. Expanding
        // before the next wait matters, since a closed folder's children need not be loaded. A
        // name that does not appear within 20 seconds ends the walk with an invalid index.
        for (const QString &name : path.mid(at.size() + 1).split(u'/')) {
            at += u'/' + name;
            if (!spinUntil([&] { return model->index(at).isValid(); }, std::chrono::seconds(20)))
                return {};
            m_window->fileTree()->expand(model->index(at));
        }
        return model->index(path);
    }

    std::unique_ptr<TfDm> m_dm;
    // Declared after the data module, so the window is destroyed first even without TearDown.
    std::unique_ptr<TfMain> m_window;
    QStringList m_opened;
    QStringList m_shown;
};

// Row 0 must be the reading of 17 March and row 2 that of 15 March. Column 1 shows a readout of
// several lines, yet its display text may not contain a line feed.
TEST_F(MainWindowRawTest, TheGridShowsTheSelectedMetersReadoutsNewestFirst)
{
    TfMain &window = openWindow();
    ASSERT_NE(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSVeri")), nullptr);
    EXPECT_TRUE(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSVeri"))->isVisible());
    EXPECT_EQ(rawModel().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Okuma Tarihi"));
    EXPECT_EQ(rawModel().index(0, 0).data().toString(), QStringLiteral("17.03.2024 09:30:15"));
    EXPECT_EQ(rawModel().index(0, 2).data().toString(), QStringLiteral("TABLO"));
    EXPECT_EQ(rawModel().index(2, 2).data().toString(), QStringLiteral("P.211"));
    EXPECT_FALSE(rawModel().index(0, 1).data().toString().contains(u'\n'));
    // No readout chosen: the menu offers nothing to run.
    window.pm2Popup();
    EXPECT_FALSE(menuAction("acText")->isEnabled());
    EXPECT_FALSE(menuAction("acExcel")->isEnabled());
}

// The action only hands the row over, so the list of opened files is still empty right after the
// trigger and is filled by the completion that settle lets run.
TEST_F(MainWindowRawTest, TextExportWritesTheRowIntoItsKindFolderAndOpensIt)
{
    TfMain &window = openWindow();
    chooseRawRow(QStringLiteral("OSF"));
    window.pm2Popup();
    ASSERT_NE(menuAction("acText"), nullptr);
    EXPECT_EQ(menuAction("acText")->text(), QStringLiteral("Text Aktar"));
    EXPECT_EQ(menuAction("acExcel")->text(), QStringLiteral("Excel'e Aktar"));
    ASSERT_TRUE(menuAction("acText")->isEnabled());
    menuAction("acText")->trigger();
    EXPECT_TRUE(m_opened.isEmpty()) << "written on the file thread";
    settle();
    // The name is built from the row, not from the time of the export: 2024-03-16 08:00:00 becomes
    // 2024_0316_080000, followed by serial number and type.
    const QString path = meterFolder() + QStringLiteral("/2-OSF/2024_0316_080000_61001234_OSF_ham.txt");
    EXPECT_EQ(m_opened, QStringList{path});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("16.03.2024 08:00:00;/ABC5XYZ")));
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_F(MainWindowRawTest, ReparseStoresTheRowsThroughTheWriters)
{
    TfMain &window = openWindow();
    QList<ReadingStored> stored;
    // Collects the writers' signals in order, so the two re-parses can be told apart by the kind
    // each one reports.
    QObject::connect(&window.readingEngine().writers(), &ReadingWriters::readingStored,
                     [&stored](const ReadingStored &reading) { stored << reading; });

    chooseRawRow(QStringLiteral("TABLO"));
    menuAction("acExcel")->trigger();
    settle();
    // The stored readout has two data lines, 0.0.0 and 1.8.0, which become two index rows.
    EXPECT_EQ(count("SELECT count(*) FROM MeterTable WHERE MeterId = 1"), 2);
    EXPECT_TRUE(QFile::exists(meterFolder() + QStringLiteral("/1-TABLO/1-Lst_61001234_TABLO.xls")));

    // The OSF readout is stored by the writer; with no template in the
    // product folder its sheet comes from the one the station ships.
    chooseRawRow(QStringLiteral("OSF"));
    menuAction("acExcel")->trigger();
    settle();
    // One row for each of the profile's two value lines.
    EXPECT_EQ(count("SELECT count(*) FROM OsfData WHERE MeterId = 1"), 2);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.at(0).kinds.testFlag(ReadingKind::Index));
    EXPECT_TRUE(stored.at(1).kinds.testFlag(ReadingKind::Osf));
    EXPECT_TRUE(m_shown.isEmpty()) << m_shown.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(meterFolder() + QStringLiteral("/2-OSF/1-Lst_61001234_OSF.xls")));
    EXPECT_EQ(count("SELECT count(*) FROM MeterRL"), 3) << "a re-parse adds no raw row";
}

// Feeds the window's channel handlers directly, with no channel involved, so the two occasions for
// a reload are tested apart: a finished reading brings the fourth row, the end of a session the
// fifth.
TEST_F(MainWindowRawTest, AReadingStoredOutsideARunRefreshesTheGrid)
{
    TfMain &window = openWindow();
    TSayacKontekst ctx;
    ctx.SayId = 1;
    ctx.SaySer = QStringLiteral("61001234");
    ctx.SayDes = QString::fromUtf8("Şişli Trafo");
    ctx.Grup = QStringLiteral("TABLO");
    // Asks for both the raw text and the parsed values to be stored; the grid check below depends
    // on the raw one.
    ctx.HamVeriKaydet = true;
    ctx.VTKaydet = true;
    window.HandleKanalReadDone(nullptr, ctx, tableReadout({QStringLiteral("1.8.0(000124.000*kWh)")}), true, QString());
    settle();
    EXPECT_TRUE(spinUntil([this] { return rawModel().rowCount() == 4; }));

    // A raw row stored by another road shows at the next session's end.
    {
        // Plain SQL passes by the writers, so no signal tells the grid about this row and only the
        // handler called next can bring it in. The braces give the connection back before that
        // call.
        ConnectionHold hold(m_dm->conQDB1());
        hold.db().exec("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                       "VALUES (1, '2024-03-18 10:00:00', 'x', 'SERVIS')");
    }
    window.HandleKanalSessionDone(nullptr);
    EXPECT_TRUE(spinUntil([this] { return rawModel().rowCount() == 5; }));
}

// Goes straight to the raw writer, leaving out the window's handlers, so the fourth row can appear
// only if the write itself makes the grid reload.
TEST_F(MainWindowRawTest, EachRawWriteReopensTheGrid)
{
    TfMain &window = openWindow();
    TSayacKontekst ctx;
    ctx.SayId = 1;
    ctx.SaySer = QStringLiteral("61001234");
    // Written as a run's reading is: nothing else asks the grid to reload.
    window.readingEngine().writers().pDBWriteMeterRawAsync(ctx, tableReadout({QStringLiteral("1.8.0(000125.000*kWh)")}),
                                                           QStringLiteral("TABLO"));
    settle();
    EXPECT_TRUE(spinUntil([this] { return rawModel().rowCount() == 4; }));
}

TEST_F(MainWindowRawTest, DoubleClickOpensSheetsAndTextFilesAndExploresFolders)
{
    TfMain &window = openWindow();
    const QString folder = meterFolder() + QStringLiteral("/1-TABLO");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Empty files are enough, because the choice is made by name. The list mixes endings that open
    // with two that do not: d.csv and the upper-case Rapor.XLS.
    const QStringList names{QStringLiteral("a.xls"), QStringLiteral("b.txt"), QStringLiteral("c.xlsx"),
                            QStringLiteral("Rapor.XLS"), QStringLiteral("d.csv")};
    for (const QString &name : names) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTreeView *tree = window.fileTree();
    const auto doubleClick = [&](const QString &path) {
        const QModelIndex index = revealInTree(path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        tree->setCurrentIndex(index);
        // Emits the view's signal with the index itself, so the test needs no visible row or mouse
        // position.
        Q_EMIT tree->doubleClicked(index);
    };
    for (const QString &name : names)
        doubleClick(folder + u'/' + name);
    doubleClick(folder);
    // Exact comparison, in click order: the missing Rapor.XLS shows that the ending is matched by
    // case, and the folder comes last because it was clicked last.
    EXPECT_EQ(m_opened, (QStringList{folder + QStringLiteral("/a.xls"), folder + QStringLiteral("/b.txt"),
                                     folder + QStringLiteral("/c.xlsx"), folder}));
}

// The reading tab with both panels filled, in each language, for a look.
class MainWindowRawLookTest : public MainWindowRawTest, public ::testing::WithParamInterface<int>
{
};

// Exporting the P.211 row first gives the tree something to show, as that text lands in the
// meter's 4-LOG folder.
TEST_P(MainWindowRawLookTest, ReadingTabShowsBothPanels)
{
    TfMain &window = openWindow(GetParam());
    chooseRawRow(QStringLiteral("P.211"));
    menuAction("acText")->trigger();
    settle();
    const QModelIndex log = revealInTree(meterFolder() + QStringLiteral("/4-LOG"));
    ASSERT_TRUE(log.isValid());
    // A valid index for the folder does not mean its contents are read yet, so the picture waits
    // for at least one child.
    EXPECT_TRUE(spinUntil([&] { return window.fileTreeModel()->rowCount(log) > 0; }));
    QCoreApplication::processEvents();
    // Compared with the language resource instead of a literal, so the same check holds in all
    // three languages.
    EXPECT_EQ(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSVeri"))->windowTitle(),
              GetLangResText(156));
    keepGrab(window, QStringLiteral("main_window_raw_%1.png").arg(GetParam()));
}

// The values are the language numbers handed to openWindow and also tell the saved pictures apart.
INSTANTIATE_TEST_SUITE_P(Languages, MainWindowRawLookTest, ::testing::Values(0, 1, 2));

} // namespace

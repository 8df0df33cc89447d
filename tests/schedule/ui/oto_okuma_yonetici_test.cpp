/*
 * Drives the group manager window through its widgets and checks the outcome in the window, in the
 * manager behind it and in the database. The base fixture fills the meter table and ties a
 * scheduler and a manager to one fixed clock; makeWindow() attaches a window to them and answers
 * the connection choice without a dialog. Tests then click buttons or pick presets and compare
 * states. Two parameterized fixtures reuse that setup, one to grab a picture per language, the
 * other to measure controls on several desktop sizes.
 */
#include "schedule/ui/oto_okuma_yonetici.h"

#include "../groups/groups_db_fixture.h"
#include "platform/window_fit.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "support/kept_grab.h"
#include "util/lang_res.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Three meters share one TCP/IP address and a fourth has none, so a group made for that address
// must hold exactly three.
class OtoOkumaYoneticiTest : public GroupsDbFixture
{
protected:
    // The base SetUp() comes first because the connection and addMeter() are used here. The
    // manager gets its scheduler and connection before a window is attached to it.
    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        // With the timer stopped, no job can fire on its own while a test processes events.
        cron.timer().stop();
        manager.SetCronScheduler(&cron);
        manager.setConnection(&conQDB1());
        for (const char *serial : {"70010001", "70010002", "70010003"}) {
            MeterRow row;
            row.comType = QStringLiteral("TCPIP");
            row.clist = QString();
            row.ip = QStringLiteral("127.0.0.1");
            row.port = 4059;
            row.serial = QString::fromLatin1(serial);
            row.code = QStringLiteral("Şebeke ölçüm çıkışı");
            row.autoRead = false;
            addMeter(row);
        }
        // This meter is given no address, which keeps it out of the group of three that the tests
        // create.
        addMeter({.autoRead = false, .serial = QStringLiteral("80020001"), .code = QStringLiteral("Güneş İç")});
    }

    void TearDown() override
    {
        // Several tests compare Turkish texts such as "Aktif" without choosing a language, so they
        // rely on 0 being restored.
        SetLangResDil(0);
        GroupsDbFixture::TearDown();
    }

    // Builds a window on the fixture's manager and scheduler. The window holds pointers to fixture
    // members, so a test has to let go of it before the fixture ends, as a local unique_ptr does.
    std::unique_ptr<TfrmOtoOkumaYonetici> makeWindow()
    {
        // The first hook counts its calls in mainRefreshes; the second does nothing here.
        auto window = std::make_unique<TfrmOtoOkumaYonetici>(&conQDB1(), TfrmOtoOkumaYonetici::Hooks{
                                                                              [this] { ++mainRefreshes; }, [] {}});
        window->operations().setManager(&manager, &cron);
        // Picks the first row whose key starts with "TCP@" and reports true; with no such row it
        // leaves the key alone and reports false.
        window->connectionChooserOverride = [](const std::vector<TBaglantiInfo> &rows, QString &key) {
            for (const TBaglantiInfo &row : rows) {
                if (row.BagKey.startsWith(QStringLiteral("TCP@"))) {
                    key = row.BagKey;
                    return true;
                }
            }
            return false;
        };
        // The manager was attached after construction, so the window is refreshed once to show its
        // state.
        window->RefreshAfterExternalChange();
        return window;
    }

    // Declared before the scheduler and the manager, whose clocks read it through this. It stays
    // at 14:29:30 unless a test changes it, half a minute before the next quarter hour.
    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 29, 30));
    TmaxCron cron{[this] { return now; }};
    // Declared after cron, so it is destroyed first and its scheduler pointer stays valid for its
    // whole life.
    TOtoOkumaManager manager{[this] { return now; }};
    int mainRefreshes = 0;
};

TEST_F(OtoOkumaYoneticiTest, PresetsAndAdvisorFollowTheEdit)
{
    auto window = makeWindow();
    window->cronEdit()->setReadOnly(false);
    // setText() emits textChanged but not textEdited, so this checks that the preset list follows
    // a change made by code as well as typing.
    window->cronEdit()->setText(QStringLiteral("0 0 0 * * *"));
    EXPECT_EQ(window->presetList()->currentIndex(), 0);
    // Entry 9 cannot be kept as a choice: the list falls back to 0, the entry that matches the
    // expression still in the edit.
    window->presetList()->setCurrentIndex(9);
    EXPECT_EQ(window->presetList()->currentIndex(), 0);
    // A real preset works the other way round: it writes its expression into the edit, locks the
    // edit, and updates the rule text and the reading code.
    window->presetList()->setCurrentIndex(1);
    EXPECT_EQ(window->cronEdit()->text(), QStringLiteral("0 * * * * *"));
    EXPECT_TRUE(window->cronEdit()->isReadOnly());
    EXPECT_TRUE(window->ruleLabel()->text().startsWith(QStringLiteral("KURAL [1 dk")));
    EXPECT_EQ(window->readingCode()->text(), QStringLiteral("100000000000"));
    // Entry 14 unlocks the edit again, so an expression can be typed by hand.
    window->presetList()->setCurrentIndex(14);
    EXPECT_FALSE(window->cronEdit()->isReadOnly());
}

TEST_F(OtoOkumaYoneticiTest, CreateApplyAndStartAGroupThroughTheWindow)
{
    auto window = makeWindow();
    // One click has to create the group, select it and assign the three meters that share the
    // chosen connection.
    window->button("btnYeniGrupEkle")->click();
    ASSERT_EQ(manager.GrupSayisi(), 1);
    EXPECT_EQ(window->selectedGroupId(), manager.GrupByIndex(0)->GrupId());
    EXPECT_EQ(manager.GrupByIndex(0)->SayacSay(), 3);
    EXPECT_EQ(window->metersTable()->model()->rowCount(), 3);

    window->presetList()->setCurrentIndex(5); // every 15 minutes
    // Choosing a preset changes only the edit; the click is what brings the expression into the
    // group.
    window->button("btnCronUygula")->click();
    EXPECT_EQ(manager.GrupByIndex(0)->CronExpr, QStringLiteral("0 */15 * * * *"));
    EXPECT_EQ(window->statusText(), langResFormat(77, {QStringLiteral("0 */15 * * * *")}))
        << "the operation's report outlasts the refresh";
    window->button("btnTumBaslat")->click();
    EXPECT_TRUE(manager.HerhangiBiriAktifMi());
    EXPECT_EQ(window->statusText(), GetLangResText(65));
    // Column 4 of the groups table shows the group's state.
    EXPECT_EQ(window->groupsTable()->model()->index(0, 4).data().toString(), QStringLiteral("Aktif"));
    // With everything running, the start button is disabled and the stop button enabled.
    EXPECT_FALSE(window->button("btnTumBaslat")->isEnabled());
    EXPECT_TRUE(window->button("btnTumDurdur")->isEnabled());
    EXPECT_GT(mainRefreshes, 0);
}

// The second hook throws while a group is being deleted. The error must not escape the click, and
// the deletion must be complete in the manager, in the database and in the status text.
TEST_F(OtoOkumaYoneticiTest, AFailingPostAfterFreeingTheConnectionLeavesTheDeletionDone)
{
    // Declared before the window, since the hook keeps a reference to it.
    int posts = 0;
    auto window = std::make_unique<TfrmOtoOkumaYonetici>(
        &conQDB1(), TfrmOtoOkumaYonetici::Hooks{[] {}, [&posts] {
                                                    ++posts;
                                                    throw std::runtime_error("web service unreachable");
                                                }});
    window->operations().setManager(&manager, &cron);
    // Takes the first row whatever its kind; the meters added in SetUp() supply the rows.
    window->connectionChooserOverride = [](const std::vector<TBaglantiInfo> &rows, QString &key) {
        key = rows.front().BagKey;
        return true;
    };
    // Answers yes to the delete question, so no dialog waits for a user.
    window->confirmDeleteOverride = [] { return true; };
    window->RefreshAfterExternalChange();
    window->button("btnYeniGrupEkle")->click();
    ASSERT_EQ(manager.GrupSayisi(), 1);

    window->button("btnGrupSil")->click();
    // Exactly one call: the failed post is not repeated during the click.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(manager.GrupSayisi(), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("0")});
    // The group's meters must also have lost their automatic reading mark, not just their job row.
    EXPECT_EQ(rows("SELECT count(*) FROM Meter WHERE Auto = 1"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(window->statusText(), langResFormat(64, {1}));
}

// The name serves twice, as the test's suffix and in the picture's file name: "de" gives
// panels_group_manager_de.png.
struct GrabCase
{
    const char *name;
    int dil;
};

class OtoOkumaYoneticiGrab : public OtoOkumaYoneticiTest, public ::testing::WithParamInterface<GrabCase>
{
};

// States no expectation of its own; it puts a group and a preset on screen and passes the window
// to keepGrab().
TEST_P(OtoOkumaYoneticiGrab, LooksRightInEachLanguage)
{
    SetLangResDil(GetParam().dil);
    auto window = makeWindow();
    window->button("btnYeniGrupEkle")->click();
    window->presetList()->setCurrentIndex(3);
    window->show();
    keepGrab(*window, QStringLiteral("panels_group_manager_%1.png").arg(QLatin1String(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Languages, OtoOkumaYoneticiGrab,
                         ::testing::Values(GrabCase{"tr", 0}, GrabCase{"en", 1}, GrabCase{"de", 2}),
                         [](const auto &param) { return std::string(param.param.name); });

// The name goes into the test name and the picture's file name, so it keeps to letters, digits and
// underscores, as GoogleTest requires of the former.
struct ScreenCase
{
    const char *name;
    int dil;
    QSize screen;
};

class OtoOkumaYoneticiScreen : public OtoOkumaYoneticiTest, public ::testing::WithParamInterface<ScreenCase>
{
protected:
    // The controls of the window that are shown smaller than their texts ask.
    static QStringList squeezedControls(const QWidget &window)
    {
        QStringList squeezed;
        for (QWidget *child : window.findChildren<QWidget *>()) {
            // isVisibleTo() skips controls hidden on purpose, such as the date row before a daily
            // schedule is set; their sizes mean nothing.
            if (!child->isVisibleTo(&window))
                continue;
            // Only widgets that carry text count; containers, tables and scroll bars may be
            // smaller than their hints.
            const bool control = qobject_cast<QAbstractButton *>(child) || qobject_cast<QLabel *>(child)
                                 || qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child);
            if (!control)
                continue;
            const auto *label = qobject_cast<QLabel *>(child);
            // A wrapping label has no fixed width to ask for, so only its height at the current
            // width is compared; the wanted width of 0 can't fail.
            QSize wanted = child->sizeHint();
            if (label && label->wordWrap())
                wanted = QSize(0, label->heightForWidth(label->width()));
            // Falling short in one direction is enough. A button of 80x24 with a hint of 92x24 is
            // listed with "80x24 < 92x24"; equal sizes pass.
            if (child->width() < wanted.width() || child->height() < wanted.height()) {
                const auto *button = qobject_cast<QAbstractButton *>(child);
                // Line edits and combo boxes are named by their object name, as their content may
                // be empty.
                const QString text = button ? button->text() : label ? label->text() : child->objectName();
                squeezed << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                                .arg(QLatin1String(child->metaObject()->className()), text)
                                .arg(child->width())
                                .arg(child->height())
                                .arg(wanted.width())
                                .arg(wanted.height());
            }
        }
        return squeezed;
    }
};

// Measures the window twice, without a group and with one plus the date row, because the second
// state needs more room.
TEST_P(OtoOkumaYoneticiScreen, EveryControlKeepsItsSizeAndThePagesScroll)
{
    SetLangResDil(GetParam().dil);
    auto window = makeWindow();
    // The window takes the place it would get on a desktop of this size.
    window->setGeometry(fitWindowRect(QSize(1200, 797), QRect(QPoint(0, 0), GetParam().screen), defaultWindowFrame()));
    window->show();
    QApplication::processEvents();
    // The frame counts too: at a screen height of 800, a client height of 797 would leave just 3
    // pixels for title bar and borders.
    EXPECT_LE(window->frameGeometry().width(), GetParam().screen.width());
    EXPECT_LE(window->frameGeometry().height(), GetParam().screen.height());
    EXPECT_EQ(squeezedControls(*window), QStringList()) << "no group";

    window->button("btnYeniGrupEkle")->click();
    ASSERT_GT(window->selectedGroupId(), 0);
    window->cronEdit()->setReadOnly(false);
    window->cronEdit()->setText(QStringLiteral("0 0 8 * * *")); // daily: the date row appears
    // The date row changes the layout, so the events run again before anything is measured.
    QApplication::processEvents();
    auto *dateRow = window->findChild<QLabel *>(QStringLiteral("lblTarihSec"));
    ASSERT_TRUE(dateRow && dateRow->isVisibleTo(window.get()));
    EXPECT_EQ(squeezedControls(*window), QStringList()) << "a group selected, the date row shown";
    EXPECT_FALSE(window->findChildren<QScrollArea *>().isEmpty());
    // The groups' page shows its buttons and the group's columns whole:
    // nothing lies beyond its right edge.
    QWidget *page = window->groupsTable();
    // Climbs to the scroll area around the table. The table itself doesn't end the loop, since
    // QTableView derives from QAbstractScrollArea and not from QScrollArea. Without such a parent,
    // page ends as null.
    while (page && !qobject_cast<QScrollArea *>(page))
        page = page->parentWidget();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(static_cast<QScrollArea *>(page)->horizontalScrollBar()->isVisible()) << "the groups' page";
    // The table has a scroll bar of its own, so columns could be cut off even when the page around
    // it fits.
    EXPECT_FALSE(window->groupsTable()->horizontalScrollBar()->isVisible()) << "the groups' columns";
    keepGrab(*window, QStringLiteral("group_manager_%1.png").arg(QLatin1String(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OtoOkumaYoneticiScreen,
    ::testing::Values(ScreenCase{"tr_1280x800", 0, {1280, 800}}, ScreenCase{"en_1280x800", 1, {1280, 800}},
                      ScreenCase{"de_1280x800", 2, {1280, 800}}, ScreenCase{"tr_1600x1000", 0, {1600, 1000}},
                      ScreenCase{"en_1600x1000", 1, {1600, 1000}}, ScreenCase{"de_1600x1000", 2, {1600, 1000}}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace

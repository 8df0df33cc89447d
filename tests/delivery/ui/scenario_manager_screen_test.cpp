// The scenario manager on a screen smaller than the window it asks for: it
// opens inside the screen, and each of its two save buttons can be reached
// and stores what its own page shows.
#include "platform/ui/screen_fit.h"
#include "platform/window_fit.h"

#include "scenario_window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

namespace {

class ScenarioManagerScreenTest : public ScenarioWindowFixture
{
protected:
    // The button can be seen in the window: shown, and (after its scroll
    // area brings it into view) inside the window's own area.
    static bool reachable(QWidget *window, QPushButton *button)
    {
        if (!button || !button->isVisibleTo(window) || !button->isEnabled())
            return false;
        for (QWidget *up = button->parentWidget(); up && up != window; up = up->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(up))
                area->ensureWidgetVisible(button);
        }
        QApplication::processEvents();
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        return window->rect().contains(inWindow);
    }
};

TEST_F(ScenarioManagerScreenTest, OpensWithinTheScreenInEveryLanguage)
{
    const int id = manager->CreateSenaryo(QStringLiteral("Gece Okuması"), QStringLiteral("0 */15 * * * *"),
                                          QStringLiteral("111000000000"), true, QString(), QString());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(available.width(), 1760) << "the test screen is smaller than the window's own size";
    for (int dil = 0; dil < 3; ++dil) {
        SetLangResDil(dil);
        std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
        window->showFor(id);
        QApplication::processEvents();
        EXPECT_LE(window->frameGeometry().width(), available.width()) << dil;
        EXPECT_LE(window->frameGeometry().height(), available.height()) << dil;
        EXPECT_TRUE(available.contains(window->geometry())) << dil;
        window->close();
    }
}

TEST_F(ScenarioManagerScreenTest, EachSaveButtonIsReachableAndStoresItsOwnPage)
{
    const int id = manager->CreateSenaryo(QStringLiteral("Gece"), QStringLiteral("0 0 3 * * *"),
                                          QStringLiteral("110000000000"), true, QString(), QString());
    std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
    window->showFor(id);
    QApplication::processEvents();

    // The notification page's button stores the e-mail settings it shows.
    auto *notificationSave = window->findChild<QPushButton *>(QStringLiteral("btnBildirimKaydet"));
    ASSERT_TRUE(reachable(window.get(), notificationSave));
    window->findChild<QLineEdit *>(QStringLiteral("edtEmailKonu"))->setText(QStringLiteral("Gece {TARIH}"));
    window->findChild<QLineEdit *>(QStringLiteral("edtEmailAlici"))->setText(QStringLiteral("Op@Example.com"));
    window->findChild<QCheckBox *>(QStringLiteral("chkEmailEtkin"))->click();
    notificationSave->click();
    EXPECT_EQ(rows("SELECT EmailEtkin || '|' || EmailAlici || '|' || EmailKonu FROM SenaryoAksiyon"),
              QStringList{QStringLiteral("1|op@example.com|Gece {TARIH}")});

    // The settings box's button stores the name and schedule it shows.
    auto *settingsSave = window->findChild<QPushButton *>(QStringLiteral("btnKaydet"));
    ASSERT_TRUE(reachable(window.get(), settingsSave));
    window->findChild<QLineEdit *>(QStringLiteral("edtSenaryoAd"))->setText(QStringLiteral("Gece 2"));
    settingsSave->click();
    EXPECT_EQ(rows("SELECT Ad FROM Senaryo"), QStringList{QStringLiteral("Gece 2")});
    // ... and leaves the stored e-mail settings as they were.
    EXPECT_EQ(rows("SELECT EmailKonu FROM SenaryoAksiyon"), QStringList{QStringLiteral("Gece {TARIH}")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    window->close();
}

class ScenarioManagerPagesTest : public ScenarioWindowFixture, public ::testing::WithParamInterface<int>
{
};

// At a 1280 × 800 desktop, every page of the window shows its controls
// within its width: no page needs its horizontal scroll bar.
TEST_P(ScenarioManagerPagesTest, EveryPageFitsItsWidthAt1280)
{
    SetLangResDil(GetParam());
    const int id = manager->CreateSenaryo(QStringLiteral("Deneme Senaryosu"), QStringLiteral("0 0 3 * * *"),
                                          QStringLiteral("110000000000"), true, QString(), QString());
    std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
    window->showFor(id);
    window->setGeometry(fitWindowRect(QSize(1760, 940), QRect(0, 0, 1280, 800), defaultWindowFrame()));
    QApplication::processEvents();
    QStringList tooWide;
    const auto checkPages = [&](const QString &where) {
        for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
            if (area->isVisibleTo(window.get()) && area->horizontalScrollBar()->maximum() > 0)
                tooWide << where + u' ' + area->objectName() + u':'
                               + QString::number(area->widget()->minimumSizeHint().width()) + u'>'
                               + QString::number(area->viewport()->width());
        }
    };
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QApplication::processEvents();
            checkPages(tabs->tabText(page));
        }
    }
    EXPECT_TRUE(tooWide.isEmpty()) << tooWide.join(QStringLiteral(", ")).toStdString();
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Languages, ScenarioManagerPagesTest, ::testing::Values(0, 1, 2));

} // namespace

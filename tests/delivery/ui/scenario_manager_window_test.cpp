/*
 * Opens the scenario manager window on scenarios stored in a test database and checks what it
 * shows and how it handles a database error. The first test walks through the three languages,
 * toggles a reading, keeps pictures of the pages and looks for the mail subject's preview. The
 * second removes a table under the open window and saves. Widgets without a known object name are
 * found by their text in the current language, so the language must be set before the window is
 * made.
 */
#include "scenario_window_fixture.h"
#include "support/kept_grab.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

using ScenarioManagerWindowTest = ScenarioWindowFixture;

// The scenario, its meters and its actions are stored before a window is made, because showFor
// loads them. The second scenario shows that the requested one gets the focus.
TEST_F(ScenarioManagerWindowTest, ShowsTheFocusedScenarioAndItsRulesInEachLanguage)
{
    // The twelve-character mask has a 1 at positions 1, 2, 3 and 11. These four readings are the
    // four rule rows expected below.
    const int id = manager->CreateSenaryo(QStringLiteral("Gece Okuması Şubesi"), QStringLiteral("0 */15 * * * *"),
                                          QStringLiteral("111000000010"), true, QString(), QString());
    manager->CreateSenaryo(QStringLiteral("Günlük İç Hat"), QStringLiteral("0 0 7 * * *"),
                           QStringLiteral("110000000000"), false, QString(), QString());
    manager->AddMeter(id, addMeter(QStringLiteral("60012345")));
    manager->AddMeter(id, addMeter(QStringLiteral("60012346"), QStringLiteral("TCPIP"), QString(), 0,
                                   QStringLiteral("10.0.0.5"), 4001));
    TSenaryoAksiyon action = DefaultSenaryoAksiyon();
    action.BulkEtkin = true;
    action.BulkIcerikEndeks = true;
    action.EmailEtkin = true;
    action.EmailKonu = QStringLiteral("{SENARYO} - {TARIH}");
    manager->SaveAksiyon(id, action);

    const char *languages[] = {"tr", "en", "de"};
    for (int dil = 0; dil < 3; ++dil) {
        SetLangResDil(dil);
        std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
        window->showFor(id);
        EXPECT_EQ(window->presenter().selectedId(), id);
        EXPECT_EQ(window->presenter().ruleRows().size(), 4);
        // Unticking the first reading drops its rule row.
        const QList<QCheckBox *> boxes = window->findChildren<QCheckBox *>();
        QCheckBox *first = nullptr;
        // The box is recognised by its caption alone. The loop has no break, so the last box with
        // this text would win.
        for (QCheckBox *box : boxes)
            if (box->text() == GetLangResText(44))
                first = box;
        ASSERT_NE(first, nullptr);
        first->click();
        EXPECT_EQ(window->presenter().ruleRows().size(), 3);
        // The second click ticks the reading again, so the pictures show the scenario with all
        // four rules.
        first->click();

        const QString base = QStringLiteral("scenario_manager_%1").arg(QLatin1String(languages[dil]));
        keepGrab(*window, base + QStringLiteral("_bulk.png"));
        QTabWidget *pages = nullptr;
        // The window holds several tab widgets. The wanted one is told apart by having two pages
        // and by the title of its first page, looked up in the current language.
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
            if (tabs->count() == 2 && tabs->tabText(0) == GetLangResText(362))
                pages = tabs;
        ASSERT_NE(pages, nullptr);
        pages->setCurrentIndex(0);
        keepGrab(*window, base + QStringLiteral("_email.png"));
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
            if (tabs->tabText(0) == GetLangResText(260))
                tabs->setCurrentIndex(0);
        keepGrab(*window, base + QStringLiteral("_rules.png"));
        window->close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // A new window in language 0 is needed for the preview check. The scenario's name replaces
    // {SENARYO} in the subject; the comparison stops before the date, which varies.
    SetLangResDil(0);
    std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
    window->showFor(id);
    bool previewShown = false;
    for (QLabel *label : window->findChildren<QLabel *>())
        previewShown = previewShown || label->text().startsWith(u"Designer Preview | Mail: Gece Okuması Şubesi - ");
    EXPECT_TRUE(previewShown) << "the subject's preview reaches the status bar";
}

} // namespace

namespace {

// Saving with a missing table must end in one message box that names the table, while the window
// stays open on the same scenario.
TEST_F(ScenarioManagerWindowTest, ADatabaseErrorEndsTheClickInOneMessageBox)
{
    const int id = manager->CreateSenaryo(QStringLiteral("Gece"), QStringLiteral("0 0 3 * * *"),
                                          QStringLiteral("100000000000"), true, QString(), QString());
    std::unique_ptr<ScenarioManagerWindow> window = makeWindow();
    window->showFor(id);
    // The table is dropped only after showFor, so that loading succeeds and the failure falls into
    // the save.
    exec("DROP TABLE SenaryoAksiyon");
    QString shown;
    // The message box is modal and blocks inside click(), so its answer has to be queued
    // beforehand. The timer fires once the box runs its own event loop, reads the text and accepts
    // it; without that the test would hang.
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->accept();
    });
    window->findChild<QLineEdit *>(QStringLiteral("edtSenaryoAd"))->setText(QStringLiteral("Gece 2"));
    window->findChild<QPushButton *>(QStringLiteral("btnKaydet"))->click();
    EXPECT_TRUE(shown.contains(QStringLiteral("SenaryoAksiyon"))) << shown.toStdString();
    // The steps before the failure stay done; the window goes on.
    EXPECT_EQ(rows("SELECT Ad FROM Senaryo"), QStringList{QStringLiteral("Gece 2")});
    EXPECT_EQ(window->presenter().selectedId(), id);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

} // namespace

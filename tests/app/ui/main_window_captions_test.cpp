// Every dock and panel header of the main window speaks the interface
// language: each caption with a text id shows that text of the text table.
#include "app/main_window.h"
#include "app/meters/meter_list_view.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "schedule/ui/auto_run_panel.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QAbstractItemModel>
#include <QDockWidget>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The parameter is the language number, 0 to 2. Expected texts come from the text table itself, so
// a test checks that a caption uses the right text id, not how the text is worded.
class MainWindowCaptionsTest : public StationFixture, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    // The captions of the view's columns from `first` on.
    static QStringList headers(const QTableView *view, int first = 0)
    {
        // Starting at `first` leaves out leading columns without a translated caption; a `first`
        // past the last column gives an empty list.
        QStringList captions;
        const QAbstractItemModel *model = view->model();
        for (int column = first; column < model->columnCount(); ++column)
            captions << model->headerData(column, Qt::Horizontal).toString();
        return captions;
    }
    // Looks the ids up in the language set at the time of the call, so it must run after the
    // window has taken its language.
    static QStringList texts(const std::vector<quint16> &ids)
    {
        QStringList captions;
        for (quint16 id : ids)
            captions << GetLangResText(id);
        return captions;
    }
};

TEST_P(MainWindowCaptionsTest, EveryDockAndPanelHeaderShowsItsTextInTheLanguage)
{
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(GetParam()));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    auto dm = std::make_unique<TfDm>();
    {
        TfMain window(nullptr, dm.get());
        // Stops here on a mismatch: window and expectation would otherwise both use the wrong
        // language and still agree in everything below.
        ASSERT_EQ(GetLangResDil(), GetParam());
        // The data tab's dock holds the whole inspection page, so it carries
        // the tab's caption; the delivery logs and the settings panel have
        // fixed captions of their own.
        const std::map<QString, quint16> dockTexts = {
            {QStringLiteral("dxdckpnlSay"), 152},     {QStringLiteral("dxdckpnlShell"), 155},
            {QStringLiteral("dxdckpnlSVeri"), 156},   {QStringLiteral("dxdckpnlHaber"), 160},
            {QStringLiteral("dxdckpnlOto"), 167},     {QStringLiteral("dxdckpnlOtoLog"), 201},
            {QStringLiteral("dxdckpmlSysLog"), 187},  {QStringLiteral("dxdckpnlSenaryo"), 412},
            {QStringLiteral("dxdckpnlVeri"), 168},    {QStringLiteral("dxdckpnlRapor"), 318},
            {QStringLiteral("dxdckpnlEkran"), 341},   {QStringLiteral("dxdckpnlWeb"), 208}};
        const QStringList fixedCaptions = {QStringLiteral("dxdckpnlDocLog"), QStringLiteral("dxdckpnlSmsLog"),
                                           QStringLiteral("dxdckpnlSistemAyar")};
        int checked = 0;
        for (const QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            const auto text = dockTexts.find(dock->objectName());
            if (text == dockTexts.end()) {
                // A dock in neither list fails, so a new dock has to be entered in one of them
                // before this test passes.
                EXPECT_TRUE(fixedCaptions.contains(dock->objectName())) << "a dock not looked at: "
                                                                        << dock->objectName().toStdString();
                continue;
            }
            EXPECT_EQ(dock->windowTitle(), GetLangResText(text->second)) << dock->objectName().toStdString();
            ++checked;
        }
        // The loop sees only docks that exist. The count catches the opposite case, an entry of
        // the table whose dock is missing or was renamed.
        EXPECT_EQ(checked, int(dockTexts.size()));

        // Only the first nine columns are compared; later ones may come or go without failing
        // here.
        EXPECT_EQ(headers(window.meterView()->table()).mid(0, 9), texts({153, 184, 185, 419, 424, 425, 426, 154, 420}));
        EXPECT_EQ(headers(window.rawReadoutTable()), texts({157, 158, 159}));

        auto *groups = qobject_cast<AutoRunPanel *>(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlOto"))->widget());
        auto *scenarios =
            qobject_cast<AutoRunPanel *>(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSenaryo"))->widget());
        ASSERT_TRUE(groups && scenarios);
        // After the dot and the "#" column.
        EXPECT_EQ(headers(groups->table(), 2), texts({202, 152, 203, 204, 205, 23}));
        EXPECT_EQ(headers(scenarios->table(), 2), texts({421, 152, 203, 422, 204, 423, 23}));
        EXPECT_EQ(groups->managerButton()->text(), GetLangResText(206));
        EXPECT_EQ(scenarios->managerButton()->text(), GetLangResText(412));
        // A text missing in a translation could fall back to Turkish on both sides and pass the
        // comparisons above. For languages 1 and 2 the button and the first header must therefore
        // differ from the Turkish words.
        if (GetParam() != 0) {
            EXPECT_NE(groups->managerButton()->text(), QStringLiteral("Otomatik Okuma Yöneticisi"));
            EXPECT_NE(headers(groups->table(), 2).first(), QStringLiteral("Bağlantı"));
        }
        // The exit path runs with an empty quit function, so the process goes on to the next
        // language.
        window.setQuit([] {});
        window.CikisClick();
    }
    // Released only after the block above has destroyed the window that points to it.
    dm.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowCaptionsTest, ::testing::Values(0, 1, 2));

} // namespace

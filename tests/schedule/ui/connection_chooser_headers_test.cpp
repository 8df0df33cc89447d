// The connection chooser's column captions show whole in every language,
// also with a row selected.
#include "schedule/ui/baglanti_sec_dialog.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// The test parameter is the language number handed to SetLangResDil().
class ConnectionChooserHeaders : public ::testing::TestWithParam<int>
{
protected:
    // The chosen language outlives the test, so it goes back to 0 for whichever test runs next.
    void TearDown() override { SetLangResDil(0); }
};

TEST_P(ConnectionChooserHeaders, EveryCaptionFitsItsColumn)
{
    // The language is set before the chooser is built, so its captions come from that language.
    SetLangResDil(GetParam());
    std::vector<TBaglantiInfo> rows{{QStringLiteral("TCP@127.0.0.1:8000"), QStringLiteral("TCP/IP"),
                                     QStringLiteral("127.0.0.1:8000"), 1, 2, QStringLiteral("12345678 - Şişli Trafo")}};
    TfrmBaglantiSec chooser(nullptr, rows);
    chooser.show();
    // Pending show and layout events run here, so the section sizes read below are those on
    // screen.
    QApplication::processEvents();
    auto *table = chooser.findChild<QTableView *>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->currentIndex().isValid()) << "the first row is selected";
    const QHeaderView *header = table->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        const QString caption = table->model()->headerData(column, Qt::Horizontal).toString();
        // A section may be wider than its hint; only a narrower one would cut the caption.
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << caption.toStdString();
        EXPECT_FALSE(header->highlightSections()) << "a bold caption would outgrow its column";
    }
    chooser.close();
}

INSTANTIATE_TEST_SUITE_P(Languages, ConnectionChooserHeaders, ::testing::Values(0, 1, 2));

} // namespace

// The meter list's filter row and search panel, on the real list model.
#include "app/meters/meter_columns.h"
#include "app/meters/meter_filter_proxy.h"
#include "app/meters/meter_list_model.h"

#include <gtest/gtest.h>

namespace {

// Finds a column by its field, so the cases don't depend on the order of the columns. The result
// is -1 for a field without a column; the callers use it unchecked, so a case may name only fields
// that have one.
int columnOf(MeterField field)
{
    for (int c = 0; c < meterColumnCount(); ++c) {
        if (meterColumn(c).field == field)
            return c;
    }
    return -1;
}

// Sets just the four fields the cases filter on or compare. The texts are taken as UTF-8 because
// some hold Turkish letters.
MeterRow meterRow(const char *serial, const char *comType, const char *code, bool automatic)
{
    MeterRow row;
    row.SerialNumber = QString::fromUtf8(serial);
    row.ComType = QString::fromUtf8(comType);
    row.MeterCode = QString::fromUtf8(code);
    row.Auto = automatic;
    return row;
}

// One set of filters and a search text, with the serials that must remain once all of them are
// applied together.
struct FilterCase
{
    const char *name;
    std::vector<std::pair<MeterField, const char *>> filters;
    const char *search;
    std::vector<std::string> shown; // serial numbers left, in model order
};

class MeterFilterProxyTest : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(MeterFilterProxyTest, LeavesTheRowsEveryFilterHolds)
{
    MeterListModel model(0);
    model.setRows({meterRow("60012345", "TCPIP", "Trafo Merkezi", true),
                   meterRow("60012346", "RS485", "Şube Pano", false),
                   meterRow("70000001", "Optic", "trafo yedek", false)});
    MeterFilterProxy proxy;
    proxy.setSourceModel(&model);
    const FilterCase &c = GetParam();
    // The filters pile up on one proxy, so a row has to pass each column's filter and then the
    // search as well.
    for (const auto &[field, text] : c.filters)
        proxy.setColumnFilter(columnOf(field), QString::fromUtf8(text));
    proxy.setSearchText(QString::fromUtf8(c.search));

    std::vector<std::string> shown;
    // Rows are read through the proxy's own indexes, so both the choice of rows and their order
    // are compared.
    for (int row = 0; row < proxy.rowCount(); ++row)
        shown.push_back(proxy.index(row, columnOf(MeterField::SerialNumber)).data().toString().toStdString());
    EXPECT_EQ(shown, c.shown);

    // Clearing the filter row and the search shows every meter again.
    proxy.clearColumnFilters();
    proxy.setSearchText(QString());
    // Every case ends here with the three rows set above, even NothingMatches, which had none
    // left.
    EXPECT_EQ(proxy.rowCount(), 3);
}

// In FilterAndSearch, "trafo" holds for 60012345 (Trafo Merkezi) and 70000001 (trafo yedek); the
// search "optic" then leaves 70000001, whose kind is Optic. The search thus looks beyond the
// filtered column and ignores case. In TwoColumnsTogether, "6001" leaves two meters and "şube"
// picks Şube Pano, so ignoring case must work for Turkish letters too.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeterFilterProxyTest,
    ::testing::Values(
        FilterCase{"NoFilter", {}, "", {"60012345", "60012346", "70000001"}},
        FilterCase{"SerialBeginning", {{MeterField::SerialNumber, "6001"}}, "", {"60012345", "60012346"}},
        FilterCase{"KindWithoutRegardToCase", {{MeterField::ComType, "tcp"}}, "", {"60012345"}},
        FilterCase{"TwoColumnsTogether", {{MeterField::SerialNumber, "6001"}, {MeterField::MeterCode, "şube"}}, "",
                   {"60012346"}},
        FilterCase{"TickedForAutomaticReading", {{MeterField::Auto, "1"}}, "", {"60012345"}},
        FilterCase{"BlankFilterFiltersNothing", {{MeterField::ComType, "  "}}, "", {"60012345", "60012346", "70000001"}},
        FilterCase{"FilterAndSearch", {{MeterField::MeterCode, "trafo"}}, "optic", {"70000001"}},
        FilterCase{"NothingMatches", {{MeterField::ComType, "GSM"}}, "", {}}),
    [](const ::testing::TestParamInfo<FilterCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Each column header takes its entry of the text table in the chosen
// language; the model column has no entry and keeps its own word.
struct CaptionCase
{
    const char *name;
    MeterField field;
    // The three texts stand in the order of the language numbers 0, 1 and 2 used in the test.
    const char *tr;
    const char *en;
    const char *de;
};

class MeterColumnCaptionTest : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P(MeterColumnCaptionTest, InEachLanguage)
{
    const CaptionCase &c = GetParam();
    const MeterColumn &column = meterColumn(columnOf(c.field));
    EXPECT_EQ(meterColumnCaption(column, 0), QString::fromUtf8(c.tr));
    EXPECT_EQ(meterColumnCaption(column, 1), QString::fromUtf8(c.en));
    EXPECT_EQ(meterColumnCaption(column, 2), QString::fromUtf8(c.de));
    // The header of a list made for language 2 must give the same word as the caption function, so
    // the model has to pass its language on.
    MeterListModel german(2);
    EXPECT_EQ(german.headerData(columnOf(c.field), Qt::Horizontal).toString(), QString::fromUtf8(c.de));
}

// Output and Speed read the same in English and German, so it takes rows such as Serial or
// Description to show languages 1 and 2 being mixed up.
INSTANTIATE_TEST_SUITE_P(
    Columns, MeterColumnCaptionTest,
    ::testing::Values(CaptionCase{"Serial", MeterField::SerialNumber, "Seri Numarası", "Serial No", "Zahlernummer"},
                      CaptionCase{"Password", MeterField::Pws, "Okuma Şifresi", "Read Password", "Auslesepasswort"},
                      CaptionCase{"Output", MeterField::ComType, "Çıkış", "ComType", "ComType"},
                      CaptionCase{"Speed", MeterField::EndBaud, "Hız", "Baud", "Baud"},
                      CaptionCase{"Producer", MeterField::MeterProducer, "Tip", "Type", "Typ"},
                      CaptionCase{"Model", MeterField::MeterModel, "Model", "Model", "Modell"},
                      CaptionCase{"Description", MeterField::MeterCode, "Açıklama", "Description", "Beschreibung"},
                      CaptionCase{"Subscriber", MeterField::AboneNo, "Abone No", "Subscriber No", "Abonnenten-Nr."},
                      CaptionCase{"Email", MeterField::Eposta, "E-posta", "Email", "E-Mail"},
                      CaptionCase{"AutomaticReading", MeterField::Auto, "Otomatik Okuma", "Auto Reading",
                                  "Automatische Auslesung"}),
    [](const ::testing::TestParamInfo<CaptionCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

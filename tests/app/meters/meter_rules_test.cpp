/*
 * Checks the rules that clean up a meter row and fill its connection fields, the caption and
 * warning texts in each language, and the list model through which a row is edited. The two
 * parameterised suites feed literal cases to a rule and compare the result, while the plain tests
 * call the functions directly. The column test pins positions by number, but the model test looks
 * its cells up by field and so does not depend on the order. That last test is one sequence on a
 * single row, where later steps build on the edits before them.
 */
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_rules.h"

#include <gtest/gtest.h>

namespace {

struct ContactCase
{
    const char *in;
    const char *out;
};

class NormalizeContactListTest : public ::testing::TestWithParam<ContactCase>
{
};

// Gives the first column that shows the field, or -1 when no column does.
int column(MeterField field)
{
    for (int c = 0; c < meterColumnCount(); ++c) {
        if (meterColumn(c).field == field)
            return c;
    }
    return -1;
}

} // namespace

TEST_P(NormalizeContactListTest, Normalises)
{
    EXPECT_EQ(NormalizeContactList(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeContactListTest,
    ::testing::Values(ContactCase{"a@x.com, b@y.com", "a@x.com;b@y.com"},
                      ContactCase{" a@x.com ;; , b@y.com ,", "a@x.com;b@y.com"},
                      ContactCase{" ; 0532 111 22 33 ;", "0532 111 22 33"}, ContactCase{" ; , ;  ", ""},
                      ContactCase{"\"Ali; Veli\" <a@x.com>;b@y.com", "Ali; Veli <a@x.com>;b@y.com"},
                      ContactCase{"", ""}));

TEST(MeterRules, BeforePostTrimsAndNormalises)
{
    MeterRow row;
    row.AboneNo = QStringLiteral("  12 ");
    row.FirmaAdi = QStringLiteral(" Firma ");
    row.KontakKisi = QStringLiteral(" Ayşe ");
    row.CepTel = QStringLiteral("555,  666");
    row.Eposta = QStringLiteral("a@x , ,b@y");
    // Changes the row in place. The names are only trimmed, while the phone and e-mail fields go
    // through the list rule too, so "a@x , ,b@y" loses its blank middle piece.
    normalizeBeforePost(row);
    EXPECT_EQ(row.AboneNo, QStringLiteral("12"));
    EXPECT_EQ(row.FirmaAdi, QStringLiteral("Firma"));
    EXPECT_EQ(row.KontakKisi, QString::fromUtf8("Ayşe"));
    EXPECT_EQ(row.CepTel, QStringLiteral("555;666"));
    EXPECT_EQ(row.Eposta, QStringLiteral("a@x;b@y"));
}

struct DefaultsCase
{
    const char *comType;
    // Language of the placeholder texts: 0 is Turkish, 1 English, 2 German.
    int dil;
    int baud;
    const char *clist;
    const char *ip;
    int port;
};

class ConnectionDefaultsTest : public ::testing::TestWithParam<DefaultsCase>
{
};

TEST_P(ConnectionDefaultsTest, FillsTheConnectionFields)
{
    const DefaultsCase &c = GetParam();
    MeterRow row;
    applyConnectionDefaults(row, QLatin1String(c.comType), c.dil);
    EXPECT_EQ(row.ComType, QLatin1String(c.comType));
    EXPECT_EQ(row.EndBaud, c.baud);
    EXPECT_EQ(row.Clist, QString::fromUtf8(c.clist));
    EXPECT_EQ(row.TcpIpNo, QString::fromUtf8(c.ip));
    EXPECT_EQ(row.TcpPortNo, c.port);
}

// "---" marks the field a connection type does not use, and the field it does use gets a prompt in
// the chosen language. Language 7 has no texts, so the prompt is empty, yet the speed and "---"
// are still filled in.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionDefaultsTest,
    ::testing::Values(DefaultsCase{"Optic", 0, 300, "Seçin", "---", 0},
                      DefaultsCase{"Optic", 2, 300, "Wählen", "---", 0},
                      DefaultsCase{"TCPIP", 0, 19200, "---", "Giriş yapın", 8000},
                      DefaultsCase{"TCPIP", 1, 19200, "---", "Enter value", 8000},
                      DefaultsCase{"RS485", 2, 9600, "Geben Sie Wert", "---", 0},
                      DefaultsCase{"RS232", 7, 9600, "", "---", 0}));

TEST(MeterRules, TheGermanWarningsSayWhatTheOthersSay)
{
    EXPECT_EQ(serialNumberWarning(0).caption, QString::fromUtf8("Uyarı"));
    EXPECT_EQ(serialNumberWarning(1).text,
              QStringLiteral("Please do not change Meter Serial Number\r\nLead to errors in data integrity"));
    const MeterWarning german = serialNumberWarning(2);
    EXPECT_EQ(german.caption, QStringLiteral("Warnung"));
    // The negation must survive translation, or the warning would tell the user the opposite.
    EXPECT_TRUE(german.text.contains(QStringLiteral("nicht")));
    EXPECT_TRUE(german.text.contains(QString::fromUtf8("Datenintegrität")));
    EXPECT_EQ(opticSpeedWarning(QStringLiteral("Optic"), 0).text, QString::fromUtf8("Optic - Hız 300(MOD-C) olamak zorundadır"));
    EXPECT_EQ(opticSpeedWarning(QStringLiteral("Optic"), 2).caption, QStringLiteral("Warnung"));
}

TEST(MeterColumns, TheSixteenColumnsThenTheAutomaticReadingSwitch)
{
    // Fatal on a mismatch, because the lines below index up to column 16.
    ASSERT_EQ(meterColumnCount(), 17);
    EXPECT_EQ(meterColumn(16).field, MeterField::Auto);
    EXPECT_EQ(meterColumnCaption(meterColumn(16), 1), QStringLiteral("Auto Reading"));
    EXPECT_EQ(meterColumnCaption(meterColumn(0), 0), QString::fromUtf8("Seri Numarası"));
    EXPECT_EQ(meterColumnCaption(meterColumn(1), 0), QString::fromUtf8("Okuma Şifresi"));
    EXPECT_EQ(meterColumnCaption(meterColumn(8), 0), QStringLiteral("Tip"));
    EXPECT_EQ(meterColumnCaption(meterColumn(10), 0), QString::fromUtf8("Açıklama"));
    EXPECT_EQ(meterColumnCaption(meterColumn(10), 1), QStringLiteral("Description"));
    EXPECT_EQ(meterColumnCaption(meterColumn(15), 2), QStringLiteral("E-Mail"));
}

TEST(MeterListModel, EditsStayWithinTheLimitsAndThePasswordIsMasked)
{
    MeterListModel model(0);
    model.setRows({MeterRow{}});
    model.markStored(0, 7);
    const auto at = [&model](MeterField field) { return model.index(0, column(field)); };
    // Eight characters are the limit: nine are refused and leave the row as it was, eight are
    // taken.
    EXPECT_FALSE(model.setData(at(MeterField::SerialNumber), QStringLiteral("123456789")));
    EXPECT_TRUE(model.setData(at(MeterField::SerialNumber), QStringLiteral("12345678")));
    EXPECT_FALSE(model.setData(at(MeterField::Pws), QStringLiteral("123456789")));
    EXPECT_TRUE(model.setData(at(MeterField::Pws), QStringLiteral("gizli")));
    // The mask has eight asterisks for a five-letter password, so its length does not show; only
    // the edit role returns the real text.
    EXPECT_EQ(model.data(at(MeterField::Pws)).toString(), QStringLiteral("********"));
    EXPECT_EQ(model.data(at(MeterField::Pws), Qt::EditRole).toString(), QStringLiteral("gizli"));
    EXPECT_FALSE(model.setData(at(MeterField::ComType), QStringLiteral("Modem")));
    EXPECT_FALSE(model.setData(at(MeterField::TcpPortNo), 65535));
    EXPECT_FALSE(model.setData(at(MeterField::EndBaud), QStringLiteral("1234")));
    // An empty multiplier is refused rather than stored as zero, and a decimal comma is accepted:
    // "2,5" becomes 2.5.
    EXPECT_FALSE(model.setData(at(MeterField::Mult), QStringLiteral("")));
    EXPECT_TRUE(model.setData(at(MeterField::Mult), QStringLiteral("2,5")));
    EXPECT_DOUBLE_EQ(model.meter(0).Mult, 2.5);

    QString optic;
    QObject::connect(&model, &MeterListModel::opticChosen, [&optic](const QString &kind) { optic = kind; });
    EXPECT_TRUE(model.setData(at(MeterField::ComType), QStringLiteral("TCPIP")));
    // Choosing a type also fills in its connection defaults, here the port.
    EXPECT_EQ(model.meter(0).TcpPortNo, 8000);
    // The signal is for the optic type alone, so choosing TCPIP leaves the captured text empty.
    EXPECT_TRUE(optic.isEmpty());
    EXPECT_TRUE(model.setData(at(MeterField::ComType), QStringLiteral("Optic")));
    EXPECT_EQ(optic, QStringLiteral("Optic"));
    EXPECT_EQ(model.meter(0).EndBaud, 300);

    const QModelIndex autoCell = at(MeterField::Auto);
    EXPECT_EQ(model.data(autoCell, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.flags(autoCell) & Qt::ItemIsUserCheckable);
    // The switch is edited through the check state role, not as text.
    EXPECT_TRUE(model.setData(autoCell, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.meter(0).Auto);

    ASSERT_TRUE(model.editedRow().has_value());
    // Reverting drops the accepted edits: the serial number goes from "12345678" back to empty,
    // and no row counts as edited any more.
    model.revertRow();
    EXPECT_EQ(model.meter(0).SerialNumber, QString());
    EXPECT_FALSE(model.editedRow().has_value());
}

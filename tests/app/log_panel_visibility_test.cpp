/*
 * Checks which of the doc, web and sms log panels show for a given Mail.ini and WebEnabled
 * registry value. Each case sets up its inputs and then asks for the visibility once.
 */
#include "app/log_panel_visibility.h"

#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QFile>

namespace {

struct VisibilityCase
{
    const char *name;
    const char *mailIni;  // nullptr: no file
    const char *webEnabled;
    bool doc;
    bool web;
};

class LogPanelVisibilityTest : public StationFixture, public ::testing::WithParamInterface<VisibilityCase>
{
};

} // namespace

TEST_P(LogPanelVisibilityTest, MailIniAndWebSwitchDecide)
{
    const VisibilityCase &c = GetParam();
    if (c.mailIni) {
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.mailIni);
    }
    WriteRegString(kRegistryKey, QStringLiteral("WebEnabled"), QLatin1String(c.webEnabled));
    const LogPanelVisibility visibility = logPanelVisibility();
    EXPECT_EQ(visibility.doc, c.doc);
    EXPECT_EQ(visibility.web, c.web);
    EXPECT_FALSE(visibility.sms);
}

// One of EmailEtkin, DocExportEtkin and BulkRaporEtkin is enough to show the doc panel. WebEtkin=0
// in the file and "no" in the registry are the two cases that hide the web panel. AllOff sets
// SmsEtkin=1, and the sms panel still stays hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogPanelVisibilityTest,
    ::testing::Values(VisibilityCase{"NoFile", nullptr, "", false, true},
                      VisibilityCase{"Email", "[Smtp]\nEmailEtkin=1\n", "", true, true},
                      VisibilityCase{"DocExport", "[Web]\nDocExportEtkin=1\nWebEtkin=0\n", "", true, false},
                      VisibilityCase{"BulkReport", "[Web]\nBulkRaporEtkin=1\n", "no", true, false},
                      VisibilityCase{"AllOff", "[Smtp]\nEmailEtkin=0\n[SMSSrv]\nSmsEtkin=1\n", "yes", false, true}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

/*
 * Writes small Mail.ini files into the product folder and checks what the loader makes of them. A
 * test writes the file first and then loads it into a settings object; the returned flag tells
 * whether web posting is both switched on and fully configured. Values the file leaves out come
 * from the defaults, which are pinned here too.
 */
#include "delivery/web/secret_box.h"
#include "delivery/web/web_settings.h"

#include "support/station_fixture.h"

#include <QFile>

namespace {

class WebSettingsTest : public StationFixture
{
protected:
    void writeMailIni(const QByteArray &text)
    {
        // Opening for writing empties the file, so a test can call this repeatedly without old
        // keys surviving. The file is closed on return, before the loader reads it.
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(WebSettingsTest, DefaultsPointAtTheLocalService)
{
    const TWebSettings settings = TWebSettings::Default();
    EXPECT_EQ(settings.ServerUrl, QStringLiteral("http://127.0.0.1:5000"));
    EXPECT_TRUE(settings.ApiKey.isEmpty());
    EXPECT_EQ(settings.TimeoutMS, 5000);
    EXPECT_EQ(settings.RetryMax, 3);
}

TEST_F(WebSettingsTest, MissingFileGivesDefaultsAndFalse)
{
    TWebSettings settings;
    // A value left from earlier use must be cleared, not kept, when there is no file.
    settings.ApiKey = QStringLiteral("stale");
    EXPECT_FALSE(LoadWebSettingsFromMailIni(settings));
    EXPECT_EQ(settings.ServerUrl, TWebSettings::Default().ServerUrl);
    EXPECT_TRUE(settings.ApiKey.isEmpty());
}

TEST_F(WebSettingsTest, ReadsTrimmedValues)
{
    writeMailIni("[Web]\nWebServerUrl=  https://svc.example:8443/api  \nWebApiKey= abc \n");
    TWebSettings settings;
    EXPECT_TRUE(LoadWebSettingsFromMailIni(settings));
    EXPECT_EQ(settings.ServerUrl, QStringLiteral("https://svc.example:8443/api"));
    EXPECT_EQ(settings.ApiKey, QStringLiteral("abc"));
    // The file gives no timeout, so the default stays.
    EXPECT_EQ(settings.TimeoutMS, 5000);
}

TEST_F(WebSettingsTest, ProtectedKeyIsOpened)
{
    // The key is protected at run time, so the test checks the round trip and not a fixed stored
    // form.
    writeMailIni("[Web]\nWebServerUrl=http://h\nWebApiKey=" + SecretBox::protect(QStringLiteral("k9")).toLatin1() + "\n");
    TWebSettings settings;
    EXPECT_TRUE(LoadWebSettingsFromMailIni(settings));
    EXPECT_EQ(settings.ApiKey, QStringLiteral("k9"));
}

TEST_F(WebSettingsTest, SwitchedOffOrIncompleteGivesFalse)
{
    TWebSettings settings;
    writeMailIni("[Web]\nWebEtkin=0\nWebServerUrl=http://h\nWebApiKey=k\n");
    EXPECT_FALSE(LoadWebSettingsFromMailIni(settings));
    writeMailIni("[Web]\nWebPostEtkin=0\nWebServerUrl=http://h\nWebApiKey=k\n");
    EXPECT_FALSE(LoadWebSettingsFromMailIni(settings));
    // WebEtkin wins when the two switches disagree: 1 here overrides WebPostEtkin=0. WebPostEtkin
    // alone, as in the case before, still switches posting off.
    writeMailIni("[Web]\nWebPostEtkin=0\nWebEtkin=1\nWebServerUrl=http://h\nWebApiKey=k\n");
    EXPECT_TRUE(LoadWebSettingsFromMailIni(settings));
    // A key of blanks is trimmed to nothing and counts as missing.
    writeMailIni("[Web]\nWebServerUrl=http://h\nWebApiKey=  \n");
    EXPECT_FALSE(LoadWebSettingsFromMailIni(settings));
}

} // namespace

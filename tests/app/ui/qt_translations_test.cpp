// Qt's own buttons ("Yes", "No", "OK", "Cancel") speak the interface
// language: the translations of the platform's packages are loaded.
#include "app/interface_language.h"
#include "app/ui/qt_translations.h"
#include "platform/registry.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A language number with the texts expected on three of Qt's buttons: 0 is Turkish, 1 English, 2
// German.
struct ButtonCase
{
    const char *name;
    int dil;
    const char *yes;
    const char *no;
    const char *cancel;
};

class QtTranslationsTest : public ::testing::TestWithParam<ButtonCase>
{
};

// Each case installs its translator, checks a newly built button box, and removes the translator
// again so the next language starts from Qt's own English.
TEST_P(QtTranslationsTest, TheStandardButtonsSpeakTheLanguage)
{
    const ButtonCase &c = GetParam();
    QTranslator *translator = installQtTranslations(*QCoreApplication::instance(), c.dil);
    // A null translator is the right result for language 1 only; for 0 and 2 it would mean that
    // the translation was not loaded.
    EXPECT_EQ(translator != nullptr, c.dil != 1) << "English needs no translation";
    {
        // Built after the translator is installed, since the buttons take their texts when they
        // are created.
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        // The ampersand marks the shortcut letter and depends on the platform, so it is taken out:
        // "&Yes" compares as "Yes".
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(u'&'), QString::fromUtf8(c.no));
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QString::fromUtf8(c.cancel));
    }
    if (translator) {
        // The test owns the translator, so it takes it off the application before deleting it.
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, QtTranslationsTest,
                         ::testing::Values(ButtonCase{"Turkish", 0, "Evet", "Hayır", "İptal"},
                                           ButtonCase{"English", 1, "Yes", "No", "Cancel"},
                                           ButtonCase{"German", 2, "Ja", "Nein", "Abbrechen"}),
                         [](const ::testing::TestParamInfo<ButtonCase> &caseInfo) { return std::string(caseInfo.param.name); });

// The program's start sets the language it reads from the settings, for the
// station's texts and for Qt's own.
class InterfaceLanguageStartTest : public StationFixture
{
protected:
    void TearDown() override
    {
        // The start function returns only the language number, so its translators are found as
        // children of the application. findChildren() gives a list of its own, which stays valid
        // while they are deleted.
        for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        // The text language is shared by the whole process; without the reset, German would carry
        // over into later tests.
        SetLangResDil(0);
        StationFixture::TearDown();
    }
};

// One stored "2" has to arrive in three places: the returned number, the station's text language
// and the buttons of a box built afterwards.
TEST_F(InterfaceLanguageStartTest, TheStoredLanguageReachesTheStationsTextsAndQtsButtons)
{
    // A station that has run before (its settings hold the bar's values).
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("True"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("2"));
    EXPECT_EQ(startInterfaceLanguage(*QCoreApplication::instance()), 2);
    EXPECT_EQ(GetLangResDil(), 2);
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Ja"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Abbrechen"));
}

// Language 7 lies outside 0 to 2. "Goster" holds a valid value here, so the fall back to 0 comes
// from the language number alone.
TEST_F(InterfaceLanguageStartTest, AnUnknownStoredLanguageStartsInTurkish)
{
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("True"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("7"));
    EXPECT_EQ(startInterfaceLanguage(*QCoreApplication::instance()), 0);
    EXPECT_EQ(GetLangResDil(), 0);
    QDialogButtonBox box(QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Evet"));
}

} // namespace

// Qt's own buttons ("Yes", "No", "OK", "Cancel") speak the interface
// language: the translations of the platform's packages are loaded.
#include "app/ui/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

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

TEST_P(QtTranslationsTest, TheStandardButtonsSpeakTheLanguage)
{
    const ButtonCase &c = GetParam();
    QTranslator *translator = installQtTranslations(*QCoreApplication::instance(), c.dil);
    EXPECT_EQ(translator != nullptr, c.dil != 1) << "English needs no translation";
    {
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(u'&'), QString::fromUtf8(c.no));
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QString::fromUtf8(c.cancel));
    }
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, QtTranslationsTest,
                         ::testing::Values(ButtonCase{"Turkish", 0, "Evet", "Hayır", "İptal"},
                                           ButtonCase{"English", 1, "Yes", "No", "Cancel"},
                                           ButtonCase{"German", 2, "Ja", "Nein", "Abbrechen"}),
                         [](const ::testing::TestParamInfo<ButtonCase> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace

#include "platform/file_lookup.h"
#include "sheet/sheet_error.h"
#include "sheet/template_lookup.h"

#include "support/station_fixture.h"

#include <QDir>
#include <QFile>

namespace {

class TemplateLookupTest : public StationFixture
{
protected:
    void touch(const QString &name)
    {
        QFile f(QDir(productPath()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(TemplateLookupTest, FindsATemplateWhateverTheCaseOfItsName)
{
    touch(QStringLiteral("osf0702Y.XLS"));
    EXPECT_EQ(productTemplatePath(QStringLiteral("OSF0702y.xls")),
              QDir(productPath()).filePath(QStringLiteral("osf0702Y.XLS")));
}

TEST_F(TemplateLookupTest, PrefersTheExactName)
{
    touch(QStringLiteral("SERVIS.XLS"));
    touch(QStringLiteral("Servis.xls"));
    EXPECT_EQ(productTemplatePath(QStringLiteral("Servis.xls")),
              QDir(productPath()).filePath(QStringLiteral("Servis.xls")));
}

TEST_F(TemplateLookupTest, MissingTemplateGivesThePathAsNamed)
{
    touch(QStringLiteral("OSF0702y.xls"));
    const QString path = productTemplatePath(QStringLiteral("OSF0702d.xls"));
    EXPECT_EQ(path, QDir(productPath()).filePath(QStringLiteral("OSF0702d.xls")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TemplateLookupTest, NameNeverLeavesTheProductFolder)
{
    for (const QString &name : {QStringLiteral("../Servis.xls"), QStringLiteral("a/b.xls"),
                                QStringLiteral("..\\x.xls"), QStringLiteral(".."), QString()}) {
        EXPECT_THROW(productTemplatePath(name), SheetError) << name.toStdString();
        EXPECT_TRUE(findFileIgnoringCase(productPath(), name).isEmpty());
    }
}

} // namespace

/*
 * Checks how a template name becomes a path: first in the product folder, ignoring case, then by
 * falling back to a shipped file. Each test creates empty files in the station fixture's folders
 * and compares the returned path, since only names matter and no template is opened. The
 * parameterized part runs one lookup over combinations of product and shipped files.
 */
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
    // Creates an empty file with exactly this spelling; the destructor of QFile closes it. A
    // failed ASSERT_TRUE leaves only this helper, not the calling test.
    void touch(const QString &name)
    {
        QFile f(QDir(productPath()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(TemplateLookupTest, FindsATemplateWhateverTheCaseOfItsName)
{
    touch(QStringLiteral("osf0702Y.XLS"));
    // The result carries the spelling found on disk, not the one asked for, so it can be opened on
    // a case-sensitive file system.
    EXPECT_EQ(productTemplatePath(QStringLiteral("OSF0702y.xls")),
              QDir(productPath()).filePath(QStringLiteral("osf0702Y.XLS")));
}

TEST_F(TemplateLookupTest, PrefersTheExactName)
{
    // Both files match when case is ignored, so the exact spelling has to decide.
    touch(QStringLiteral("SERVIS.XLS"));
    touch(QStringLiteral("Servis.xls"));
    EXPECT_EQ(productTemplatePath(QStringLiteral("Servis.xls")),
              QDir(productPath()).filePath(QStringLiteral("Servis.xls")));
}

TEST_F(TemplateLookupTest, MissingTemplateGivesThePathAsNamed)
{
    // A name that differs by one letter, y against d, is no match. The caller gets a path that
    // doesn't exist rather than an exception.
    touch(QStringLiteral("OSF0702y.xls"));
    const QString path = productTemplatePath(QStringLiteral("OSF0702d.xls"));
    EXPECT_EQ(path, QDir(productPath()).filePath(QStringLiteral("OSF0702d.xls")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TemplateLookupTest, NameNeverLeavesTheProductFolder)
{
    // Covers both kinds of slash, a bare parent folder and an empty name.
    for (const QString &name : {QStringLiteral("../Servis.xls"), QStringLiteral("a/b.xls"),
                                QStringLiteral("..\\x.xls"), QStringLiteral(".."), QString()}) {
        // The two lookups refuse differently: productTemplatePath() throws, findFileIgnoringCase()
        // returns an empty string.
        EXPECT_THROW(productTemplatePath(name), SheetError) << name.toStdString();
        EXPECT_TRUE(findFileIgnoringCase(productPath(), name).isEmpty());
    }
}

// The product folder's template wins; the shipped one stands in only when
// the product folder has none; with neither, the product folder's path.
struct ShippedCase
{
    const char *name;
    const char *productFile; // "" for none
    bool shippedExists;
    const char *expected;    // "product:<name>", "shipped" or "named"
};

class ShippedTemplateLookupTest : public TemplateLookupTest, public ::testing::WithParamInterface<ShippedCase>
{
};

TEST_P(ShippedTemplateLookupTest, TheOperatorsTemplateWinsOverTheShippedOne)
{
    const ShippedCase &c = GetParam();
    // An empty string starts with the terminating zero, so no file is created for it.
    if (*c.productFile)
        touch(QString::fromUtf8(c.productFile));
    const QString shipped = pathIn(QStringLiteral("shipped/OSF0702e.xls"));
    // The folder is made in every case, so the cases without a shipped file differ only by the
    // file itself.
    ASSERT_TRUE(QDir().mkpath(pathIn(QStringLiteral("shipped"))));
    if (c.shippedExists) {
        QFile f(shipped);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString found = productOrShippedTemplatePath(QStringLiteral("OSF0702e.xls"), shipped);
    // "product:" has 8 characters, so mid(8) turns "product:osf0702E.XLS" into "osf0702E.XLS".
    const QString expected = QString::fromUtf8(c.expected);
    if (expected == u"shipped")
        EXPECT_EQ(found, shipped);
    else if (expected == u"named")
        EXPECT_EQ(found, QDir(productPath()).filePath(QStringLiteral("OSF0702e.xls")));
    else
        EXPECT_EQ(found, QDir(productPath()).filePath(expected.mid(8)));
    // The whole listing is compared, so a shipped template copied into the folder would show up as
    // an extra entry.
    EXPECT_EQ(QDir(productPath()).entryList(QDir::Files),
              *c.productFile ? QStringList{QString::fromUtf8(c.productFile)} : QStringList{})
        << "the lookup writes nothing into the product folder";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShippedTemplateLookupTest,
    ::testing::Values(ShippedCase{"ProductFolderWins", "OSF0702e.xls", true, "product:OSF0702e.xls"},
                      ShippedCase{"ProductFolderWinsWhateverTheCase", "osf0702E.XLS", true, "product:osf0702E.XLS"},
                      ShippedCase{"ShippedWithoutOne", "", true, "shipped"},
                      ShippedCase{"ShippedBesideAnotherLanguage", "OSF0702y.xls", true, "shipped"},
                      ShippedCase{"NeitherGivesTheNamedPath", "", false, "named"}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace

// A folder's entries brought up to date as edits of the rows shown: applied
// one after another, the edits give the entries of now in the tree's order,
// and what did not change is not touched.
#include "platform/folder_listing.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Names = std::vector<const char *>;

QStringList texts(const Names &names)
{
    QStringList out;
    for (const char *name : names)
        out << QString::fromUtf8(name);
    return out;
}

// "name/" is a folder, "name" a file.
std::vector<FolderEntry> entries(const Names &names)
{
    std::vector<FolderEntry> list;
    for (const QString &name : texts(names)) {
        if (name.endsWith(u'/'))
            list.push_back({name.chopped(1), true});
        else
            list.push_back({name, false});
    }
    return list;
}

// Turns a list back into the form the cases are written in. The slash goes back on folders, so a
// comparison of names also compares the kind: "x" and "x/" differ.
QStringList names(const std::vector<FolderEntry> &list)
{
    QStringList out;
    for (const FolderEntry &entry : list)
        out << entry.name + (entry.isFolder ? QStringLiteral("/") : QString());
    return out;
}

// The two listings may be in any order, as a folder may be read; the rows expected afterwards are
// written sorted.
struct EditCase
{
    const char *name;
    Names before;
    Names now;
    Names shown; // in the tree's order
    // The exact number of edits for the step from before to now; the edits that fill the empty
    // list first are not counted. A removal and an insert beside it count as two: from a/ c/ e/ g
    // to b/ c/ d/ g h, a/ and e/ go, b/, d/ and h come, which makes 5.
    int edits;
};

void PrintTo(const EditCase &c, std::ostream *out)
{
    *out << c.name;
}

// The order as a station on a Turkish desktop sees it.
class FolderEditsTest : public ::testing::TestWithParam<EditCase>
{
protected:
    // Set before the test body makes its FolderOrder. m_locale was built with the fixture, earlier
    // still, so it holds the default of before, and TearDown gives that back to the tests that
    // follow in this process.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }
    void TearDown() override { QLocale::setDefault(m_locale); }

private:
    QLocale m_locale;
};

TEST_P(FolderEditsTest, TheEditsTurnTheRowsShownIntoTheEntriesOfNow)
{
    const FolderOrder order;
    std::vector<FolderEntry> shown;
    // Starting from an empty list there is nothing to remove, so the loop below replays inserts
    // only. The call also brings shown itself up to date, which makes it the starting point of the
    // second call.
    std::vector<FolderEdit> first = bringUpToDate(shown, entries(GetParam().before), order);
    std::vector<FolderEntry> rows;
    for (const FolderEdit &edit : first)
        rows.insert(rows.begin() + edit.row, edit.entries.begin(), edit.entries.end());

    const std::vector<FolderEdit> edits = bringUpToDate(shown, entries(GetParam().now), order);
    // Each row number counts in the list as the edits before it left it, so they must be replayed
    // in the order given.
    for (const FolderEdit &edit : edits) {
        // Checked first, because erasing past the end of the vector is undefined behaviour. A
        // count of 0 erases nothing and leaves a pure insert.
        ASSERT_LE(edit.row + edit.count, int(rows.size()));
        rows.erase(rows.begin() + edit.row, rows.begin() + edit.row + edit.count);
        rows.insert(rows.begin() + edit.row, edit.entries.begin(), edit.entries.end());
    }
    // The replayed copy and the list the function updated are checked apart: the edits could be
    // wrong while shown is right, and the other way round.
    EXPECT_EQ(names(rows), texts(GetParam().shown));
    EXPECT_EQ(names(shown), texts(GetParam().shown));
    EXPECT_EQ(int(edits.size()), GetParam().edits);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FolderEditsTest,
    ::testing::Values(
        EditCase{"FoldersFirstThenNamesAsReadByAPerson",
                 {},
                 {"b.txt", "M10/", "m2/", "A.xls", "M1/", "Ekran/"},
                 {"Ekran/", "M1/", "m2/", "M10/", "A.xls", "b.txt"},
                 1},
        EditCase{"NothingChanged", {"a/", "b"}, {"b", "a/"}, {"a/", "b"}, 0},
        EditCase{"NewMeterFoldersAtTheEndAreOneInsert",
                 {"70010001_A/", "70010002_B/", "Rapor/"},
                 {"70010001_A/", "70010002_B/", "70010003_C/", "70010004_D/", "Rapor/"},
                 {"70010001_A/", "70010002_B/", "70010003_C/", "70010004_D/", "Rapor/"},
                 1},
        EditCase{"RemovalsAndInsertsBetween",
                 {"a/", "c/", "e/", "g"},
                 {"b/", "c/", "d/", "g", "h"},
                 {"b/", "c/", "d/", "g", "h"},
                 5},
        EditCase{"AFileThatBecameAFolder", {"x", "y/"}, {"x/", "y/"}, {"x/", "y/"}, 2},
        EditCase{"EverythingWent", {"a/", "b/", "c"}, {}, {}, 1}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(FolderEntriesTest, HiddenEntriesAndLinksThatLeadNowhereAreLeftOut)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Sayaç")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral(".gizli")));
    QFile sheet(root.filePath(QStringLiteral("a.xls")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("Sayaç")), root.filePath(QStringLiteral("bağ"))));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("yok")), root.filePath(QStringLiteral("kırık"))));
    bool readable = false;
    std::vector<FolderEntry> read = readFolderEntries(root.path(), &readable);
    EXPECT_TRUE(readable);
    QStringList got = names(read);
    // The order of reading is not part of the check. Sorting by code unit puts the capital S
    // before a and b, which is the order expected below.
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Sayaç/"), QStringLiteral("a.xls"), QString::fromUtf8("bağ/")}));

    // The flag is true from the call before, so false here can only have been written by this
    // call. It tells a folder that cannot be read from an empty one.
    readFolderEntries(root.filePath(QStringLiteral("yok")), &readable);
    EXPECT_FALSE(readable);
}

} // namespace

// The sheet of a workbook is packed from the scratch file its rows were
// written to, read through its descriptor: another user ("nobody", in a
// child process) who swaps the scratch file's name for a link to a
// root-only file, or for another file, before the workbook is packed
// changes nothing in the workbook.

#include "sheet/xlsx_stream_writer.h"

#include "python_reader.h"
#include "support/child_process_writes.h"
#include "support/test_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The words "root-only" serve as a marker: if they turn up in the packed sheet, the link was
// followed. The file's bytes are compared with this text at the end as well.
const QByteArray kSecret = "<worksheet>root-only-secret-line</worksheet>\n";

// What the child leaves at the scratch file's name: a symbolic link to the 0600 file, or a
// readable, well-formed worksheet without rows. The second would pack without an error, so just
// the missing row could give it away.
enum class Swap { LinkToARootOnlyFile, AnotherFile };

struct SheetSwapCase
{
    const char *name;
    Swap swap;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const SheetSwapCase &c, std::ostream *out)
{
    *out << c.name;
}

class XlsxSheetSwap : public ::testing::TestWithParam<SheetSwapCase>
{
};

} // namespace

TEST_P(XlsxSheetSwap, TheWorkbookHoldsTheRowsWrittenWhateverStandsAtTheScratchFilesName)
{
    // Without root the child could not become another user, so the swap would prove nothing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user is played by root dropping to nobody";
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone; "nobody" needs search permission on it
    // to reach the open folder inside.
    ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0755), 0);
    const QString secret = dir.filePath(QStringLiteral("root_only.xml"));
    writeFile(secret, kSecret, 0600);
    const QString folder = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set explicitly because the umask narrows what mkpath creates. Write permission on the
    // folder, with no sticky bit, is what lets "nobody" rename root's files in it.
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0777), 0);
    const QString other = folder + QStringLiteral("/earlier.xml");
    writeFile(other, "<worksheet><sheetData/></worksheet>", 0644);

    const QString path = folder + QStringLiteral("/Okumalar.xlsx");
    XlsxStreamWriter sheet(path, QStringLiteral("Okumalar"));
    sheet.beginRow(1);
    sheet.addText(0, QStringLiteral("88000092"));
    sheet.addNumber(1, 92.5);
    sheet.endRow();
    // The scratch name starts with a dot, so the listing needs QDir::Hidden to find it.
    const QStringList scratch = QDir(folder).entryList({QStringLiteral(".Okumalar.xlsx.sheet~vemra-*")},
                                                       QDir::Files | QDir::Hidden);
    ASSERT_EQ(scratch.size(), 1);
    const QString scratchPath = folder + u'/' + scratch.first();
    const Swap swap = GetParam().swap;
    // The swap falls between the last row and finish(), while the writer still has its scratch
    // file open.
    const ChildOutcome outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] {
        const QByteArray at = encoded(scratchPath);
        // A rename moves just the name: the file itself lives on under ".kept", and a descriptor
        // opened earlier still refers to it.
        if (::rename(at.constData(), (at + ".kept").constData()) != 0)
            throw std::runtime_error("rename: " + std::string(std::strerror(errno)));
        const int result = swap == Swap::LinkToARootOnlyFile ? ::symlink(encoded(secret).constData(), at.constData())
                                                             : ::rename(encoded(other).constData(), at.constData());
        if (result != 0)
            throw std::runtime_error("swap: " + std::string(std::strerror(errno)));
    });
    // A swap that failed in the child has to fail the test here, or the checks below would pass
    // with nothing swapped.
    ASSERT_TRUE(outcome.exited && !outcome.threw) << outcome.message.toStdString();
    sheet.finish();

    const PythonResult result = runPython(QStringLiteral("import sys, zipfile\n"
                                                         "print(zipfile.ZipFile(sys.argv[1]).read("
                                                         "'xl/worksheets/sheet1.xml').decode())\n"),
                                          {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The three checks cover different harm: the row is missing if the other file was packed, the
    // marker appears if the link was followed, and the secret's bytes differ if something was
    // written through the link.
    EXPECT_TRUE(result.output.contains(QStringLiteral("88000092"))) << result.output.toStdString();
    EXPECT_FALSE(result.output.contains(QStringLiteral("root-only"))) << result.output.toStdString();
    EXPECT_EQ(bytesOf(secret), kSecret);
}

INSTANTIATE_TEST_SUITE_P(OtherUsers, XlsxSheetSwap,
                         ::testing::Values(SheetSwapCase{"LinkToARootOnlyFile", Swap::LinkToARootOnlyFile},
                                           SheetSwapCase{"AnotherFile", Swap::AnotherFile}),
                         [](const auto &row) { return std::string(row.param.name); });

// Every writer of the station replaces its file the one safe way: a write
// that fails (a full disk, a read-only folder, a folder where the file
// should be) is reported, leaves no partial or temporary file, and the older
// file stays byte for byte.

#include "delivery/exports/export_writers.h"
#include "delivery/reports/report_table.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"
#include "platform/text_file.h"
#include "sheet/osf_template.h"
#include "sheet/xls_workbook.h"
#include "sheet/xlsx_package.h"

#include "support/child_process_writes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Letters and digits that deflate cannot squeeze much: a package of n of
// them stays well above n / 2 bytes.
QByteArray noise(int bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray out(bytes, Qt::Uninitialized);
    // A fixed start value gives the same bytes on each run, so the file sizes do not vary. It must
    // not be 0, because the shifts and XORs below would then keep the state at 0.
    quint32 state = 2463534242u;
    for (char &c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The alphabet has 26 + 26 + 10 = 62 characters, so the index stays within 0 to 61 and
        // never picks the closing zero byte. At about 6 bits of content each, 10000 characters
        // still pack to more than 7000 bytes.
        c = alphabet[state % 62];
    }
    return out;
}

// Cells of 100 characters that hold `bytes` in all.
QList<QByteArray> noiseChunks(int bytes)
{
    const QByteArray all = noise(bytes);
    QList<QByteArray> chunks;
    // The last chunk is shorter when the size is not a multiple of 100. 300000 bytes give 3000
    // chunks, which is 3000 rows for the writers that put one chunk in a row.
    for (qsizetype at = 0; at < all.size(); at += 100)
        chunks << all.mid(at, 100);
    return chunks;
}

// Runs the full sequence of one export format: a heading, one row per chunk, then finish. A
// failure at any of these steps must leave as an exception, since nothing is returned.
void writeExport(const QString &format, const QString &path, int bytes)
{
    const std::unique_ptr<ExportFileWriter> writer = makeExportFileWriter(format, path, QStringLiteral("Rapor"));
    writer->writeHeadings({QByteArray("Deger")});
    int index = 0;
    for (const QByteArray &chunk : noiseChunks(bytes)) {
        ExportField field;
        field.name = field.jsonKey = "Deger";
        field.isNull = false;
        field.text = chunk;
        writer->writeRow(index++, {field});
    }
    writer->finish(QByteArray());
}

// One way of writing a file, as the tests see it. write is to fill path with about the given
// number of bytes and to throw on failure; a normal return counts as success. The name becomes
// part of a test name, so it may hold only letters, digits and underscores.
struct Writer
{
    const char *name;
    const char *fileName;
    std::function<void(const QString &path, int bytes)> write;
};

// Makes the source template for the OSF writer on the first call and returns the same path
// afterwards. The tests call it before they start a child, so that the template is not written
// under the child's limits.
const QString &osfTemplate()
{
    static const QString path = [] {
        // Static so that the folder lasts until the program ends; as a plain local it would be
        // deleted when the lambda returns, and the path would lead nowhere.
        static QTemporaryDir folder;
        // Readable by the child that runs as another user.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 | QFile::ReadOther | QFile::ExeOther);
        const QString file = folder.filePath(QStringLiteral("OSF0702y.xls"));
        XlsWorkbook book;
        book.addSheet(QStringLiteral("OSF")).setText(0, 0, QStringLiteral("OSF"));
        book.save(file);
        return file;
    }();
    return path;
}

const std::vector<Writer> &writers()
{
    // The tests take an index into this list, and both suites size themselves by it, so a new
    // entry is covered by the failure and the success tests at once.
    static const std::vector<Writer> all = {
        {"TextFile", "notes.txt",
         [](const QString &path, int bytes) { writeTextFile(path, QString::fromLatin1(noise(bytes))); }},
        {"IniFile", "Mail.ini",
         [](const QString &path, int bytes) {
             IniFile(path).writeString(QStringLiteral("Web"), QStringLiteral("WebApiKey"),
                                       QString::fromLatin1(noise(bytes)));
         }},
        {"SettingsFile", "settings.ini",
         [](const QString &path, int bytes) {
             FileSettingsStore(path).write(QStringLiteral("Vemra-Lok"), QStringLiteral("Com"),
                                           QString::fromLatin1(noise(bytes)));
         }},
        {"ReadingSheetXls", "1-Lst_S1_TABLO.xls",
         [](const QString &path, int bytes) {
             XlsWorkbook book;
             XlsSheet &sheet = book.addSheet(QStringLiteral("TABLO"));
             int row = 0;
             for (const QByteArray &chunk : noiseChunks(bytes))
                 sheet.setText(row++, 0, QString::fromLatin1(chunk));
             book.save(path);
         }},
        {"OsfSheetXls", "T_S1_7_2026-03_OSF.xls",
         [](const QString &path, int bytes) {
             // A cell holds at most 32,767 characters.
             fillOsfTemplate(osfTemplate(), path, QString::fromLatin1(noise(std::min(bytes, 30000))),
                             QStringLiteral("03-2026"), {});
         }},
        {"InspectionXlsx", "inspection.xlsx",
         [](const QString &path, int bytes) {
             QString rows;
             // The sheet's rows count from 1. The row element and its cell must carry the same
             // number, so the counter moves on only after the cell has taken it.
             int row = 1;
             for (const QByteArray &chunk : noiseChunks(bytes)) {
                 rows += QStringLiteral("<row r=\"%1\">").arg(row);
                 AppendXlsxCell(rows, 0, row++, QString::fromLatin1(chunk), false);
                 rows += QStringLiteral("</row>");
             }
             WriteMinimalXlsx(path, QStringLiteral("OSF"), XlsxSheetXml(rows));
         }},
        {"ReportWorkbook", "report.xlsx",
         [](const QString &path, int bytes) {
             ReportTable table;
             table.columns << QStringLiteral("Tarih") << QStringLiteral("Not");
             for (const QByteArray &chunk : noiseChunks(bytes))
                 table.rows << QVariantList{QStringLiteral("2026-10-25 02:15:00.001"), QString::fromLatin1(chunk)};
             writeReportTableXlsx(path, table, ReportHeaderLook::Grey);
         }},
        {"ExportCsv", "out.csv", [](const QString &path, int bytes) { writeExport(QStringLiteral("CSV"), path, bytes); }},
        {"ExportTxt", "out.txt", [](const QString &path, int bytes) { writeExport(QStringLiteral("TXT"), path, bytes); }},
        {"ExportJson", "out.json", [](const QString &path, int bytes) { writeExport(QStringLiteral("JSON"), path, bytes); }},
        {"ExportXml", "out.xml", [](const QString &path, int bytes) { writeExport(QStringLiteral("XML"), path, bytes); }},
        {"ExportXlsx", "out.xlsx", [](const QString &path, int bytes) { writeExport(QStringLiteral("XLSX"), path, bytes); }},
    };
    return all;
}

// The first three cases run in a child process under a limit; PathIsFolder needs no limit and runs
// in the test process itself.
enum class Failure {
    DiskFullSmallFile, // below the 16 KB a buffered file holds back
    DiskFullLargeFile, // several buffers: the last chunk fails
    ReadOnlyFolder,
    PathIsFolder,
};

const char *failureName(Failure failure)
{
    switch (failure) {
    case Failure::DiskFullSmallFile: return "DiskFullSmallFile";
    case Failure::DiskFullLargeFile: return "DiskFullLargeFile";
    case Failure::ReadOnlyFolder: return "ReadOnlyFolder";
    case Failure::PathIsFolder: return "PathIsFolder";
    }
    // Reached only for a value outside the enum; the switch has no default, so a compiler can warn
    // when a new case is not named.
    return "";
}

// The largest file, in bytes, that the child may write in the disk-full cases. It has to stay
// below the smallest output: the 10000 characters of the small case exceed it even when deflated.
constexpr qint64 kDiskRoom = 4096;

class FileReplacementWritersTest : public ::testing::TestWithParam<std::tuple<size_t, Failure>>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The child that may not override permissions must reach the folder.
        ASSERT_TRUE(QFile::setPermissions(m_root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                             | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                             | QFile::ExeOther));
        // A folder below the temporary root, so that a test can make it read-only without touching
        // the root's own permissions.
        m_folder = m_root.filePath(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        osfTemplate(); // made here: the child may not have the room
    }

    // Gives the write permission back before m_root is destroyed; without it the temporary folder
    // could not delete what is inside a read-only "out". It runs after a failed ASSERT too, and
    // does no harm in the other cases.
    void TearDown() override
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_root;
    QString m_folder;
};

TEST_P(FileReplacementWritersTest, FailureIsReportedAndTheOlderFileStays)
{
    const Writer &writer = writers()[std::get<0>(GetParam())];
    const Failure failure = std::get<1>(GetParam());
    const QString path = m_folder + u'/' + QLatin1String(writer.fileName);
    const QByteArray older("[Older]\r\nkept=1\r\n");
    // The older content goes inside the folder that blocks the path. A writer that removed the
    // folder to make room would lose inside.txt, which the last check reads.
    if (failure == Failure::PathIsFolder) {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile inside(path + QStringLiteral("/inside.txt"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write(older);
        inside.close();
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
        file.close();
    }

    ChildOutcome outcome;
    switch (failure) {
    case Failure::DiskFullSmallFile:
    case Failure::DiskFullLargeFile: {
        // With 10000 bytes a 16 KB buffer may not reach the disk until the final flush, so a
        // writer that ignores the result of that flush would report success. 300000 bytes make an
        // unpacked file fail in the middle of writing; the OSF writer caps its text at 30000.
        const int bytes = failure == Failure::DiskFullSmallFile ? 10000 : 300000;
        // The limit on the file's size stands in for a full disk: a write past 4096 bytes is
        // refused with EFBIG, which is why the message is checked for that reason.
        outcome = runInChild(ChildWriteLimit::FileSize, [&] { writer.write(path, bytes); }, kDiskRoom);
        ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << "the system's reason: " << outcome.message.toStdString();
        break;
    }
    case Failure::ReadOnlyFolder:
        // Takes the write bit from everyone but keeps read and search, so the older file can still
        // be opened while no new file can be created beside it.
        ASSERT_TRUE(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        // Root ignores permission bits, so the child gives up that right first; otherwise the
        // write would succeed when the tests run as root.
        outcome = runInChild(ChildWriteLimit::NoRootOverride, [&] { writer.write(path, 2000); });
        ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
            << outcome.message.toStdString();
        break;
    case Failure::PathIsFolder:
        // Fills the same outcome that a child would return, so the checks after the switch serve
        // all four cases.
        try {
            writer.write(path, 2000);
        } catch (const std::exception &error) {
            outcome.threw = true;
            outcome.message = QString::fromUtf8(error.what());
        }
        break;
    }

    EXPECT_TRUE(outcome.threw) << "the failure was reported as success";
    EXPECT_TRUE(outcome.message.contains(path)) << "the message names the file: " << outcome.message.toStdString();
    // Hidden entries are listed as well because a temporary file may start with a dot. Folders are
    // included too, since in the PathIsFolder case the one expected entry is a folder.
    const QStringList left = QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QLatin1String(writer.fileName)}) << "no partial or temporary file";
    QFile kept(failure == Failure::PathIsFolder ? path + QStringLiteral("/inside.txt") : path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), older) << "the older file byte for byte";
}

// Pairs each writer with each failure, 12 x 4 = 48 tests. The names join both parts, such as
// "TextFile_DiskFullSmallFile", and so stay unique.
INSTANTIATE_TEST_SUITE_P(Writers, FileReplacementWritersTest,
                         ::testing::Combine(::testing::Range(size_t(0), writers().size()),
                                            ::testing::Values(Failure::DiskFullSmallFile, Failure::DiskFullLargeFile,
                                                              Failure::ReadOnlyFolder, Failure::PathIsFolder)),
                         [](const auto &p) {
                             return std::string(writers()[std::get<0>(p.param)].name) + '_'
                                    + failureName(std::get<1>(p.param));
                         });

// The same writers with room enough: the file is replaced whole, larger than
// any buffer, and nothing else is left in the folder.
class FileReplacementWritersSucceedTest : public ::testing::TestWithParam<size_t>
{
};

TEST_P(FileReplacementWritersSucceedTest, ReplacesTheOlderFileWhole)
{
    const Writer &writer = writers()[GetParam()];
    QTemporaryDir folder;
    // Made before the child starts, as in the other fixture's SetUp; only the OSF writer uses it.
    osfTemplate();
    const QString path = folder.filePath(QLatin1String(writer.fileName));
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("[Older]\r\n");
    older.close();
    // Uses the same child and the same kind of limit as the disk-full cases, but with 64 MiB of
    // room, so a failure here cannot be blamed on the limit.
    const ChildOutcome outcome =
        runInChild(ChildWriteLimit::FileSize, [&] { writer.write(path, 300000); }, 64 * 1024 * 1024);
    ASSERT_TRUE(outcome.exited);
    EXPECT_FALSE(outcome.threw) << outcome.message.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(writer.fileName)});
    // The older file has 9 bytes. The bound is set by the OSF writer, whose text stops at 30000
    // characters; the deflated packages of 300000 characters are far larger.
    EXPECT_GT(QFileInfo(path).size(), 20000) << "the whole file, past the buffers";
}

INSTANTIATE_TEST_SUITE_P(Writers, FileReplacementWritersSucceedTest, ::testing::Range(size_t(0), writers().size()),
                         [](const auto &p) { return std::string(writers()[p.param].name); });

} // namespace

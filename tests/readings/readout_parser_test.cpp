/*
 * Tests the readout parser from raw text to its results: the sheet files, the rows stored through
 * the writers, the host's log and the calls to other branches. The flags in the context decide
 * which of these take place, so each test sets its flags, parses, calls settle() and then checks
 * both what was made and what was not. Sheets are read back with Python's xlrd, independently of
 * the code that wrote them.
 */
#include "readings/readout_parser.h"

#include "readings/read_notifications.h"
#include "readings/reading_files.h"
#include "readings/reading_writers.h"

#include "fake_readings_host.h"
#include "readings_db_fixture.h"

#include "comm/sayac_nokta.h"
#include "util/lang_res.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>

namespace {

// The cells of the first sheet of an .xls file as python3-xlrd reads them:
// one line per cell, "row,column,type,value" (type 1 text, 2 number, 3 date
// as "Y-M-D h:m:s").
QStringList readWithXlrd(const QString &path)
{
    // Empty cells are skipped, so an expected list names only filled ones. Numbers go through repr
    // to keep their exact value, and dates are unpacked with the workbook's own date mode.
    static const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1])\n"
        "sheet = book.sheet_by_index(0)\n"
        "for r in range(sheet.nrows):\n"
        "    for c in range(sheet.ncols):\n"
        "        cell = sheet.cell(r, c)\n"
        "        if cell.ctype == 0: continue\n"
        "        v = cell.value\n"
        "        if cell.ctype == 3: v = '%d-%d-%d %d:%d:%d' % xlrd.xldate_as_tuple(v, book.datemode)\n"
        "        elif cell.ctype == 2: v = repr(v)\n"
        "        sys.stdout.write('%d,%d,%d,%s\\n' % (r, c, cell.ctype, v))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A failure comes back as a single line holding Python's error text, so the comparison that
    // follows fails and shows the reason.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {QStringLiteral("xlrd failed: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Three data lines for three kinds of value: a date, a number with a historical suffix, and a
// number with its own record time. The break after \x02 keeps the "0" of "0.9.2" out of the hex
// escape.
const QString kReadout = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02") +
                         QStringLiteral("0.9.2(240315)\r\n1-0:1.8.0*03(001234.567*kWh)\r\n"
                                        "1-1:1.6.0(000012.345*kW)(24-03-15 10:15)\r\n!\r\n\x03") +
                         QStringLiteral("X");

class ReadoutParserTest : public ReadingsDbFixture
{
protected:
    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        m_ctx.SayId = addMeter(QStringLiteral("12345678"));
        m_ctx.SaySer = QStringLiteral("12345678");
        m_ctx.SayDes = QStringLiteral("Trafo 1");
        m_ctx.Grup = QStringLiteral("TABLO");
        m_ctx.Komut = QStringLiteral("0");
        // The language setting is not part of the fixture object, so TearDown puts 0 back; the
        // expected headings rely on 1 being set before the sheet is made.
        SetLangResDil(1);
    }

    void TearDown() override
    {
        SetLangResDil(0);
        ReadingsDbFixture::TearDown();
    }

    QString kindFolder() const { return productPath() + QStringLiteral("/VLOKData/12345678_Trafo 1/1-TABLO"); }
    // Folders are listed too, since one test puts a folder in the place of a file. Entries are
    // sorted by name, so the "1-Lst_" file comes ahead of those starting with the year.
    QStringList files() const { return QDir(kindFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    void settle()
    {
        ASSERT_TRUE(m_writers.waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    // The context starts with no sheet or database flag set here; each test turns on what it
    // needs.
    TSayacKontekst m_ctx;
    FakeReadingsHost m_host;
    ReadNotifier m_notifier{m_host};
    // Built after the host and notifier it refers to, and before the parser that hands it lines.
    ReadingWriters m_writers{m_host, m_notifier, params()};
    ReadoutParser m_parser{m_host, m_writers};
};

TEST_F(ReadoutParserTest, SavesTheReadingFileAndItsLatestCopyAndStoresTheRows)
{
    m_ctx.ExcelKaydet = true;
    m_ctx.VTKaydet = true;
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();

    const QStringList saved = files();
    ASSERT_EQ(saved.size(), 2) << lines(saved);
    EXPECT_EQ(saved[0], QStringLiteral("1-Lst_12345678_TABLO.xls"));
    // The stamp at the front comes from the running clock, so only the end of the name can be
    // compared.
    EXPECT_TRUE(saved[1].endsWith(QLatin1String("_12345678_TABLO.xls")));
    const QStringList cells = readWithXlrd(kindFolder() + u'/' + saved[1]);
    // The list file must hold the same cells as the stamped reading file.
    EXPECT_EQ(readWithXlrd(kindFolder() + u'/' + saved[0]), cells);
    // Row 1 stays empty between headings and data. The value 001234.567 is stored as the number
    // 1234.567 and 240315 as a date, while cells without content, such as the first line's unit,
    // do not appear at all.
    const QStringList expected{
        QStringLiteral("0,0,1,OBIS CODE"), QStringLiteral("0,1,1,Display Code"),
        QStringLiteral("0,2,1,Historical ID"), QStringLiteral("0,3,1,Value"), QStringLiteral("0,4,1,Unit"),
        QStringLiteral("0,5,1,Record Date"), QStringLiteral("0,6,1,Type"),
        QStringLiteral("2,0,1,0.9.2"), QStringLiteral("2,1,1,0.9.2"), QStringLiteral("2,3,3,2024-3-15 0:0:0"),
        QStringLiteral("3,0,1,1-0:1.8.0*03"), QStringLiteral("3,1,1,1.8.0"), QStringLiteral("3,2,1,03"),
        QStringLiteral("3,3,2,1234.567"), QStringLiteral("3,4,1,kWh"), QStringLiteral("3,6,1, Pre-value  "),
        QStringLiteral("4,0,1,1-1:1.6.0"), QStringLiteral("4,1,1,1.6.0"), QStringLiteral("4,3,2,12.345"),
        QStringLiteral("4,4,1,kW"), QStringLiteral("4,5,3,2024-3-15 10:15:0"),
        QStringLiteral("4,6,1, Electric  Self "),
    };
    EXPECT_EQ(lines(cells), lines(expected));

    // SLL=3 matches the three data lines of the readout.
    EXPECT_EQ(m_host.log, QStringList{QStringLiteral("[TABLO-DB] SLL=3 VTKaydet=True SayId=%1 Grup=TABLO")
                                          .arg(m_ctx.SayId)});
    EXPECT_TRUE(m_host.opened.isEmpty());
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("3")});
}

TEST_F(ReadoutParserTest, ShowingWithoutSavingOpensANameThatWasNotWritten)
{
    m_ctx.ExcelGoster = true;
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    ASSERT_EQ(m_host.opened.size(), 1);
    EXPECT_TRUE(m_host.opened[0].startsWith(kindFolder() + u'/'));
    // The host is asked to open a stamped path although saving was off, so nothing exists at that
    // path and the folder stays empty.
    EXPECT_FALSE(QFile::exists(m_host.opened[0]));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(m_host.log.size(), 1);
    // VTKaydet was not set, so showing a sheet does not store its rows.
    EXPECT_TRUE(rows("SELECT * FROM MeterTable").isEmpty());
}

TEST_F(ReadoutParserTest, WithoutSheetFlagsOnlyTheWriterGetsTheLines)
{
    m_ctx.VTKaydet = true;
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    // With neither saving nor showing asked for, not even the readings folder is made, and the
    // "[TABLO-DB]" log line is absent as well.
    EXPECT_FALSE(QDir(productPath() + QStringLiteral("/VLOKData")).exists());
    EXPECT_TRUE(m_host.log.isEmpty()) << lines(m_host.log);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable"), QStringList{QStringLiteral("3")});
}

TEST_F(ReadoutParserTest, ABlockedListFileLeavesAStampedCopy)
{
    m_ctx.ExcelKaydet = true;
    // A folder holding the list file's name makes it impossible to write that file, which forces
    // the fallback to a stamped name.
    ASSERT_TRUE(QDir().mkpath(kindFolder() + QStringLiteral("/1-Lst_12345678_TABLO.xls")));
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    const QStringList saved = files();
    // The blocking folder, the stamped list copy and the reading file (two reading
    // files when the retry's stamp fell in the next second).
    ASSERT_GE(saved.size(), 3) << lines(saved);
    ASSERT_LE(saved.size(), 4) << lines(saved);
    EXPECT_EQ(saved[0], QStringLiteral("1-Lst_12345678_TABLO.xls"));
    // The "2" is the first digit of the year, which tells the stamped copy from the plain list
    // name, where the serial's "1" stands.
    EXPECT_TRUE(saved[1].startsWith(QLatin1String("1-Lst_2"))) << lines(saved);
    for (const QString &name : saved.mid(1))
        EXPECT_TRUE(name.endsWith(QLatin1String("_12345678_TABLO.xls"))) << lines(saved);
}

TEST_F(ReadoutParserTest, NamesFromOutsideStayUnderVlokData)
{
    m_ctx.ExcelKaydet = true;
    m_ctx.SaySer = QStringLiteral("../../escape");
    m_ctx.SayDes = QStringLiteral("a/b");
    m_ctx.Grup = QStringLiteral("TABLO3");
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    // The slashes become underscores, so "../../escape" and "a/b" make the single folder
    // ".._.._escape_a_b". The group gives the subfolder its name, and its two files are the
    // reading and its list copy.
    EXPECT_EQ(QDir(productPath() + QStringLiteral("/VLOKData/.._.._escape_a_b/1-TABLO3"))
                  .entryList(QDir::Files)
                  .size(),
              2);
    EXPECT_FALSE(QFile::exists(docsFolder() + QStringLiteral("/escape")));
}

TEST_F(ReadoutParserTest, AReadoutWithoutDataBlockGivesTheHeaderOnly)
{
    m_ctx.ExcelKaydet = true;
    m_ctx.VTKaydet = true;
    // There is no STX here, so cleaning yields no data lines at all.
    m_parser.ParseReadout(QStringLiteral("/EMH5\r\nno block\r\n"), m_ctx);
    settle();
    ASSERT_EQ(files().size(), 2);
    // Seven cells are the seven column headings.
    EXPECT_EQ(readWithXlrd(kindFolder() + QStringLiteral("/1-Lst_12345678_TABLO.xls")).size(), 7);
    // The sheet is made; the database stores nothing, and the reading is
    // told as a failed one.
    EXPECT_EQ(m_host.log.filter(QStringLiteral("[TABLO-DB] SLL=0 VTKaydet=True SayId=%1 Grup=TABLO").arg(m_ctx.SayId))
                  .size(),
              1);
    EXPECT_EQ(m_host.log.filter(QStringLiteral("HATA [TABLO-DB]: ")).size(), 1) << lines(m_host.log);
    EXPECT_EQ(m_host.log.size(), 2);
}

TEST_F(ReadoutParserTest, AnErrorIsLoggedWithGroupCommandAndKindAsEveryBranchNamesIt)
{
    m_ctx.ExcelKaydet = true;
    // A plain file takes the folder's place, so any path below it fails with ENOTDIR; the log line
    // is expected to end with that system text.
    QFile blocker(productPath() + QStringLiteral("/VLOKData"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    ASSERT_EQ(m_host.log.size(), 1);
    EXPECT_TRUE(m_host.log[0].startsWith(QStringLiteral("HATA [Veri parse TABLO/0]: SheetError: Klasör oluşturulamadı: ")))
        << m_host.log[0].toStdString();
    EXPECT_TRUE(m_host.log[0].endsWith(QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << "the system's reason: " << m_host.log[0].toStdString();
}

TEST_F(ReadoutParserTest, AFailingSheetSaveStillStoresTheRows)
{
    m_ctx.ExcelKaydet = true;
    m_ctx.VTKaydet = true;
    // The readings folder cannot be made: a file holds its name.
    QFile blocker(productPath() + QStringLiteral("/VLOKData"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_parser.ParseReadout(kReadout, m_ctx);
    settle();
    // The sheet is attempted and fails, yet all three lines still reach the table: the two outputs
    // do not depend on each other.
    EXPECT_EQ(rows("SELECT ObisCode FROM MeterTable ORDER BY ObisCode"),
              (QStringList{QStringLiteral("0.9.2"), QStringLiteral("1-0:1.8.0*03"), QStringLiteral("1-1:1.6.0")}));
    ASSERT_EQ(m_host.log.filter(QStringLiteral("HATA")).size(), 1) << lines(m_host.log);
    EXPECT_TRUE(m_host.log.filter(QStringLiteral("HATA"))[0].startsWith(
        QStringLiteral("HATA [Veri parse TABLO/0]: SheetError: Klasör oluşturulamadı: ")));
    // A stored reading gets its summary even when its sheet was lost.
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'TABLO_SUMMARY'"),
              QStringList{QStringLiteral("1")});
}

TEST_F(ReadoutParserTest, OtherGroupsGoToTheirBranches)
{
    QStringList seen;
    m_parser.setServiceBranch([&](const QString &, TSayacKontekst &ctx) { seen << QStringLiteral("S:") + ctx.Grup; });
    m_parser.setProfileBranch([&](const QString &, TSayacKontekst &ctx, const ReadoutParser::Parsed &) {
        seen << QStringLiteral("P:") + ctx.Grup;
        // Branches may write to the context they receive. The check on m_ctx at the end shows that
        // the caller's own context is left alone.
        ctx.Grup = QStringLiteral("changed");
    });
    // Group names are matched with their case: "tablo" is not taken for "TABLO" and goes to the
    // profile branch, as PROFIL and LOG do. Only SERVIS reaches the service branch.
    for (const char *group : {"SERVIS", "PROFIL", "LOG", "tablo"}) {
        m_ctx.Grup = QString::fromUtf8(group);
        m_parser.ParseReadout(kReadout, m_ctx);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("S:SERVIS"), QStringLiteral("P:PROFIL"), QStringLiteral("P:LOG"),
                                 QStringLiteral("P:tablo")}));
    EXPECT_EQ(m_ctx.Grup, QStringLiteral("tablo"));
}

} // namespace

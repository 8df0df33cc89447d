// Another user ("nobody") puts a file or folder of his at a name the station
// uses: every station file and folder is a row. What he put there is never
// read or used as the station's: the start refuses his file, naming it and
// him in the interface language, and a writer refuses his folder; nothing in
// them changes.

#include "app/start_failure_texts.h"
#include "delivery/exports/export_query.h"
#include "delivery/exports/export_step.h"
#include "delivery/postactions/post_action_templates.h"
#include "platform/file_refusal.h"
#include "delivery/reports/rapor_yonetici.h"
#include "readings/reading_sheet_save.h"
#include "readings/views/view_export.h"
#include "readings/views/watch_screen.h"

#include "support/station_process.h"
#include "support/test_files.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const QByteArray kHis = "[Smtp]\nServerName=127.0.0.1\nServerPort=2626\nEmailEtkin=1\n[Vemra-Lok]\nDil=2\n";
// Set-ID bits and everyone's permissions: a refused file keeps them all.
constexpr mode_t kHisFileMode = 06666;

// Where the row's name stands.
enum class Folder { Product, Settings, Data, Drop };

// How the station meets what he put there.
enum class Road {
    // His file: the built program refuses to start.
    Start,
    // His folder under the data folder: the built program starts, names it
    // as not used, and the reading save refuses it.
    StartAndReadingSave,
    // His folder at a folder's name that a writer makes (a bulk export
    // folder of a date in a shared drop folder, the report and screen
    // folders): the writer refuses it.
    Writer,
};

// A writer that makes its folder at `folder`, run in the station's
// documents folder `docs`.
using FolderWriter = void (*)(const QString &folder);

void writeBulkExport(const QString &folder)
{
    ResolveBulkFolder(folder);
}

void writeReportWorkbook(const QString &)
{
    raporExcelFolder();
}

void writeScreenWorkbook(const QString &folder)
{
    writeWatchScreenXlsx(folder + QStringLiteral("/ekran.xlsx"), WatchScreenCells{});
}

struct NameCase
{
    const char *name;
    Folder folder;
    const char *relative;
    Road road;
    // The interface language of the station's own settings.
    int dil;
    FolderWriter writer = nullptr;
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.name;
}

class ForeignStationNames : public ::testing::TestWithParam<NameCase>
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user is played by root giving his files to nobody";
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(::chmod(encoded(m_root.path()).constData(), 0755), 0);
        m_docs = m_root.filePath(QStringLiteral("docs"));
        m_product = m_docs + QStringLiteral("/Vemra-Lok");
        m_settings = m_root.filePath(QStringLiteral("config/Vemra-Lok"));
        m_drop = m_root.filePath(QStringLiteral("drop"));
        for (const QString &folder : {m_product, m_settings, m_product + QStringLiteral("/VLOKData"), m_drop})
            ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &folder : {m_product, m_settings})
            ASSERT_EQ(::chmod(encoded(folder).constData(), 0700), 0);
        ASSERT_EQ(::chmod(encoded(m_drop).constData(), 01777), 0);
    }

    QString folderOf(Folder folder) const
    {
        switch (folder) {
        case Folder::Product:
            return m_product;
        case Folder::Settings:
            return m_settings;
        case Folder::Data:
            return m_product + QStringLiteral("/VLOKData");
        case Folder::Drop:
            return m_drop;
        }
        return {};
    }

    void writeOwnSettings(int dil) const
    {
        writeFile(m_settings + QStringLiteral("/settings.ini"),
                  "[Vemra-Lok]\nGoster=True\nDil=" + QByteArray::number(dil) + "\n", 0600);
    }

    QTemporaryDir m_root;
    QString m_docs;
    QString m_product;
    QString m_settings;
    QString m_drop;
};

// His file at the name, with his bytes, his mode and owner.
void plantHisFile(const QString &path)
{
    writeFile(path, kHis, 0666);
    ASSERT_EQ(::chown(encoded(path).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(encoded(path).constData(), kHisFileMode), 0);
}

void plantHisFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chown(encoded(path).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(encoded(path).constData(), 0777), 0);
}

void expectUntouchedFile(const QString &path)
{
    EXPECT_EQ(bytesOf(path), kHis) << path.toStdString();
    struct stat status = {};
    ASSERT_EQ(::lstat(encoded(path).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, kHisFileMode);
}

void expectUntouchedEmptyFolder(const QString &path)
{
    EXPECT_TRUE(QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << path.toStdString();
    struct stat status = {};
    ASSERT_EQ(::lstat(encoded(path).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0777));
}

// The first line of the start's refusal of a file, in each language.
QString refusalHeading(int dil)
{
    return foreignFileText(FileRefusal{}, dil).section(u'\n', 0, 0);
}

} // namespace

TEST_P(ForeignStationNames, AreNeverUsedAsTheStations)
{
    const NameCase c = GetParam();
    const QString path = folderOf(c.folder) + u'/' + QString::fromUtf8(c.relative);
    const QProcessEnvironment env = stationProcessEnvironment(m_docs, m_root.path());

    switch (c.road) {
    case Road::Start: {
        if (c.folder != Folder::Settings)
            writeOwnSettings(c.dil);
        plantHisFile(path);
        // His settings are not read: the refusal is in the default language,
        // not in the one his file names.
        const int dil = c.folder == Folder::Settings ? 0 : c.dil;
        const StationStart start = startStationUntil(QStringLiteral(VEMRALOK_EXE), env, refusalHeading(dil));
        ASSERT_TRUE(start.told) << start.output.toStdString();
        EXPECT_EQ(start.exitCode, 1);
        EXPECT_TRUE(start.output.contains(foreignFileRefusal(path, kNobody).text(dil))) << start.output.toStdString();
        expectUntouchedFile(path);
        if (!path.contains(QStringLiteral("kivodb32.dbz"))) {
            EXPECT_FALSE(QFileInfo::exists(m_product + QStringLiteral("/kivodb32.dbz"))) << "the start went on";
        }
        break;
    }
    case Road::StartAndReadingSave: {
        writeOwnSettings(c.dil);
        plantHisFolder(path);
        const QString line = QStringLiteral("The folder %1 is not used: %2")
                                 .arg(path, foreignFolderRefusal(path, kNobody).text());
        const StationStart start = startStationUntil(QStringLiteral(VEMRALOK_EXE), env, line);
        EXPECT_TRUE(start.told) << start.output.toStdString();
        try {
            makeReadingFolder(path + QStringLiteral("/1-TABLO"));
            ADD_FAILURE() << "his meter folder was taken as the station's";
        } catch (const std::exception &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(foreignFolderRefusal(path, kNobody).text())) << text.toStdString();
        }
        expectUntouchedEmptyFolder(path);
        break;
    }
    case Road::Writer: {
        // A dated folder is next month's, made by him ahead of the station.
        const QDateTime from(QDate::currentDate().addMonths(1), QTime(0, 0));
        const QString expanded = ExpandFileTemplate(path, QStringLiteral("S"), TSenaryoAksiyon{}, from,
                                                    from.addDays(1), 1, nullptr, QString());
        plantHisFolder(expanded);
        const QByteArray previousDocs = qgetenv("VEMRALOK_DOCS");
        qputenv("VEMRALOK_DOCS", QFile::encodeName(m_docs));
        try {
            c.writer(expanded);
            ADD_FAILURE() << "his folder was taken as the station's";
        } catch (const std::exception &error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_TRUE(text.contains(foreignFolderRefusal(expanded, kNobody).text())) << text.toStdString();
        }
        qputenv("VEMRALOK_DOCS", previousDocs);
        expectUntouchedEmptyFolder(expanded);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryName, ForeignStationNames,
    ::testing::Values(NameCase{"MailIni", Folder::Product, "Mail.ini", Road::Start, 0},
                      NameCase{"MailIniInAnotherCase", Folder::Product, "mail.ini", Road::Start, 1},
                      NameCase{"Database", Folder::Product, "kivodb32.dbz", Road::Start, 2},
                      NameCase{"DatabaseLog", Folder::Product, "kivodb32.dbz-wal", Road::Start, 0},
                      NameCase{"DatabaseSharedMemory", Folder::Product, "kivodb32.dbz-shm", Road::Start, 1},
                      NameCase{"DatabaseJournal", Folder::Product, "kivodb32.dbz-journal", Road::Start, 2},
                      NameCase{"OlderVersionsDatabase", Folder::Product, "kivodb3.dbz", Road::Start, 0},
                      NameCase{"Outbox", Folder::Product, "weboutbox.db", Road::Start, 1},
                      NameCase{"OutboxLog", Folder::Product, "weboutbox.db-wal", Road::Start, 2},
                      NameCase{"OutboxJournal", Folder::Product, "weboutbox.db-journal", Road::Start, 0},
                      NameCase{"Settings", Folder::Settings, "settings.ini", Road::Start, 2},
                      NameCase{"MeterFolder", Folder::Data, "88000091", Road::StartAndReadingSave, 1},
                      NameCase{"ExportFolderOfADate", Folder::Drop, "exq_{DATEFROM}", Road::Writer, 0,
                               writeBulkExport},
                      NameCase{"ReportFolder", Folder::Data, "Rapor", Road::Writer, 0, writeReportWorkbook},
                      NameCase{"ScreenFolder", Folder::Data, "Ekran", Road::Writer, 0, writeScreenWorkbook}),
    [](const auto &param) { return std::string(param.param.name); });

/*
 * Runs the export step against a test database and checks the files it leaves, their names and the
 * lines it logs. The fixture prepares one ExportStepRun with a fixed clock and a bulk folder; each
 * test switches on the settings it needs, calls RunExportStep and compares the folder listing and
 * the file contents with the stored readings. Bulk files and the single export go to separate
 * folders, so each can be checked alone. The last test takes the same step through the post-action
 * runner and its worker thread instead of calling it directly.
 */
#include "delivery/exports/export_step.h"

#include "sheet/xls_workbook.h"

#include "export_file_fixture.h"
#include "export_readers.h"
#include "support/child_process_writes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The run starts with the bulk and single exports left for the tests to switch on, so a test that
// sets only one of them sees only that part of the step.
class ExportStepTest : public ExportFileFixture
{
protected:
    // The base SetUp has to come first, because the scenario id and the paths used below belong to
    // the base fixture.
    void SetUp() override
    {
        ExportFileFixture::SetUp();
        run.scenarioId = sid;
        // The slash cannot stand in a file name: bulk names show it as "Gece Raporu_Ana", and the
        // single export also replaces the space.
        run.scenarioName = QStringLiteral("Gece Raporu/Ana");
        run.runAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
        // The clock is fixed at 23:00 on the day of the run, so "today" and the time stamp in the
        // single file's name do not depend on when the test runs.
        run.now = QDateTime(QDate(2026, 3, 10), QTime(23, 0));
        run.log = [this](const QString &tag, const QString &text) { lines << tag + u' ' + text; };
        bulk = pathIn(QStringLiteral("toplu/alt"));
        // The blanks around the folder are deliberate: the tests look in the path without them, so
        // the step must trim the setting.
        run.settings.BulkDosyaKlasor = QStringLiteral("  ") + bulk + QStringLiteral(" ");
        run.settings.BulkDosyaAdSablon = QStringLiteral("T_{SENARYO}");
        run.settings.BulkDonemTipi = QStringLiteral("today");
    }

    // Hidden files are listed too, since the exporter's temporary files start with a dot and would
    // otherwise go unnoticed. The result is sorted by name, so expected lists must be in that
    // order.
    QStringList bulkFiles() const
    {
        return QDir(bulk).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    ExportStepRun run;
    // The bulk folder without the blanks that the setting carries.
    QString bulk;
    // Log lines in the order they arrive, each as tag, one space and text.
    QStringList lines;
};

// The step on a full disk: its own process may not grow a file past a few
// hundred bytes, as a disk with that much room left.
TEST_F(ExportStepTest, AFullDiskFailsTheStepWithTheSystemsReasonAndKeepsTheOlderFile)
{
    // A reference, so the switches set through it reach the run that is passed to the step.
    TSenaryoAksiyon &s = run.settings;
    s.BulkEtkin = true;
    s.BulkCsvEtkin = s.BulkJsonEtkin = true;
    s.BulkIcerikP01 = true;
    ASSERT_TRUE(QDir().mkpath(bulk));
    const QString csv = QDir(bulk).filePath(QStringLiteral("T_Gece Raporu_Ana_P01.csv"));
    {
        QFile older(csv);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("older export");
    }
    // The child opens its own Database from the parameters instead of using db(), so no connection
    // is shared between the two processes.
    const ChildOutcome outcome = runInChild(
        ChildWriteLimit::FileSize,
        [this] {
            Database own = Database::open(params());
            RunExportStep(own, run);
        },
        300);
    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.threw) << "a file cut short was reported as written";
    EXPECT_TRUE(outcome.message.contains(csv)) << outcome.message.toStdString();
    // This is the system's text for EFBIG, the error a write gets when it passes the file size
    // limit.
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("File too large"))) << outcome.message.toStdString();
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral("T_Gece Raporu_Ana_P01.csv")})
        << "no temporary file, and the step ends before the JSON file";
    // The old content must survive the failed export, which means the target is not touched until
    // the new file is complete.
    QFile kept(csv);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older export"));

    // With room again the same step writes both files whole.
    RunExportStep(db(), run);
    // The comparison with the database also proves that the older file was replaced this time.
    expectFileMatchesDatabase(QStringLiteral("CSV"), csv, selection(QStringLiteral("P01")));
    EXPECT_EQ(bulkFiles().size(), 2);
}

// A killed export leaves its temporary files beside the target; the next
// export into that folder removes those of the station that are stale, and
// nothing else.
TEST_F(ExportStepTest, TheNextExportRemovesTheStaleTemporaryFilesOfAKilledOne)
{
    TSenaryoAksiyon &s = run.settings;
    s.BulkEtkin = true;
    s.BulkExcelEtkin = true;
    s.BulkIcerikP01 = true;
    ASSERT_TRUE(QDir().mkpath(bulk));
    // Both names have the leading dot and the ~vemra- marker, and both are given an old time
    // below, so they meet all the conditions for removal.
    const QStringList killed{QStringLiteral(".T_Gece Raporu_Ana_P01.xlsx.sheet~vemra-k1LLed"),
                             QStringLiteral(".T_Gece Raporu_Ana_P01.xlsx.part~vemra-k1LLed")};
    // Each of these misses one condition: the first is too recent, the second lacks the marker and
    // the third lacks the leading dot.
    const QStringList others{QStringLiteral(".T_Gece Raporu_Ana_P01.xlsx.sheet~vemra-fresh1"),
                             QStringLiteral(".operator.xlsx.tmp"), QStringLiteral("notes~vemra-k1LLed")};
    for (const QString &name : killed + others) {
        QFile file(QDir(bulk).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left");
        // Flushed before the time is set, because a write still buffered until close would move
        // the modification time back to now.
        ASSERT_TRUE(file.flush());
        // Only the first of the others keeps its current time; the rest are dated ten minutes
        // back, so age alone cannot explain why they stay.
        if (name != others.first()) {
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-10 * 60),
                                         QFileDevice::FileModificationTime));
        }
    }

    RunExportStep(db(), run);

    QStringList expected = others;
    expected << QStringLiteral("T_Gece Raporu_Ana_P01.xlsx");
    expected.sort();
    EXPECT_EQ(bulkFiles(), expected);
}

TEST_F(ExportStepTest, EveryContentInEveryFormatReadsBackWithTheDatabaseNumbers)
{
    XlsWorkbook book;
    book.addSheet(QStringLiteral("OSF")).setText(0, 0, QStringLiteral("OSF"));
    book.save(productPath() + QStringLiteral("/OSF0702y.xls"));
    // The report adds two channels of the same meter, so its single value column depends on both
    // being read.
    const int report = addReport(QStringLiteral("Toplam"), {{QStringLiteral("Kwh"), QStringLiteral("[%1:c1] + [%1:c2]").arg(x)}});
    TSenaryoAksiyon &s = run.settings;
    s.BulkEtkin = true;
    s.BulkCsvEtkin = s.BulkExcelEtkin = s.BulkJsonEtkin = s.BulkTxtEtkin = s.BulkXmlEtkin = true;
    s.BulkIcerikP01 = s.BulkIcerikP02 = s.BulkIcerikOSF = s.BulkIcerikEndeks = s.BulkIcerikEkran = true;
    s.BulkIcerikRaporDosyasi = true;
    s.BulkRaporIds = QString::number(report);
    s.BulkRaporIntervalMin = 60;
    s.EmailOsfEk = true;
    s.ExportEtkin = true;
    // Lower case on purpose: the setting is accepted in this form as well as in the upper case
    // used by other tests.
    s.ExportFormat = QStringLiteral("json");
    s.ExportKlasor = pathIn(QStringLiteral("tek"));

    RunExportStep(db(), run);

    QStringList expected;
    const QStringList contents{QStringLiteral("EkranKaydi"), QStringLiteral("Endeks"), QStringLiteral("OSF"),
                               QStringLiteral("P01"), QStringLiteral("P02")};
    const QStringList formats{QStringLiteral("CSV"), QStringLiteral("JSON"), QStringLiteral("TXT"), QStringLiteral("XLSX"),
                              QStringLiteral("XML")};
    // Five contents in five formats make 25 files; the report workbook and the OSF .xls added
    // below bring the folder to 27.
    for (const QString &content : contents)
        for (const QString &format : formats) {
            const QString name = QStringLiteral("T_Gece Raporu_Ana_") + content + u'.' + format.toLower();
            expected << name;
            expectFileMatchesDatabase(format, QDir(bulk).filePath(name), selection(content));
        }
    expected << QStringLiteral("T_Gece Raporu_Ana_Rapor_%1.xlsx").arg(report)
             << QStringLiteral("T_Gece Raporu_Ana_S2_%1_2026-03_OSF.xls").arg(x);
    // The names were collected by content and format, so they are sorted to match the order of
    // bulkFiles().
    expected.sort();
    EXPECT_EQ(bulkFiles(), expected) << lines.join(u'\n').toStdString();

    const QJsonObject workbook = readExportFile(QStringLiteral("XLSX"), QDir(bulk).filePath(expected[expected.indexOf(
                                                                             QStringLiteral("T_Gece Raporu_Ana_Rapor_%1.xlsx").arg(report))]));
    EXPECT_EQ(workbook.value(QLatin1String("headings")).toArray(), QJsonArray({QStringLiteral("Tarih"), QStringLiteral("Kwh")}));
    const QJsonArray reportRows = workbook.value(QLatin1String("rows")).toArray();
    ASSERT_EQ(reportRows.size(), 1);
    EXPECT_EQ(reportRows[0].toArray()[0].toString(), QStringLiteral("2026-03-10 00:00:00"));
    // The sum in brackets is 4.05, so the cell must hold 8.1; the tolerance allows for rounding in
    // the floating point sums.
    EXPECT_NEAR(reportRows[0].toArray()[1].toDouble(), (1.5 + 0.1 + 2.25 + 0.2) * 2, 1e-9);

    const QStringList single = QDir(pathIn(QStringLiteral("tek"))).entryList(QDir::Files);
    // The single name replaces blanks as well as the slash, and its last two parts are run.now,
    // 2026-03-10 23:00:00.
    ASSERT_EQ(single, QStringList{QStringLiteral("Senaryo_%1_Gece_Raporu_Ana_20260310_230000.json").arg(sid)});
    ExportSelection window = selection(QStringLiteral("Rapor"), true);
    // The single export ends at the moment of the run and not at the end of the day, so the
    // expected selection is cut at 23:00.
    window.to = run.now;
    expectFileMatchesDatabase(QStringLiteral("JSON"), pathIn(QStringLiteral("tek/")) + single.first(), window);
    EXPECT_TRUE(lines.contains(QStringLiteral("Export.Report report=%1 rows=1 detail=rapor=Toplam rows=1 path=%2")
                                   .arg(report)
                                   .arg(QDir(bulk).filePath(QStringLiteral("T_Gece Raporu_Ana_Rapor_%1.xlsx").arg(report)))))
        << lines.join(u'\n').toStdString();
}

// With no format and no content chosen the step still creates the nested folder, but writes and
// logs nothing.
TEST_F(ExportStepTest, BulkWithNothingSelectedStillMakesTheFolder)
{
    run.settings.BulkEtkin = true;
    RunExportStep(db(), run);
    EXPECT_TRUE(QDir(bulk).exists());
    EXPECT_TRUE(bulkFiles().isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

// The Excel switch stays off, so the step logs one skip line for the reports and does not get as
// far as looking up report 1.
TEST_F(ExportStepTest, ReportWorkbooksNeedTheExcelFormat)
{
    run.settings.BulkEtkin = true;
    run.settings.BulkIcerikRaporDosyasi = true;
    run.settings.BulkRaporIds = QStringLiteral("1");
    RunExportStep(db(), run);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Export.Report skip=Excel format is not selected")});
}

// A report that refers to a meter outside the recipients' scope gets a log line with zero rows and
// no file, and the reports after it are still written.
TEST_F(ExportStepTest, ReportIdsSplitAtSemicolonsAndOutsideMetersAreOnlyLogged)
{
    const int other = addMeter(QStringLiteral("Disarida"));
    const int first = addReport(QStringLiteral("Bir"), {{QStringLiteral("K"), QStringLiteral("[%1:c1]").arg(x)}});
    const int outside = addReport(QStringLiteral("Dis"), {{QStringLiteral("K"), QStringLiteral("[%1:c1]").arg(other)}});
    const int second = addReport(QStringLiteral("Iki"), {{QStringLiteral("K"), QStringLiteral("[%1:c2]").arg(x)}});
    run.settings.BulkEtkin = true;
    run.settings.BulkExcelEtkin = true;
    run.settings.BulkIcerikRaporDosyasi = true;
    // With ids 1, 2 and 3 the text would be " 1 ; x ;2; 3 ": blanks around an id are ignored, and
    // the entry that is not a number produces no file.
    run.settings.BulkRaporIds = QStringLiteral(" %1 ; x ;%2; %3 ").arg(first).arg(outside).arg(second);
    RunExportStep(db(), run);
    EXPECT_EQ(bulkFiles(), (QStringList{QStringLiteral("T_Gece Raporu_Ana_Rapor_%1.xlsx").arg(first),
                                        QStringLiteral("T_Gece Raporu_Ana_Rapor_%1.xlsx").arg(second)}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Export.Report report=%1 rows=0 detail=Rapor sayaç %2 verisine başvuruyor; "
                                              "alıcı kapsamı dışında.")
                                   .arg(outside)
                                   .arg(other)))
        << lines.join(u'\n').toStdString();
}

// The run time, 12 March, lies after the clock's 10 March, which would give a range that ends
// before it starts. The step then takes the whole day of the clock, from 00:00:00 to 23:59:59.
TEST_F(ExportStepTest, ClockSetBackExportsTodaysWholeDay)
{
    run.settings.ExportEtkin = true;
    run.settings.ExportFormat = QStringLiteral("CSV");
    run.settings.ExportKlasor = pathIn(QStringLiteral("tek"));
    run.runAt = QDateTime(QDate(2026, 3, 12), QTime(0, 0));
    RunExportStep(db(), run);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Export.CSV.Default rows=")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" from=2026-03-10 00:00:00 to=2026-03-10 23:59:59 path=")));
}

// The bulk part finishes before the single export's format is checked, so its CSV file remains
// although the step throws.
TEST_F(ExportStepTest, UnknownFormatFailsAfterTheBulkFiles)
{
    run.settings.BulkEtkin = true;
    run.settings.BulkCsvEtkin = true;
    run.settings.BulkIcerikP01 = true;
    run.settings.ExportEtkin = true;
    run.settings.ExportFormat = QStringLiteral("PDF");
    try {
        RunExportStep(db(), run);
        // Reached only if the step returns without throwing; the failure is recorded and the file
        // check below still runs.
        ADD_FAILURE() << "no error";
    } catch (const ExportError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Desteklenmeyen export formati: PDF"));
    }
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral("T_Gece Raporu_Ana_P01.csv")});
}

// Slashes become underscores while dots stay, so "../../kacak" turns into one plain file name
// inside the bulk folder. The content suffix is added even though the template has no placeholder.
TEST_F(ExportStepTest, NamesFromDataStayInTheirFolder)
{
    run.settings.BulkDosyaAdSablon = QStringLiteral("../../kacak");
    run.settings.BulkEtkin = true;
    run.settings.BulkCsvEtkin = true;
    run.settings.BulkIcerikP01 = true;
    RunExportStep(db(), run);
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral(".._.._kacak_P01.csv")});
    // Here blanks are replaced too, so "a b/../c" becomes "a_b_.._c".
    EXPECT_EQ(singleExportBaseName(3, QStringLiteral("a b/../c"), run.now),
              QStringLiteral("Senaryo_3_a_b_.._c_20260310_230000"));
}

} // namespace

#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"

#include <mutex>

namespace {

// A scenario's post-actions on their worker thread: the installed Export
// step writes the bulk and single files from the stored readings.
TEST_F(ExportStepTest, PostActionWorkerRunsTheInstalledExportStep)
{
    // The log sink can be called from the worker thread, so the mutex guards the list while lines
    // are added.
    std::mutex lock;
    QStringList logged;
    SetPostActionLogSink([&](const QString &tag, const QString &text) {
        const std::lock_guard<std::mutex> guard(lock);
        logged << tag + u' ' + text;
    });
    PostActionWork work;
    work.ScenarioId = sid;
    work.ScenarioName = QStringLiteral("Gece");
    work.DatabaseParams = params();
    work.RunAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    TSenaryoAksiyon &action = work.Action;
    action.BulkEtkin = true;
    // A custom period from midnight to midnight of the same day must still cover that day: the
    // file is compared below with the same selection the "today" tests use.
    action.BulkDonemTipi = QStringLiteral("custom");
    action.BulkDateFrom = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    action.BulkDateTo = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    action.BulkDosyaKlasor = bulk;
    action.BulkDosyaAdSablon = QStringLiteral("Is_{SENARYO}");
    action.BulkJsonEtkin = true;
    action.BulkIcerikP01 = true;
    action.ExportEtkin = true;
    action.ExportFormat = QStringLiteral("XML");
    action.ExportKlasor = pathIn(QStringLiteral("tek"));
    {
        // The inner scope destroys the runner before the sink is removed and the results are read.
        PostActionRunner runner(installedPostActionSteps());
        // Checked first, so that a missing step shows up here and not later as missing files.
        ASSERT_TRUE(static_cast<bool>(runner.steps().Export));
        runner.QueuePostActionWork(work);
        // The work is only queued by the call above, so the files may be examined only once the
        // runner is idle; the wait gives up after 120 seconds.
        ASSERT_TRUE(runner.waitForIdle(std::chrono::seconds(120)));
    }
    // The sink holds references to the local list and mutex, so it must be removed before they go
    // out of scope.
    SetPostActionLogSink({});
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral("Is_Gece_P01.json")}) << logged.join(u'\n').toStdString();
    expectFileMatchesDatabase(QStringLiteral("JSON"), QDir(bulk).filePath(QStringLiteral("Is_Gece_P01.json")),
                              selection(QStringLiteral("P01")));
    EXPECT_EQ(QDir(pathIn(QStringLiteral("tek"))).entryList(QDir::Files).size(), 1);
    const QString joined = logged.join(u'\n');
    // Through the runner the tag is followed by a run marker, which the lines of a direct call to
    // the step do not have.
    EXPECT_TRUE(joined.contains(QStringLiteral("Export.JSON [run="))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("Export.XML.Default [run="))) << joined.toStdString();
    // The word is Turkish for error, so no logged line may report one.
    EXPECT_FALSE(joined.contains(QStringLiteral("hata"))) << joined.toStdString();
}

} // namespace

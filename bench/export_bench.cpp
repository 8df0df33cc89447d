// Report and export measurement over a year of 15-minute load profiles.
//
// Builds (once, in the given folder) an encrypted main database holding a
// year of P.01 periods (16 channels) for 200 meters, then measures:
//  - the report tab's statement of a four-column report over a month at
//    hourly buckets, and the report workbook's export statement likewise;
//  - an export of 10,000 and 1,000,000 rows to CSV and XLSX, each in a child
//    process so its peak resident memory is its own, in MB/s of file written;
//  - python3's csv module and xlsxwriter in constant-memory mode writing the
//    same rows (same columns and values), with their peak memory.
// Usage: export_bench [folder] [meters] [days]   (defaults: a temporary
// folder, 200, 365). A folder that already holds the database is reused.

#include "db/tf_dm.h"
#include "delivery/exports/export_file.h"
#include "delivery/reports/rapor_query.h"
#include "delivery/reports/report_sql.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

// The Python script starts at the same moment; both sides must cover the same periods to be
// comparable.
const QDateTime kStart(QDate(2025, 1, 1), QTime(0, 0));
constexpr int kChannels = 16;

// The Python generator repeats this formula, so the two must change together. Meter 2, period 4,
// channel 3 gives 0.002 + 1 + 3 = 4.002.
double channelValue(int meter, int period, int channel)
{
    return meter * 0.001 + period * 0.25 + channel;
}

// Linux reports this high-water mark in kilobytes. It never falls during the life of a process,
// which is why each export needs a process of its own.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Fills the tables in a single transaction, so a build that breaks off leaves no half-filled
// database to be reused. The defaults give 365 * 96 = 35,040 periods for each of 200 meters,
// 7,008,000 rows in all. Every meter is linked to scenario 1, the one childExport selects.
void buildDatabase(Database &db, int meters, int days)
{
    QElapsedTimer timer;
    timer.start();
    Transaction tx(db);
    Statement meter = db.prepare("INSERT INTO Meter (Id, MeterCode, SerialNumber, Mult) VALUES (:id, :code, :sn, 1)");
    Statement link = db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, :id)");
    db.exec("INSERT INTO Senaryo (Id, Ad) VALUES (1, 'Bench')");
    // Column names and placeholders grow in the same loop, so they stay in step. The single value
    // :at fills both MeterDateTime and ReadAt.
    QString columns = QStringLiteral("MeterId, MeterDateTime, ReadAt");
    QString values = QStringLiteral(":mid, :at, :at");
    for (int k = 1; k <= kChannels; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", :c%1").arg(k);
    }
    Statement period = db.prepare(QStringLiteral("INSERT INTO MeterData (%1) VALUES (%2)").arg(columns, values).toStdString());
    // Built once, because the innermost loop binds sixteen of these names for every row.
    std::vector<std::string> names;
    for (int k = 1; k <= kChannels; ++k)
        names.push_back(":c" + std::to_string(k));
    const int periods = days * 96;
    // Every meter shares the same time stamps, so they are formatted once here and not again for
    // each meter.
    QStringList stamps;
    for (int p = 0; p < periods; ++p)
        stamps << kStart.addSecs(qint64(p) * 900).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int m = 1; m <= meters; ++m) {
        meter.reset();
        // The serial number is padded to six digits, so meter 7 becomes SN000007, the same form
        // the Python script writes.
        meter.bind(":id", m).bind(":code", QStringLiteral("M%1").arg(m)).bind(":sn", QStringLiteral("SN%1").arg(m, 6, 10, QLatin1Char('0')));
        meter.execute();
        link.reset();
        link.bind(":id", m).execute();
        for (int p = 0; p < periods; ++p) {
            period.reset();
            period.bind(":mid", m).bind(":at", stamps[p]);
            for (int k = 1; k <= kChannels; ++k)
                period.bind(names[static_cast<size_t>(k - 1)], channelValue(m, p, k));
            period.execute();
        }
    }
    tx.commit();
    std::printf("database: %d meters x %d periods (%lld rows) written in %.1f s\n", meters, periods,
                static_cast<long long>(meters) * periods, timer.elapsed() / 1000.0);
}

// Inserts report 1 with its four formulas and times both statements on it. The caller must have
// emptied the report tables, because the id is fixed.
void measureReports(Database &db)
{
    db.exec("INSERT INTO Rapor (Id, Ad) VALUES (1, 'Bench')");
    db.exec("INSERT INTO RaporKolon (RaporId, KolIdx, KolAd, Formul) VALUES "
            "(1, 0, 'Toplam', '[1:c1] + [2:c1]'), (1, 1, 'Fark', '[3:c1] - [4:c2]'), "
            "(1, 2, 'Oran', '[5:c1] / [6:c1]'), (1, 3, 'Kat', '[7:c1] * 2 + [1:c3]')");
    // Each round is printed on its own, as later rounds may find data in the cache that the first
    // one had to load.
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        Statement tab = BuildRaporQuery(db, 1, QStringLiteral("2025-06-01 00:00:00"), QStringLiteral("2025-06-30 23:59:59"),
                                        QStringLiteral("Saatlik"))
                            .prepare(db);
        // Rows are fetched inside the timed stretch, so the figure covers building, preparing and
        // running the statement.
        int rows = 0;
        while (tab.step())
            ++rows;
        const double tabMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        QString name, error;
        // Asks for the same month and bucket as the tab query, but by whole dates and a bucket
        // length of 60 minutes.
        Statement exported = BuildReportSQLForExport(db, 1, QDate(2025, 6, 1), QDate(2025, 6, 30), 60, std::nullopt,
                                                     name, error)
                                 .prepare(db);
        int exportRows = 0;
        while (exported.step())
            ++exportRows;
        std::printf("report, 4 columns, June at hourly buckets: tab query %d rows in %.1f ms; "
                    "export statement %d rows in %.1f ms\n",
                    rows, tabMs, exportRows, timer.nsecsElapsed() / 1e6);
    }
}

// The export of `rows` rows (P01 content, all meters, a window holding
// rows / meters periods each), in this process.
int childExport(const QString &params, const QString &format, int rows, int meters, const QString &path)
{
    Database db = Database::open(ConnectionParams::fromText(params));
    // The rows are shared out evenly: 10,000 rows over 200 meters make 50 periods each, and
    // 1,000,000 make 5,000.
    const int periods = rows / meters;
    ExportFileRequest request;
    request.path = path;
    request.format = format;
    request.selection.scenarioId = 1;
    request.selection.from = kStart;
    // Ends one second before the next period. With 50 periods the window closes at 12:29:59, so
    // the stamp of 12:15:00 is in and 12:30:00 is out.
    request.selection.to = kStart.addSecs(qint64(periods) * 900 - 1);
    request.selection.content = QStringLiteral("P01");
    QElapsedTimer timer;
    timer.start();
    const int written = ExportContentToFile(db, request);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double megabytes = QFileInfo(path).size() / 1e6;
    // The parent reads this line by position: rows, seconds, megabytes, peak kilobytes. The Python
    // script prints the same four fields, and report() depends on that order.
    std::printf("%d %.3f %.2f %ld\n", written, seconds, megabytes, peakKilobytes());
    return 0;
}

// The generator hands over one row at a time, so the million rows are never held in memory
// together. The clock starts after the header list is built, and for XLSX it includes importing
// xlsxwriter.
const char *kPython = R"py(
import csv, resource, sys, time, os
fmt, rows, meters, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
from datetime import datetime, timedelta
start = datetime(2025, 1, 1)
periods = rows // meters
def gen():
    for m in range(1, meters + 1):
        serial = 'SN%06d' % m
        for p in range(periods):
            row = [m, serial, None, None, None, None, 1, (start + timedelta(minutes=15 * p)).strftime('%Y-%m-%d %H:%M:%S'), 'P.01']
            for k in range(1, 17):
                row += [m * 0.001 + p * 0.25 + k, None, None]
            yield row
head = ['MeterId', 'SerialNumber', 'AboneNo', 'FirmaAdi', 'KontakKisi', 'Eposta', 'Mult', 'MeterDateTime', 'RecordType']
for k in range(1, 17):
    head += ['c%d' % k, 'c%d_ObisCode' % k, 'c%d_Exponent' % k]
t = time.perf_counter()
n = 0
if fmt == 'CSV':
    with open(path, 'w', encoding='utf-8-sig', newline='') as f:
        w = csv.writer(f, delimiter=';', quoting=csv.QUOTE_ALL, lineterminator='\r\n')
        w.writerow(head)
        for r in gen():
            w.writerow(['' if v is None else v for v in r]); n += 1
else:
    import xlsxwriter
    book = xlsxwriter.Workbook(path, {'constant_memory': True})
    sheet = book.add_worksheet('P01')
    sheet.write_row(0, 0, head)
    for r in gen():
        n += 1
        sheet.write_row(n, 0, r)
    book.close()
s = time.perf_counter() - t
print(n, '%.3f' % s, '%.2f' % (os.path.getsize(path) / 1e6), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
)py";

// Sends the input as one line, closes the pipe so the child sees the end of its input, and waits
// without a time limit. A failing child has its error text printed here. A program that cannot be
// started returns an empty string, which report() shows as a failure.
QString runChild(const QString &program, const QStringList &arguments, const QString &input = QString())
{
    QProcess process;
    process.start(program, arguments);
    process.write(input.toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void report(const char *who, const QString &format, const QString &line)
{
    // Splitting an empty line still yields one part, so a child without output falls into the
    // branch below.
    const QStringList parts = line.split(u' ');
    if (parts.size() < 4) {
        std::printf("%-8s %-4s failed: %s\n", who, qPrintable(format), qPrintable(line));
        return;
    }
    const double seconds = parts[1].toDouble();
    const double megabytes = parts[2].toDouble();
    // File sizes are in units of a million bytes, while the peak is converted from kilobytes by
    // 1024.
    std::printf("%-8s %-4s %8s rows  %7.2f s  %8.1f MB  %7.1f MB/s  peak %6.1f MB\n", who, qPrintable(format),
                qPrintable(parts[0]), seconds, megabytes, megabytes / seconds, parts[3].toDouble() / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Needs the program name and five arguments: the switch, format, rows, meters and path. The
    // check comes first, so a child neither makes a folder nor touches the environment or the
    // report tables.
    if (args.size() >= 6 && args[1] == QLatin1String("--child")) {
        // The connection parameters (with the key) come on standard input,
        // never on the command line.
        QFile in;
        (void)in.open(stdin, QIODevice::ReadOnly);
        const QString params = QString::fromUtf8(in.readLine()).trimmed();
        return childExport(params, args[2], args[3].toInt(), args[4].toInt(), args[5]);
    }

    // Declared outside any branch so that the folder lasts until main returns. It is used only
    // when no folder is given.
    QTemporaryDir temporary;
    const QString folder = args.size() > 1 ? args[1] : temporary.path();
    const int meters = args.size() > 2 ? args[2].toInt() : 200;
    const int days = args.size() > 3 ? args[3].toInt() : 365;
    // Has to precede TfDm, which is created with this folder in the environment.
    qputenv("VEMRALOK_DOCS", QFile::encodeName(folder));
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    auto dm = std::make_unique<TfDm>();
    // The text is all that is kept from this connection; the measurements below and the children
    // each open their own from it.
    const QString params = dm->conQDB1().parameterText();
    dm->conQDB1().disconnect();
    {
        Database db = Database::open(ConnectionParams::fromText(params));
        Statement count = db.prepare("SELECT COUNT(*) FROM Meter");
        count.step();
        // Only an empty Meter table starts a build. For a reused folder the meter count should be
        // the one it was built with, because the exports divide their rows by it.
        if (count.int64(0) == 0)
            buildDatabase(db, meters, days);
        // Clears the report left by an earlier run in the same folder, whose fixed id would
        // collide with the new insert.
        db.exec("DELETE FROM RaporKolon; DELETE FROM Rapor");
        measureReports(db);
    }
    // Children get the parameter text, as background workers do.
    for (int rows : {10000, 1000000}) {
        // The block above has closed its connection by now, so the children run one after another
        // without the parent holding the database.
        for (const char *format : {"CSV", "XLSX"}) {
            const QString f = QLatin1String(format);
            const QString ours = folder + QStringLiteral("/ours.") + f.toLower();
            const QString theirs = folder + QStringLiteral("/python.") + f.toLower();
            // Starts this same program in child mode. The arguments must keep the order that main
            // reads as args[2] to args[5].
            report("vemra", f, runChild(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("--child"), f, QString::number(rows),
                                         QString::number(meters), ours},
                                        params));
            report("python", f, runChild(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral("-c"), QString::fromUtf8(kPython), f, QString::number(rows),
                                          QString::number(meters), theirs}));
            // Both files go before the next round, so each export writes a new file and the large
            // ones do not pile up.
            QFile::remove(ours);
            QFile::remove(theirs);
        }
    }
    return 0;
}

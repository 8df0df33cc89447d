// The database-to-file road of an export against python doing the same.
//
// Builds (once, in the given folder) an encrypted main database holding P.01
// periods (16 channels) of `meters` meters, then exports `rows` rows of the
// "P01" content (57 columns: 9 fixed, then each channel with its OBIS code
// and unit) to CSV and XLSX, each run in a child process of its own, and has
// python3 read the same rows from a plain copy of the database as the
// station reads them and write the same columns: the csv module (";"
// separated, every value quoted, UTF-8 with a byte-order mark, CR LF) and
// xlsxwriter in constant-memory mode. Every writer runs `runs` times in
// turn; the medians are printed with the ratio python / ours, and the last
// outputs of both sides are read back and compared cell by cell.
//
// Memory is what a writer grows above its own idle size: the peak resident
// set (VmHWM) at the end minus the resident set (VmRSS) just before it starts
// writing, when our child has opened the database and read its first page,
// and python has opened the database copy and read its first page.
//
// Usage: export_road_bench [folder] [rows] [runs]   (defaults: a temporary
// folder, 100000, 5). The folder must not hold a database yet: its key lives
// only in this process's settings.

#include "db/tf_dm.h"
#include "delivery/exports/export_file.h"
#include "delivery/exports/export_query.h"
#include "platform/settings_store.h"

#include "python_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QDateTime kStart(QDate(2025, 1, 1), QTime(0, 0));
constexpr int kChannels = 16;
constexpr int kMeters = 100;

// One value of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}

void buildDatabase(Database &db, int periods)
{
    QElapsedTimer timer;
    timer.start();
    Transaction tx(db);
    db.exec("INSERT INTO Senaryo (Id, Ad) VALUES (1, 'Bench')");
    Statement meter = db.prepare("INSERT INTO Meter (Id, MeterCode, SerialNumber, Mult) VALUES (:id, :code, :sn, 1)");
    Statement link = db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, :id)");
    QString columns = QStringLiteral("MeterId, MeterDateTime, ReadAt");
    QString values = QStringLiteral(":mid, :at, :at");
    std::vector<std::string> names;
    for (int k = 1; k <= kChannels; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", :c%1").arg(k);
        names.push_back(":c" + std::to_string(k));
    }
    Statement period =
        db.prepare(QStringLiteral("INSERT INTO MeterData (%1) VALUES (%2)").arg(columns, values).toStdString());
    QStringList stamps;
    for (int p = 0; p < periods; ++p)
        stamps << kStart.addSecs(qint64(p) * 900).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int m = 1; m <= kMeters; ++m) {
        meter.reset();
        meter.bind(":id", m)
            .bind(":code", QStringLiteral("M%1").arg(m))
            .bind(":sn", QStringLiteral("SN%1").arg(m, 6, 10, QLatin1Char('0')))
            .execute();
        link.reset();
        link.bind(":id", m).execute();
        for (int p = 0; p < periods; ++p) {
            period.reset();
            period.bind(":mid", m).bind(":at", stamps[p]);
            for (int k = 1; k <= kChannels; ++k)
                period.bind(names[static_cast<size_t>(k - 1)], m * 0.001 + p * 0.25 + k);
            period.execute();
        }
    }
    tx.commit();
    std::printf("database: %d meters x %d periods written in %.1f s\n", kMeters, periods, timer.elapsed() / 1000.0);
}

// The export in this process: "rows seconds megabytes peak-kB grown-kB".
int childExport(const ConnectionParams &params, const QString &format, int periods, const QString &path)
{
    Database db = Database::open(params);
    // The key is derived at the first read: part of the idle process.
    db.exec("SELECT count(*) FROM sqlite_master");
    ExportFileRequest request;
    request.path = path;
    request.format = format;
    request.selection.scenarioId = 1;
    request.selection.from = kStart;
    request.selection.to = kStart.addSecs(qint64(periods) * 900 - 1);
    request.selection.content = QStringLiteral("P01");
    const long idle = statusKilobytes("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const int written = ExportContentToFile(db, request);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d %.4f %.2f %ld %ld\n", written, seconds, QFileInfo(path).size() / 1e6, statusKilobytes("VmHWM"),
                statusKilobytes("VmHWM") - idle);
    return 0;
}

struct Run
{
    double seconds = 0;
    double megabytes = 0;
    double grownMb = 0;
};

bool runChild(const QString &program, const QStringList &arguments, const QString &input, Run &run)
{
    QProcess process;
    process.start(program, arguments);
    process.write(input.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u' ');
    if (process.exitCode() != 0 || parts.size() < 5) {
        std::fprintf(stderr, "%s %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    run.seconds = parts[1].toDouble();
    run.megabytes = parts[2].toDouble();
    run.grownMb = parts[4].toDouble() / 1024.0;
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians
{
    double seconds;
    double megabytes;
    double grownMb;
};

Medians mediansOf(const std::vector<Run> &runs)
{
    std::vector<double> seconds, megabytes, grown;
    for (const Run &run : runs) {
        seconds.push_back(run.seconds);
        megabytes.push_back(run.megabytes);
        grown.push_back(run.grownMb);
    }
    return {median(seconds), median(megabytes), median(grown)};
}

void print(const char *who, const char *format, const Medians &m)
{
    std::printf("%-8s %-4s median %7.3f s  %7.1f MB file  %7.1f MB/s  grows %6.1f MB above idle\n", who, format,
                m.seconds, m.megabytes, m.megabytes / m.seconds, m.grownMb);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--child")) {
        // The database file and its key come on standard input, one a line,
        // never on the command line.
        QFile in;
        (void)in.open(stdin, QIODevice::ReadOnly);
        const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n');
        ConnectionParams params;
        params.path = lines.value(0);
        params.key = lines.value(1);
        params.rawKey = lines.value(2) == QLatin1String("raw");
        try {
            return childExport(params, args[2], args[3].toInt(), args[4]);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "export failed: %s\n", error.what());
            return 1;
        }
    }

    QTemporaryDir temporary;
    const QString folder = args.size() > 1 ? args[1] : temporary.path();
    const int rows = args.size() > 2 ? args[2].toInt() : 100000;
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 5;
    const int periods = std::max(1, rows / kMeters);
    qputenv("VEMRALOK_DOCS", QFile::encodeName(folder));
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    auto dm = std::make_unique<TfDm>();
    const ConnectionParams params = dm->conQDB1().params();
    dm->conQDB1().disconnect();
    {
        Database db = Database::open(params);
        Statement count = db.prepare("SELECT COUNT(*) FROM Meter");
        count.step();
        if (count.int64(0) == 0)
            buildDatabase(db, periods);
    }
    const QString plainCopy = folder + QStringLiteral("/plain_copy.db");
    python_peers::makePlainCopy(params, plainCopy);
    const QString childInput = params.path + u'\n' + params.key + u'\n'
                               + (params.rawKey ? QStringLiteral("raw") : QStringLiteral("passphrase"));
    const QString first = DbDateTimeText(kStart);
    const QString last = DbDateTimeText(kStart.addSecs(qint64(periods) * 900 - 1));
    std::printf("%d rows x 57 columns, %d runs each, medians\n", kMeters * periods, runs);
    for (const char *format : {"CSV", "XLSX"}) {
        const QString f = QLatin1String(format);
        const QString ours = folder + QStringLiteral("/ours.") + f.toLower();
        const QString theirs = folder + QStringLiteral("/python.") + f.toLower();
        std::vector<Run> ourRuns, theirRuns;
        for (int i = 0; i < runs; ++i) {
            Run run;
            if (runChild(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--child"), f, QString::number(periods), ours}, childInput, run))
                ourRuns.push_back(run);
            if (runChild(python_peers::kPython,
                         {QStringLiteral("-c"), QString::fromUtf8(python_peers::kExport), f, plainCopy, first, last,
                          theirs},
                         QString(), run))
                theirRuns.push_back(run);
        }
        QProcess compare;
        compare.start(python_peers::kPython,
                      {QStringLiteral("-c"), QString::fromUtf8(python_peers::kCompareCells), f, ours, theirs});
        compare.waitForFinished(-1);
        const QByteArray cells = compare.readAllStandardOutput().trimmed();
        QFile::remove(ours);
        QFile::remove(theirs);
        const Medians us = mediansOf(ourRuns);
        const Medians them = mediansOf(theirRuns);
        print("vemra", format, us);
        print(f == QLatin1String("CSV") ? "python" : "xlsxwr", format, them);
        std::printf("%-13s python / vemra time %.2fx; growth above idle: vemra %.1f MB, python %.1f MB\n", format,
                    them.seconds / us.seconds, us.grownMb, them.grownMb);
        std::printf("%-13s cells, ours against python's: %s\n", format,
                    cells.isEmpty() ? "not compared" : cells.constData());
    }
    return 0;
}

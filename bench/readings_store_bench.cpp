// Parse-and-store measurement of the readings writers.
//
// Builds a main database that already holds a year of load-profile periods
// for 100 meters, then measures for a 30-day P.01 profile (96 periods a day,
// 16 channels) and a 5,000-line index readout:
//  - parsing: the readout cleaned and every line split (MB/s of readout text),
//  - writing through the writer chain (profile writer and index writer),
//    with the brand's code-name file missing and 200 other files beside it,
//  - the floor: the same rows inserted by the same prepared statements
//    reused in one transaction through the same SQLCipher library, every
//    bound value made beforehand; the two sides take turns,
//  - the peak resident memory of the process.
// Usage: readings_store_bench [meters] [days of history]   (defaults 100 365)

#include "readings/index_table_writer.h"
#include "readings/parse_records.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_cleaning.h"
#include "readings/readout_format.h"

#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "util/lang_res.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class BenchHost final : public ReadingsHost
{
public:
    bool isClosing() const override { return false; }
    void AddOtoLog(const QString &message) override { std::fprintf(stderr, "log: %s\n", qPrintable(message)); }
    int veriMeterId() const override { return 0; }
    void ShowVeriMeter() override {}
    void RefreshVeriBildirim(int) override {}
    void reopenMeterRawView() override {}
    bool isEkranTabActive() const override { return false; }
    void RefreshEkranGrid() override {}
    void acKlzExecute(const QString &) override {}
};

const QDateTime kProfileStart(QDate(2025, 1, 1), QTime(0, 0));
constexpr int kChannels = 16;
constexpr int kProfileDays = 30;
constexpr int kIndexLines = 5000;

QString periodLine(int seed)
{
    QString line;
    for (int k = 1; k <= kChannels; ++k)
        line += QStringLiteral("(%1)").arg((seed * 7 + k) % 100000 / 1000.0, 0, 'f', 3);
    return line;
}

// A P.01 profile readout: one block header per day, 96 periods each.
QStringList profileLines()
{
    QStringList lines;
    for (int day = 0; day < kProfileDays; ++day) {
        const QDateTime start = kProfileStart.addDays(day);
        QString header = QStringLiteral("P.01(0%1)(00)(15)(%2)").arg(start.toString(QStringLiteral("yyMMddHHmmss")))
                             .arg(kChannels);
        for (int k = 1; k <= kChannels; ++k)
            header += QStringLiteral("(%1.5.0)(kW)").arg(k);
        lines << header;
        for (int p = 0; p < 96; ++p)
            lines << periodLine(day * 96 + p);
    }
    return lines;
}

// A table readout of kIndexLines data lines, as the meter sends it.
QString indexReadout()
{
    QString raw = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02") + QStringLiteral("0.9.1(101530)\r\n0.9.2(250131)\r\n");
    for (int i = 2; i < kIndexLines; ++i)
        raw += QStringLiteral("1-0:%1.8.%2*%3(%4*kWh)\r\n").arg(i % 97).arg(i % 5).arg(i / 485, 2, 10, QLatin1Char('0'))
                   .arg(i * 1.25, 10, 'f', 3, QLatin1Char('0'));
    return raw + QStringLiteral("!\r\n\x03") + QStringLiteral("X");
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void fillHistory(const ConnectionParams &params, int meters, int days)
{
    Database db = Database::open(params);
    db.exec("PRAGMA journal_mode = WAL");
    Transaction transaction(db);
    Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber) VALUES (:c, :s)");
    QString columns;
    QString values;
    for (int k = 1; k <= kChannels; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", %1.5").arg(k);
    }
    Statement period = db.prepare(QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt%1) "
                                                 "VALUES (:m, :t, :t%2)")
                                      .arg(columns, values)
                                      .toStdString());
    const QDateTime historyStart = kProfileStart.addDays(-days);
    for (int m = 1; m <= meters; ++m) {
        meter.bind(":c", QStringLiteral("Meter %1").arg(m)).bind(":s", QString::number(10000000 + m)).execute();
        meter.reset();
        const qint64 id = db.lastInsertRowId();
        for (int p = 0; p < days * 96; ++p) {
            period.bind(":m", id).bind(":t", historyStart.addSecs(p * 900LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            period.execute();
            period.reset();
        }
    }
    transaction.commit();
}

// The floor of a write: the rows the writers store, inserted by the same
// prepared statements reused for every row in one transaction, with every
// bound value (times included) made before the clock starts.
struct BareRows
{
    struct Period
    {
        QString time;
        double values[kChannels];
    };
    struct Index
    {
        QString code, group, history, value, unit;
    };
    std::vector<Period> periods;
    std::vector<Index> index;
    QString readAt;
};

BareRows bareRows(const QStringList &profile, const QStringList &indexLines)
{
    BareRows rows;
    rows.readAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QDateTime t = kProfileStart;
    for (const QString &line : profile) {
        if (!line.startsWith(u'('))
            continue;
        BareRows::Period period;
        period.time = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QStringList fields = bracketFields(line, kChannels);
        for (int k = 0; k < kChannels; ++k)
            period.values[k] = readReadoutNumber(fields[k]);
        rows.periods.push_back(period);
        t = t.addSecs(900);
    }
    for (const QString &line : indexLines) {
        const SPars p = splitSPars(line);
        rows.index.push_back({p.A, p.A1c, p.A2, p.B1, p.B2});
    }
    return rows;
}

void bareProfile(Database &db, int meterId, const BareRows &rows)
{
    QString columns;
    QString values;
    for (int k = 1; k <= kChannels; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", :c%1").arg(k);
    }
    Transaction transaction(db);
    Statement period = db.prepare(QStringLiteral("INSERT OR REPLACE INTO MeterData (MeterId, MeterDateTime, ReadAt%1) "
                                                 "VALUES (:m, :t, :r%2)")
                                      .arg(columns, values)
                                      .toStdString());
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int k = 1; k <= kChannels; ++k)
            n.push_back(":c" + std::to_string(k));
        return n;
    }();
    for (const BareRows::Period &p : rows.periods) {
        period.bind(":m", meterId).bind(":t", p.time).bind(":r", rows.readAt);
        for (int k = 0; k < kChannels; ++k)
            period.bind(names[size_t(k)], p.values[k]);
        period.execute();
        period.reset();
    }
    transaction.commit();
}

void bareIndex(Database &db, int meterId, const BareRows &rows)
{
    Transaction transaction(db);
    Statement row = db.prepare("INSERT OR REPLACE INTO MeterTable (MeterId, ObisCode, ObisGrup, MeterDateTime, ReadAt, "
                               "HistoriID, Val1, Exponent, Description) VALUES (:m, :oc, :og, :t, :r, :h, :v, :u, '')");
    for (const BareRows::Index &i : rows.index) {
        row.bind(":m", meterId).bind(":oc", i.code).bind(":og", i.group).bind(":t", rows.readAt)
            .bind(":r", rows.readAt).bind(":h", i.history).bind(":v", i.value).bind(":u", i.unit);
        row.execute();
        row.reset();
    }
    transaction.commit();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetLangResDil(1);
    const int meters = std::max(2, argc > 1 ? std::atoi(argv[1]) : 100);
    const int days = argc > 2 ? std::atoi(argv[2]) : 365;

    QTemporaryDir docs;
    qputenv("VEMRALOK_DOCS", QFile::encodeName(docs.path()));
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    auto dm = std::make_unique<TfDm>();
    const ConnectionParams params = dm->conQDB1().params();
    dm->conQDB1().disconnect();

    QElapsedTimer timer;
    timer.start();
    fillHistory(params, meters, days);
    std::printf("history: %d meters x %d days of P.01 in %.1f s\n", meters, days, timer.elapsed() / 1000.0);

    const QStringList profile = profileLines();
    const QString raw = indexReadout();
    const double rawMb = (raw.size() + profile.join(QStringLiteral("\r\n")).size()) / 1e6;

    // Parsing: the readout cleaned and split, the profile lines split into values.
    timer.restart();
    constexpr int parseRounds = 20;
    qsizetype sink = 0;
    QStringList indexLines;
    for (int round = 0; round < parseRounds; ++round) {
        indexLines = cleanReadoutLines(raw);
        for (const QString &line : indexLines)
            sink += splitSPars(line).B1.size();
        FieldViews values;
        for (const QString &line : profile) {
            bracketFieldViews(line, kChannels, values);
            for (const QStringView value : values)
                sink += static_cast<qsizetype>(readReadoutNumber(value));
        }
    }
    const double parseSecs = timer.nsecsElapsed() / 1e9 / parseRounds;
    std::printf("parse: %.1f MB of readout text in %.1f ms: %.1f MB/s (checksum %lld)\n", rawMb, parseSecs * 1000,
                rawMb / parseSecs, static_cast<long long>(sink));

    // The brand's code-name file is missing and 200 other files lie in the
    // product folder, as on a station with many templates and exports.
    for (int i = 0; i < 200; ++i) {
        QFile other(productFolder() + QStringLiteral("/other_%1.txt").arg(i));
        other.open(QIODevice::WriteOnly);
    }

    BenchHost host;
    ReadNotifier notifier(host);
    ReadingWriters writers(host, notifier, params);
    TSayacKontekst ctx;
    ctx.Grup = QStringLiteral("TABLO");
    // The chain's connection is opened by a first small write.
    writers.pDBWriteEventData(1, QStringLiteral("P.211"), {QStringLiteral("P.211(0250101000000)(2000)(x)(0)")});
    writers.waitUntilIdle(std::chrono::minutes(5));

    const BareRows floorRows = bareRows(profile, indexLines);
    Database bareDb = Database::open(params);
    // The two sides take turns, each round on meters of their own, so the
    // file's growth and the cache weigh on both alike.
    constexpr int rounds = 5;
    std::vector<double> chainProfile, chainIndex, bareProfileMs, bareIndexMs;
    for (int round = 0; round < rounds; ++round) {
        const int chainMeter = 1 + 2 * round;
        const int bareMeter = 2 + 2 * round;
        timer.restart();
        writers.pDBWriteProfilData(chainMeter, QStringLiteral("P.01"), profile, 15, kChannels, QStringLiteral("EMH"));
        writers.waitUntilIdle(std::chrono::minutes(5));
        chainProfile.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        bareProfile(bareDb, bareMeter, floorRows);
        bareProfileMs.push_back(timer.nsecsElapsed() / 1e6);

        ctx.SayId = chainMeter;
        timer.restart();
        writers.pDBWriteTabloData(ctx, indexLines, QStringLiteral("EMH"));
        writers.waitUntilIdle(std::chrono::minutes(5));
        chainIndex.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        bareIndex(bareDb, bareMeter, floorRows);
        bareIndexMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }

    std::printf("medians of %d alternating rounds (%lld profile periods, %lld index lines; the brand's\n"
                "code-name file missing, 200 other files in the product folder):\n",
                rounds, static_cast<long long>(kProfileDays * 96), static_cast<long long>(indexLines.size()));
    std::printf("profile: chain %.1f ms, floor %.1f ms, chain / floor = %.2f\n", median(chainProfile),
                median(bareProfileMs), median(chainProfile) / median(bareProfileMs));
    std::printf("index:   chain %.1f ms, floor %.1f ms, chain / floor = %.2f (target <= 2)\n", median(chainIndex),
                median(bareIndexMs), median(chainIndex) / median(bareIndexMs));
    std::printf("peak memory: %.1f MB\n", peakRssKb() / 1024.0);
    writers.drain();
    return 0;
}

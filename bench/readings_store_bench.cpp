// Parse-and-store measurement of the readings writers.
//
// Builds a main database that already holds a year of load-profile periods
// for 100 meters, then measures:
//  - parsing, as a reading takes it: a 5,000-line index readout cleaned and
//    split into records, and P.01 profile readouts of two shapes (96 periods
//    a day; a year of 16 channels, about 4.6 MB, and 92 days of 8 channels)
//    cleaned and walked as the profile writer walks them (block times, each
//    period's stored time text, every value); against a plain one-pass
//    parser written apart, independent of the station's code, whose records
//    are compared with the station's one by one (index parts; profile times
//    and values); thread CPU time;
//  - writing a 30-day profile and the index readout through the writer
//    chain, with the brand's code-name file missing and 200 other files
//    beside it, against the floor: the same rows inserted by the same
//    prepared statements reused in one transaction through the same
//    SQLCipher library, every bound value made beforehand;
//  - the window thread while the year-long profile is handled as a reading
//    (the parser's call, then every event until its sheet and rows are done):
//    the longest hold, as the thread's own CPU time;
//  - the peak resident memory of the process.
// Every figure is a median of several rounds, the sides taking turns.
// Usage: readings_store_bench [meters] [days of history]   (defaults 100 365)
//        readings_store_bench --parse station|plain index|0|1 [times]
//        (one side parsing the index readout or profile shape 0 or 1 alone,
//        for instruction counts: callgrind --toggle-collect='*parseOn*')

#include "readings/index_table_writer.h"
#include "readings/profile_cleaning.h"
#include "readings/profile_walk.h"
#include "readings/read_notifications.h"
#include "readings/readout_branches.h"
#include "readings/readout_parser.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_cleaning.h"
#include "readings/readout_format.h"
#include "readings/readout_records.h"
#include "util/iec_value_helpers.h"
#include "util/text_helpers.h"

#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "util/lang_res.h"

#include "plain_readout_parser.h"
#include "window_thread_holds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace plain_readout;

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
constexpr int kProfileDays = 30;
constexpr int kYearDays = 365;
constexpr int kIndexLines = 5000;

// The two shapes of profile that parsing is measured on.
struct ProfileShape
{
    const char *name;
    int days;
    int channels;
};
constexpr ProfileShape kShapes[] = {{"year-long 16-channel", kYearDays, 16}, {"92-day 8-channel", 92, 8}};

QString periodLine(int seed, int channels)
{
    QString line;
    for (int k = 1; k <= channels; ++k)
        line += QStringLiteral("(%1)").arg((seed * 7 + k) % 100000 / 1000.0, 0, 'f', 3);
    return line;
}

// A P.01 profile's data lines: one block header per day, 96 periods each.
QStringList profileLines(int days, int channels = kChannels)
{
    QStringList lines;
    for (int day = 0; day < days; ++day) {
        const QDateTime start = kProfileStart.addDays(day);
        QString header = QStringLiteral("P.01(0%1)(00)(15)(%2)").arg(start.toString(QStringLiteral("yyMMddHHmmss")))
                             .arg(channels);
        for (int k = 1; k <= channels; ++k)
            header += QStringLiteral("(%1.5.0)(kW)").arg(k);
        lines << header;
        for (int p = 0; p < 96; ++p)
            lines << periodLine(day * 96 + p, channels);
    }
    return lines;
}

// The profile as the meter sends it in programming mode: identification,
// the empty password request and its acknowledgement, the data block.
QString profileReadout(int days, int channels = kChannels)
{
    return QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x01P0\x02()\x03`\x06\x02") +
           profileLines(days, channels).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\x03X");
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

// The floor of a write: the rows the writers store, by the chain's own
// statements on the raw SQLite API (positional binds), prepared once and
// reused in one transaction, every bound value made before the clock starts.
struct BareRows
{
    struct Period
    {
        std::string time;
        double values[kChannels];
    };
    struct Index
    {
        std::string code, group, history, value, unit;
    };
    std::vector<Period> periods;
    std::vector<Index> index;
    std::string readAt;
    std::string readingTime;
};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

std::string utf8(std::string_view text)
{
    return std::string(text);
}

BareRows bareRows(const PlainParse &parse)
{
    BareRows rows;
    rows.readAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    for (const PlainPeriod &plainPeriod : parse.periods) {
        BareRows::Period period;
        period.time = plainPeriod.time;
        std::copy_n(plainPeriod.values, kChannels, period.values);
        rows.periods.push_back(period);
    }
    QString date;
    QString time;
    for (const PlainIndexRecord &r : parse.index) {
        if (!r.hasValue)
            continue;
        const QString a = QString::fromStdString(std::string(r.A));
        const QString b = QString::fromStdString(std::string(r.B));
        BareRows::Index row{utf8(r.A), utf8(r.A1c.empty() ? r.A : r.A1c), utf8(r.A2), {}, {}};
        if (a == u"0.9.1" || a == u"0.9.2") {
            row.value = utf8(NormalizeIecDateTime(b, a));
            (a == u"0.9.1" ? time : date) = QString::fromStdString(row.value);
        } else if (!r.B1.empty()) {
            row.value = utf8(r.B1);
            row.unit = utf8(r.B2);
        } else {
            row.value = utf8(r.B);
            row.unit = utf8(r.C);
        }
        rows.index.push_back(row);
    }
    QDate d;
    QTime tm(0, 0);
    ReadoutFormat::parser().tryReadDate(date, d);
    ReadoutFormat::parser().tryReadTime(time, tm);
    rows.readingTime = utf8(QDateTime(d, tm).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return rows;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3_stmt *rawPrepare(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db);
    return statement;
}

void bindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bareProfile(sqlite3 *db, int meterId, const BareRows &rows)
{
    std::string columns;
    std::string values;
    for (int k = 1; k <= kChannels; ++k) {
        columns += ", c" + std::to_string(k);
        values += ", ?";
    }
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *row = rawPrepare(db, "INSERT OR REPLACE INTO MeterData (MeterId, MeterDateTime, ReadAt" + columns +
                                           ") VALUES (?, ?, ?" + values + ")");
    for (const BareRows::Period &p : rows.periods) {
        sqlite3_bind_int64(row, 1, meterId);
        bindText(row, 2, p.time);
        bindText(row, 3, rows.readAt);
        for (int k = 0; k < kChannels; ++k)
            sqlite3_bind_double(row, 4 + k, p.values[k]);
        check(sqlite3_step(row), db);
        sqlite3_reset(row);
    }
    sqlite3_finalize(row);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

void bareIndex(sqlite3 *db, int meterId, const BareRows &rows)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *update = rawPrepare(
        db, "UPDATE MeterTable SET ObisGrup = ?1, MeterDateTime = ?2, ReadAt = ?3, Val1 = ?4, Exponent = ?5, "
            "Description = ?6 WHERE MeterId = ?7 AND ObisCode = ?8 AND HistoriID = ?9 "
            "AND (MeterDateTime IS NULL OR MeterDateTime <= ?2)");
    sqlite3_stmt *insert = rawPrepare(db, "INSERT OR IGNORE INTO MeterTable (MeterId, ObisCode, ObisGrup, "
                                          "MeterDateTime, ReadAt, HistoriID, Val1, Exponent, Description) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string none;
    for (const BareRows::Index &i : rows.index) {
        bindText(update, 1, i.group);
        bindText(update, 2, rows.readingTime);
        bindText(update, 3, rows.readAt);
        bindText(update, 4, i.value);
        bindText(update, 5, i.unit);
        bindText(update, 6, none);
        sqlite3_bind_int64(update, 7, meterId);
        bindText(update, 8, i.code);
        bindText(update, 9, i.history);
        check(sqlite3_step(update), db);
        sqlite3_reset(update);
        if (sqlite3_changes(db) > 0)
            continue;
        sqlite3_bind_int64(insert, 1, meterId);
        bindText(insert, 2, i.code);
        bindText(insert, 3, i.group);
        bindText(insert, 4, rows.readingTime);
        bindText(insert, 5, rows.readAt);
        bindText(insert, 6, i.history);
        bindText(insert, 7, i.value);
        bindText(insert, 8, i.unit);
        bindText(insert, 9, none);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The station's parse of the same texts, as a reading takes them: the index
// readout cleaned and split into records as the writers and the sheet get
// them; the profile readout cleaned, its header read, and its lines walked
// by the profile writer's own walk: block times, each period's stored time
// text (the winter copy of a repeated hour apart) and every value.
struct StationPeriod
{
    QString time;
    double values[kChannels] = {};
};

struct StationParse
{
    std::shared_ptr<const IndexReadout> index;
    std::vector<StationPeriod> periods;
};

void stationIndex(const QString &raw, StationParse &out)
{
    out.index = std::make_shared<const IndexReadout>(raw);
    out.index->parts();
}

void stationProfile(const QString &raw, StationParse &out)
{
    out.periods.clear();
    const ProfileReadout readout(raw);
    const ProfileReadout::Parts &parts = readout.parts();
    if (!parts.hasData())
        return;
    const int channels = std::clamp(parts.header.kanalCount, 0, kChannels);
    ProfileWalk walk(parts.lines, parts.header.periodMin, channels, QDateTime::currentDateTime());
    for (auto item = walk.next(); item != ProfileWalk::Item::End; item = walk.next()) {
        if (item != ProfileWalk::Item::Period)
            continue;
        StationPeriod period;
        period.time = walk.storedText().toString();
        for (int k = 0; k < channels; ++k)
            period.values[k] = walk.value(k);
        out.periods.push_back(std::move(period));
    }
}

// The first record where the two parsers differ; empty when every record
// is the same.
std::string indexDifference(const IndexRecords &records, const std::vector<PlainIndexRecord> &plain)
{
    if (static_cast<size_t>(records.size()) != plain.size())
        return "index records: " + std::to_string(records.size()) + " against " + std::to_string(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const SParsView &p = records[static_cast<qsizetype>(i)].parts;
        const PlainIndexRecord &r = plain[i];
        const QStringView ours[] = {p.A, p.A1, p.A1a, p.A1b, p.A1c, p.A2, p.B, p.B1, p.B2, p.C, p.D};
        const std::string_view theirs[] = {r.A, r.A1, r.A1a, r.A1b, r.A1c, r.A2, r.B, r.B1, r.B2, r.C, r.D};
        for (size_t k = 0; k < std::size(ours); ++k) {
            if (ours[k].toString().toStdString() != theirs[k])
                return "index record " + std::to_string(i) + " part " + std::to_string(k) + ": \"" +
                       ours[k].toString().toStdString() + "\" against \"" + std::string(theirs[k]) + "\"";
        }
        if (records[static_cast<qsizetype>(i)].hasValue != r.hasValue)
            return "index record " + std::to_string(i) + ": bracket";
    }
    return {};
}

std::string profileDifference(const std::vector<StationPeriod> &station, const std::vector<PlainPeriod> &plain)
{
    if (station.size() != plain.size())
        return "profile periods: " + std::to_string(station.size()) + " against " + std::to_string(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const StationPeriod &ours = station[i];
        const PlainPeriod &theirs = plain[i];
        if (ours.time.toStdString() != theirs.time)
            return "period " + std::to_string(i) + ": time " + ours.time.toStdString() + " against " + theirs.time;
        if (!std::equal(std::begin(ours.values), std::end(ours.values), std::begin(theirs.values)))
            return "period " + std::to_string(i) + " (" + theirs.time + "): values";
    }
    return {};
}

// A readout text of each side's own kind.
struct ParseInput
{
    QString text;
    std::string bytes;
};

// One side's parse of one readout, kept out of line so that a profiler can
// count it alone (callgrind --toggle-collect='*parseOnStation*').
[[gnu::noinline]] void parseOnStation(const ParseInput &input, bool profile, StationParse &out)
{
    if (profile)
        stationProfile(input.text, out);
    else
        stationIndex(input.text, out);
}

[[gnu::noinline]] void parseOnPlain(const ParseInput &input, bool profile, PlainParse &out)
{
    if (profile)
        plainProfile(input.bytes, out.periods);
    else
        plainIndex(input.bytes, out.index);
}

// The station's parse and the plain one of one readout in turns, the order
// turned every round, each timed as this thread's CPU time; the medians and
// the first record where the two differ.
struct ParseFigures
{
    double station = 0;
    double plain = 0;
    size_t records = 0;
    std::string difference;
};

ParseFigures measureParse(const ParseInput &input, bool profile, int rounds)
{
    std::vector<double> ours, theirs;
    StationParse station;
    PlainParse plain;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const double start = threadCpuMs();
            if ((round + side) % 2 == 0) {
                parseOnStation(input, profile, station);
                ours.push_back(threadCpuMs() - start);
            } else {
                parseOnPlain(input, profile, plain);
                theirs.push_back(threadCpuMs() - start);
            }
        }
    }
    ParseFigures figures{median(ours), median(theirs), profile ? plain.periods.size() : plain.index.size(), {}};
    figures.difference = profile ? profileDifference(station.periods, plain.periods)
                                 : indexDifference(station.index->parts().records, plain.index);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    HoldTimed<QCoreApplication> app(argc, argv);
    SetLangResDil(1);
    constexpr int rounds = 8;
    constexpr int holdRounds = 3;

    const auto parseInput = [](QString text) {
        std::string bytes = text.toStdString();
        return ParseInput{std::move(text), std::move(bytes)};
    };
    const ParseInput index = parseInput(indexReadout());
    std::vector<ParseInput> profiles;
    for (const ProfileShape &shape : kShapes)
        profiles.push_back(parseInput(profileReadout(shape.days, shape.channels)));
    const QString &raw = index.text;
    const QString &yearRaw = profiles.front().text;
    const double profileMb = double(profiles.front().bytes.size()) / 1e6;

    // Parsing alone, one side and one readout, for a profiler's instruction
    // counts: the index readout or a profile shape (0 year-long, 1 92-day).
    if (argc > 3 && std::string_view(argv[1]) == "--parse") {
        const bool station = std::string_view(argv[2]) == "station";
        const bool profile = std::string_view(argv[3]) != "index";
        const ParseInput &input = profile ? profiles.at(std::atoi(argv[3]) == 1 ? 1 : 0) : index;
        const int times = argc > 4 ? std::atoi(argv[4]) : 3;
        StationParse ours;
        PlainParse theirs;
        for (int i = 0; i < times; ++i) {
            if (station)
                parseOnStation(input, profile, ours);
            else
                parseOnPlain(input, profile, theirs);
        }
        std::printf("%s parse x %d: %zu periods, %zu index records\n", station ? "station" : "plain", times,
                    station ? ours.periods.size() : theirs.periods.size(),
                    station ? (ours.index ? size_t(ours.index->parts().records.size()) : 0) : theirs.index.size());
        return 0;
    }

    const int meters = std::max(2 * rounds + holdRounds, argc > 1 ? std::atoi(argv[1]) : 100);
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

    // Parsing: the station's parser and the plain one in turns, on the
    // index readout and on both shapes of profile.
    constexpr int parseRounds = 9;
    const auto parseLine = [](const std::string &what, double mb, const ParseFigures &f) {
        std::printf("  %-46s %5.2f MB: station %7.2f ms (%6.1f MB/s), plain %7.2f ms (%6.1f MB/s), station / plain "
                    "= %.2f (target <= 2)\n",
                    what.c_str(), mb, f.station, mb / (f.station / 1000), f.plain, mb / (f.plain / 1000),
                    f.station / f.plain);
    };
    std::printf("parse (thread CPU time, medians of %d rounds, sides in turns):\n", parseRounds);
    std::string difference;
    const ParseFigures indexFigures = measureParse(index, false, parseRounds);
    parseLine("index (" + std::to_string(indexFigures.records) + " lines)", double(index.bytes.size()) / 1e6,
              indexFigures);
    difference = indexFigures.difference;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const ParseFigures f = measureParse(profiles[i], true, parseRounds);
        parseLine(std::string("profile ") + kShapes[i].name + " (" + std::to_string(f.records) + " periods)",
                  double(profiles[i].bytes.size()) / 1e6, f);
        if (difference.empty())
            difference = f.difference;
    }
    std::printf("  same records, one by one: %s\n", difference.empty() ? "yes" : ("NO, " + difference).c_str());
    if (!difference.empty())
        return 1;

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

    const QStringList profile = profileLines(kProfileDays);
    const QStringList indexLines = cleanReadoutLines(raw);
    PlainParse floorParse;
    plainIndex(index.bytes, floorParse.index);
    plainProfile(profileReadout(kProfileDays).toStdString(), floorParse.periods);
    const BareRows floorRows = bareRows(floorParse);
    Database bareDb = Database::open(params);
    sqlite3 *bare = bareDb.handle();
    // The sides take turns, each round on meters of their own, so the file's
    // growth and the cache weigh on all alike; the order turns every round.
    std::vector<double> chainProfile, chainIndex, bareProfileMs, bareIndexMs;
    for (int round = 0; round < rounds; ++round) {
        const int chainMeter = 1 + 2 * round;
        const int bareMeter = 2 + 2 * round;
        const std::function<void()> sides[4] = {
            [&] {
                timer.restart();
                writers.pDBWriteProfilData(chainMeter, QStringLiteral("P.01"), profile, 15, kChannels,
                                           QStringLiteral("EMH"));
                writers.waitUntilIdle(std::chrono::minutes(5));
                chainProfile.push_back(timer.nsecsElapsed() / 1e6);
            },
            [&] {
                timer.restart();
                bareProfile(bare, bareMeter, floorRows);
                bareProfileMs.push_back(timer.nsecsElapsed() / 1e6);
            },
            [&] {
                ctx.SayId = chainMeter;
                timer.restart();
                writers.pDBWriteTabloData(ctx, indexLines, QStringLiteral("EMH"));
                writers.waitUntilIdle(std::chrono::minutes(5));
                chainIndex.push_back(timer.nsecsElapsed() / 1e6);
            },
            [&] {
                timer.restart();
                bareIndex(bare, bareMeter, floorRows);
                bareIndexMs.push_back(timer.nsecsElapsed() / 1e6);
            },
        };
        for (int i = 0; i < 4; ++i)
            sides[(round + i) % 4]();
        QCoreApplication::processEvents();
    }

    const double chainAll = median(chainProfile) + median(chainIndex);
    const double bareAll = median(bareProfileMs) + median(bareIndexMs);
    std::printf("medians of %d rounds, sides in turns (%lld profile periods, %lld index lines; the brand's\n"
                "code-name file missing, 200 other files in the product folder):\n",
                rounds, static_cast<long long>(kProfileDays * 96), static_cast<long long>(indexLines.size()));
    std::printf("profile: chain %.1f ms, floor %.1f ms, chain / floor = %.2f\n", median(chainProfile),
                median(bareProfileMs), median(chainProfile) / median(bareProfileMs));
    std::printf("index:   chain %.1f ms, floor %.1f ms, chain / floor = %.2f (target <= 2)\n", median(chainIndex),
                median(bareIndexMs), median(chainIndex) / median(bareIndexMs));
    std::printf("both:    chain %.1f ms, floor %.1f ms, chain / floor = %.2f (target <= 1.5)\n", chainAll, bareAll,
                chainAll / bareAll);

    // The window thread while a year-long profile is handled as a reading:
    // the parser's call, then every event until its sheet is saved and its
    // rows are stored, each timed as the thread's own CPU time.
    ReadoutParser parser(host, writers);
    installReadoutBranches(parser, ProfileReadoutBranch(host, writers), ServiceReadoutBranch(host, writers));
    std::vector<double> callHolds, eventHolds, longestHolds;
    int events = 0;
    for (int round = 0; round < holdRounds; ++round) {
        TSayacKontekst job;
        job.SayId = 2 * rounds + 1 + round;
        job.SaySer = QString::number(10000000 + job.SayId);
        job.Grup = QStringLiteral("PROFIL");
        job.Komut = QStringLiteral("P.01");
        job.ExcelKaydet = true;
        job.VTKaydet = true;
        app.record(true);
        const double start = threadCpuMs();
        parser.ParseReadout(yearRaw, job);
        callHolds.push_back(threadCpuMs() - start);
        while (!writers.waitUntilIdle(std::chrono::milliseconds(1)))
            QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        app.record(false);
        eventHolds.push_back(app.longest());
        longestHolds.push_back(std::max(callHolds.back(), app.longest()));
        events = app.events();
    }
    std::printf("window thread while a year-long %d-channel profile (%.1f MB) is handled (thread CPU time, medians of "
                "%d rounds): the parser's call %.2f ms, longest event after it %.2f ms (%d events), longest hold "
                "%.2f ms (target < 16)\n",
                kChannels, profileMb, holdRounds, median(callHolds), median(eventHolds), events, median(longestHolds));
    std::printf("peak memory: %.1f MB\n", peakRssKb() / 1024.0);
    writers.drain();
    return 0;
}

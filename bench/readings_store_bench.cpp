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
#include "readings/readout_records.h"
#include "util/iec_value_helpers.h"

#include "comm/sayac_nokta.h"
#include "db/tf_dm.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "util/lang_res.h"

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

// A plain parser of the same text, the floor of parsing: one pass over the
// bytes, string views into the text, numbers read in place. It keeps the
// same parts of every index line as the station's parser, so that both give
// the same records.
struct PlainIndexRecord
{
    std::string_view A, A1, A1a, A1b, A1c, A2, B, B1, B2, C, D;
    bool hasValue = false;
};

struct PlainParse
{
    std::vector<PlainIndexRecord> index;
    std::vector<double> values; // the profile's period values, in order
};

template <typename Line>
void plainLines(std::string_view text, Line &&take)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        take(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        take(text.substr(start));
}

PlainIndexRecord plainIndexLine(std::string_view line)
{
    PlainIndexRecord r;
    const size_t open = line.find('(');
    r.hasValue = open != std::string_view::npos;
    const std::string_view a = r.hasValue ? line.substr(0, open) : std::string_view();
    r.A = a;
    const size_t star = a.find_first_of("*&");
    const size_t dash = a.find('-');
    const size_t colon = a.find(':');
    r.A1 = star == std::string_view::npos ? std::string_view() : a.substr(0, star);
    r.A1a = dash == std::string_view::npos ? std::string_view() : a.substr(0, dash);
    r.A1b = dash != std::string_view::npos && colon != std::string_view::npos && colon > dash
                ? a.substr(dash + 1, colon - dash - 1)
                : std::string_view();
    r.A2 = star == std::string_view::npos ? a : a.substr(star + 1);
    if (star != std::string_view::npos || (dash == std::string_view::npos && colon == std::string_view::npos)) {
        const size_t amp = a.find('&');
        const size_t to = a.find('*') != std::string_view::npos && a.find('*') > colon ? a.find('*') : amp;
        r.A1c = colon != std::string_view::npos && to != std::string_view::npos && to > colon
                    ? a.substr(colon + 1, to - colon - 1)
                    : std::string_view();
    } else {
        const size_t c2 = r.A2.find(':');
        r.A1c = c2 == std::string_view::npos ? r.A2 : r.A2.substr(c2 + 1);
    }
    // The first three bracketed fields, in the same pass.
    size_t opens[3];
    size_t closes[3];
    int no = 0;
    int nc = 0;
    for (size_t i = 0; i < line.size() && (no < 3 || nc < 3); ++i) {
        if (line[i] == '(' && no < 3)
            opens[no++] = i;
        else if (line[i] == ')' && nc < 3)
            closes[nc++] = i;
    }
    std::string_view *fields[3] = {&r.B, &r.C, &r.D};
    for (int n = 0; n < 3; ++n) {
        if (n < no && n < nc && closes[n] > opens[n])
            *fields[n] = line.substr(opens[n] + 1, closes[n] - opens[n] - 1);
    }
    const size_t unit = r.B.find_first_of("*&");
    r.B1 = unit == std::string_view::npos ? std::string_view() : r.B.substr(0, unit);
    r.B2 = unit == std::string_view::npos ? r.B : r.B.substr(unit + 1);
    return r;
}

void plainParse(std::string_view raw, std::string_view profile, PlainParse &out)
{
    out.index.clear();
    out.values.clear();
    size_t begin = 0;
    while (begin < raw.size() && static_cast<unsigned char>(raw[begin]) <= 0x20)
        ++begin;
    const size_t lineEnd = raw.find_first_of("\r\n", begin);
    if (lineEnd != std::string_view::npos) {
        const size_t rest = raw[lineEnd] == '\r' && lineEnd + 1 < raw.size() && raw[lineEnd + 1] == '\n' ? lineEnd + 2
                                                                                                          : lineEnd + 1;
        const size_t stx = raw.find_first_of("\x02\x1a", rest);
        const size_t bang = raw.find('!', rest);
        if (stx != std::string_view::npos && bang != std::string_view::npos && bang > stx)
            plainLines(raw.substr(stx + 1, bang - stx - 1),
                       [&out](std::string_view line) { out.index.push_back(plainIndexLine(line)); });
    }
    plainLines(profile, [&out](std::string_view line) {
        if (line.empty() || line[0] != '(')
            return;
        size_t at = 0;
        for (int k = 0; k < kChannels; ++k) {
            const size_t open = line.find('(', at);
            const size_t close = line.find(')', open);
            double value = 0;
            std::from_chars(line.data() + open + 1, line.data() + close, value);
            out.values.push_back(value);
            at = close + 1;
        }
    });
}

// One sum over every part of every record and every value, the same for
// both parsers when they give the same records.
struct ParseSum
{
    long long records = 0, chars = 0, withValue = 0;
    double values = 0;
    bool operator==(const ParseSum &) const = default;
};

ParseSum plainSum(const PlainParse &parse)
{
    ParseSum sum;
    for (const PlainIndexRecord &r : parse.index) {
        ++sum.records;
        sum.withValue += r.hasValue;
        for (std::string_view part : {r.A, r.A1, r.A1a, r.A1b, r.A1c, r.A2, r.B, r.B1, r.B2, r.C, r.D})
            sum.chars += static_cast<long long>(part.size());
    }
    for (double v : parse.values)
        sum.values += v;
    return sum;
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
    QDateTime t = kProfileStart;
    for (size_t at = 0; at + kChannels <= parse.values.size(); at += kChannels) {
        BareRows::Period period;
        period.time = utf8(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        std::copy_n(parse.values.begin() + static_cast<std::ptrdiff_t>(at), kChannels, period.values);
        rows.periods.push_back(period);
        t = t.addSecs(900);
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

// The station's parse of the same text: the index readout cleaned and split
// into records as the writers and the sheet get them, the profile split into
// lines and every period value read.
ParseSum stationParse(const QString &raw, const QString &profileText)
{
    ParseSum sum;
    const IndexReadout readout(raw);
    for (const IndexRecord &record : readout.parts().records) {
        const auto &p = record.parts;
        ++sum.records;
        sum.withValue += record.hasValue;
        sum.chars += p.A.size() + p.A1.size() + p.A1a.size() + p.A1b.size() + p.A1c.size() + p.A2.size() +
                     p.B.size() + p.B1.size() + p.B2.size() + p.C.size() + p.D.size();
    }
    FieldViews values;
    for (const QString &line : splitReadoutLines(profileText)) {
        if (!line.startsWith(u'('))
            continue;
        bracketFieldViews(line, kChannels, values);
        for (const QStringView value : values)
            sum.values += readReadoutNumber(value);
    }
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetLangResDil(1);
    constexpr int rounds = 8;
    const int meters = std::max(2 * rounds, argc > 1 ? std::atoi(argv[1]) : 100);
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

    const QString profileText = profileLines().join(QStringLiteral("\r\n"));
    const QString raw = indexReadout();
    const std::string rawBytes = raw.toStdString();
    const std::string profileBytes = profileText.toStdString();
    const double rawMb = double(rawBytes.size() + profileBytes.size()) / 1e6;

    // Parsing: the station's parser and the plain one in turns, the order
    // swapped every round; both start from the whole texts.
    constexpr int parseRounds = 9;
    constexpr int parsesPerSample = 5;
    std::vector<double> stationMs, plainMs;
    ParseSum stationSum;
    PlainParse plain;
    for (int round = 0; round < parseRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool station = (side + round) % 2 == 0;
            timer.restart();
            for (int i = 0; i < parsesPerSample; ++i) {
                if (station)
                    stationSum = stationParse(raw, profileText);
                else
                    plainParse(rawBytes, profileBytes, plain);
            }
            (station ? stationMs : plainMs).push_back(timer.nsecsElapsed() / 1e6 / parsesPerSample);
        }
    }
    const ParseSum plainTotal = plainSum(plain);
    const double parseMs = median(stationMs);
    const double plainParseMs = median(plainMs);
    std::printf("parse (medians of %d rounds, sides in turns): %.2f MB of text (%lld index lines, %lld values)\n"
                "  station %.2f ms (%.1f MB/s), plain %.2f ms (%.1f MB/s), station / plain = %.2f (target <= 2)\n"
                "  same records: %s\n",
                parseRounds, rawMb, stationSum.records, static_cast<long long>(plain.values.size()), parseMs,
                rawMb / (parseMs / 1000), plainParseMs, rawMb / (plainParseMs / 1000), parseMs / plainParseMs,
                stationSum == plainTotal ? "yes" : "NO");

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

    const QStringList profile = splitReadoutLines(profileText);
    const QStringList indexLines = cleanReadoutLines(raw);
    const BareRows floorRows = bareRows(plain);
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
    std::printf("peak memory: %.1f MB\n", peakRssKb() / 1024.0);
    writers.drain();
    return 0;
}

// Inspection page and watch screen over a large database.
//
// Builds a main database with 15-minute load profile and OSF periods for
// every meter and 50 index codes per meter, each with its current value and
// 16 history rows, then times:
//  - showing one meter for one month on the inspection page (every pane),
//  - regrouping its profile and OSF panes hourly,
//  - the watch screen, side by side in the same run: the earlier fill (one
//    read of the whole index table, sorted, on the window thread) against the
//    fill by indexed per-cell lookups, for every meter and code and for a
//    2 x 2 choice;
//  - what a fill costs the window thread on the shown watch screen (1280 x
//    800, offscreen): the request, the delivery of the cells to the grid and
//    the repaint after it, as the thread's own CPU time, the whole of it and
//    its longest single event; and how many fills a burst of requests (one
//    per index write) starts.
// The 2 x 2 choice is also filled right after an index write by another
// connection, as the screen is refreshed after a reading.
// Every figure is checked against the rows it should have read: the panes'
// row counts against independent counts, the watch screen's cells against
// the earlier fill's; a mismatch or a query error ends the run with an error.
// Each figure is the median of several runs, the sides in turns; the longest
// single call is the longest time the thread would be held.
// Usage: inspection_views_bench [meters] [days]   (defaults 200 365)

#include "readings/ui/views/watch_screen_model.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "readings/views/inspection_presenter.h"
#include "readings/views/watch_screen.h"
#include "readings/views/watch_screen_refresher.h"

#include "db/tf_dm.h"
#include "platform/settings_store.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "window_thread_holds.h"

namespace {

constexpr int kCodes = 50;
constexpr int kHistoryRows = 16;
constexpr int kRuns = 7;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "FAILED: %s\n", qUtf8Printable(what));
    std::exit(1);
}

void check(bool ok, const QString &what)
{
    if (!ok)
        fail(what);
}

void fill(Database &db, int meters, int days)
{
    db.exec("BEGIN");
    Statement meter = db.prepare("INSERT INTO Meter (Id, MeterCode, SerialNumber, Mult) VALUES (:id, :code, :serial, 1.5)");
    Statement profile = db.prepare(
        "INSERT INTO MeterData (MeterId, MeterDateTime, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
        "c15, c16) VALUES (:m, :t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)");
    Statement osf = db.prepare("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (:m, :t, 0.25, 0.01)");
    Statement index = db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, "
                                 "ReadAt, Val1, Exponent, Description) VALUES (:m, :o, :g, :h, :t, :t, :v, "
                                 "'kWh', :d)");
    const QDateTime start(QDate(2025, 1, 1), QTime(0, 15));
    const int periods = days * 96;
    std::vector<QString> times;
    times.reserve(static_cast<size_t>(periods));
    for (int p = 0; p < periods; ++p)
        times.push_back(start.addSecs(900LL * p).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (int m = 1; m <= meters; ++m) {
        meter.bind(":id", m).bind(":code", QStringLiteral("Meter %1").arg(m, 4, 10, QLatin1Char('0')))
            .bind(":serial", QString::number(61000000 + m));
        meter.execute();
        meter.reset();
        for (const QString &time : times) {
            profile.bind(":m", m).bind(":t", time);
            profile.execute();
            profile.reset();
            osf.bind(":m", m).bind(":t", time);
            osf.execute();
            osf.reset();
        }
        for (int c = 0; c < kCodes; ++c) {
            const QString group = QStringLiteral("1.8.%1").arg(c);
            // The current value, then its history: one row per billing period.
            for (int h = 0; h <= kHistoryRows; ++h) {
                const QString history = h == 0 ? group : QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
                const QString obis = h == 0 ? group : group + u'*' + history;
                index.bind(":m", m).bind(":o", obis).bind(":g", group).bind(":h", history)
                    .bind(":t", times.back()).bind(":v", QStringLiteral("%1.456").arg(1000 * m + 10 * c + h))
                    .bind(":d", QStringLiteral("Description %1").arg(c));
                index.execute();
                index.reset();
            }
        }
    }
    db.exec("COMMIT");
}

qint64 count(Database &db, std::string_view sql, int meterId)
{
    Statement statement = db.prepare(sql);
    statement.bind(":m", meterId);
    statement.step();
    return statement.int64(0);
}

struct Figure
{
    double median = 0;
    double longest = 0;
};

Figure measure(const std::function<void()> &work, int runs = kRuns)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// Two sides measured in turns, the order turned every run; `before` runs
// ahead of each side, off the clock.
std::pair<Figure, Figure> measurePair(const std::function<void()> &first, const std::function<void()> &second,
                                      const std::function<void()> &before = {})
{
    std::vector<double> times[2];
    for (int run = 0; run < kRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            const int side = (run + k) % 2;
            if (before)
                before();
            QElapsedTimer timer;
            timer.start();
            (side == 0 ? first : second)();
            times[side].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    }
    const auto figure = [](std::vector<double> &values) {
        std::sort(values.begin(), values.end());
        return Figure{values[values.size() / 2], values.back()};
    };
    return {figure(times[0]), figure(times[1])};
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The watch screen as it was filled before: one read of every index row,
// sorted by meter, key and time, kept in hashes, then the chosen cells taken
// from them. Kept here as the reference the per-cell fill is measured and
// checked against.
WatchScreenCells wholeTableFill(Database &db, const QLocale &locale)
{
    QList<QPair<int, QString>> meters;
    Statement chosen = db.prepare("SELECT m.Id, m.MeterCode FROM EkranSayac e JOIN Meter m ON m.Id = e.MeterId "
                                  "ORDER BY e.SortOrder, m.MeterCode");
    while (chosen.step())
        meters.append({chosen.integer(0), chosen.text(1)});
    if (meters.isEmpty()) {
        Statement all = db.prepare("SELECT m.Id, m.MeterCode FROM Meter m WHERE EXISTS "
                                   "(SELECT 1 FROM MeterTable t WHERE t.MeterId = m.Id) ORDER BY m.MeterCode");
        while (all.step())
            meters.append({all.integer(0), all.text(1)});
    }
    QStringList codes;
    Statement chosenCodes = db.prepare("SELECT ObisCode FROM EkranObis ORDER BY SortOrder, ObisCode");
    while (chosenCodes.step())
        codes << chosenCodes.text(0);
    if (codes.isEmpty()) {
        Statement keys = db.prepare("SELECT DISTINCT CASE WHEN COALESCE(ObisGrup, '') = '' THEN ObisCode ELSE "
                                    "ObisGrup END AS GroupKey FROM MeterTable ORDER BY GroupKey");
        while (keys.step())
            codes << keys.text(0);
    }

    struct Newest
    {
        QString value;
        QString unit;
    };
    QHash<QString, Newest> newest;
    QHash<QString, QString> titles;
    QHash<QString, QString> titleTimes;
    QHash<int, QString> readings;
    Statement rows = db.prepare(
        "SELECT MeterId, CASE WHEN COALESCE(ObisGrup, '') = '' THEN ObisCode ELSE ObisGrup END AS GroupKey, "
        "CAST(Val1 AS TEXT), CAST(Exponent AS TEXT), ObisCode, MeterDateTime, Description FROM MeterTable "
        "ORDER BY MeterId, GroupKey, MeterDateTime DESC, CASE WHEN HistoriID = ObisCode OR HistoriID = '' "
        "THEN 0 ELSE 1 END");
    while (rows.step()) {
        const int meterId = rows.integer(0);
        const QString key = rows.text(1);
        const QString time = rows.text(5);
        const QString cell = QString::number(meterId) + u'\n' + key;
        if (!newest.contains(cell))
            newest.insert(cell, {rows.text(2), rows.text(3)});
        if (!readings.contains(meterId) || time > readings.value(meterId))
            readings.insert(meterId, time);
        if (!titleTimes.contains(key) || time > titleTimes.value(key)) {
            titleTimes.insert(key, time);
            titles.insert(key, rows.text(6));
        }
    }

    WatchScreenCells grid;
    grid.columnCount = 2 * static_cast<int>(meters.size()) + 1;
    QStringList header(grid.columnCount);
    QStringList times(grid.columnCount);
    for (int i = 0; i < meters.size(); ++i) {
        header[1 + 2 * i] = meters[i].second;
        times[1 + 2 * i] = readings.value(meters[i].first, QStringLiteral("\u2014"));
    }
    grid.cells << header << times;
    for (const QString &code : codes) {
        QStringList row(grid.columnCount);
        const QString description = titles.value(code);
        row[0] = description.isEmpty() ? code : code + QStringLiteral("  \u2014  ") + description;
        for (int i = 0; i < meters.size(); ++i) {
            const auto found = newest.constFind(QString::number(meters[i].first) + u'\n' + code);
            if (found == newest.constEnd()) {
                row[1 + 2 * i] = QStringLiteral("\u2014");
            } else {
                row[1 + 2 * i] = formatWatchValue(found->value, locale);
                row[2 + 2 * i] = found->unit;
            }
        }
        grid.cells << row;
    }
    grid.rowCount = static_cast<int>(grid.cells.size());
    return grid;
}

// The per-cell fill shows what the whole-table fill showed (titles, times,
// values and units; the header cells' texts aside).
void checkSameCells(const WatchScreenCells &perCell, const WatchScreenCells &wholeTable, const QString &what)
{
    check(perCell.rowCount == wholeTable.rowCount && perCell.columnCount == wholeTable.columnCount,
          QStringLiteral("%1: %2 x %3 cells, expected %4 x %5")
              .arg(what)
              .arg(perCell.rowCount)
              .arg(perCell.columnCount)
              .arg(wholeTable.rowCount)
              .arg(wholeTable.columnCount));
    for (int row = 0; row < perCell.rowCount; ++row) {
        for (int column = row < 2 ? 1 : 0; column < perCell.columnCount; ++column) {
            if (row < 2 && column % 2 == 0)
                continue; // the unit columns' header texts
            check(perCell.at(row, column) == wholeTable.at(row, column),
                  QStringLiteral("%1: cell %2,%3 is \"%4\", expected \"%5\"")
                      .arg(what)
                      .arg(row)
                      .arg(column)
                      .arg(perCell.at(row, column), wholeTable.at(row, column)));
        }
    }
}

void choose(Database &db, const QList<int> &meters, const QStringList &codes)
{
    db.exec("DELETE FROM EkranSayac; DELETE FROM EkranObis");
    for (int i = 0; i < meters.size(); ++i)
        db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:m, :s)").bind(":m", meters[i]).bind(":s", i).execute();
    for (int i = 0; i < codes.size(); ++i)
        db.prepare("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES (:c, :s, 0)")
            .bind(":c", codes[i])
            .bind(":s", i)
            .execute();
}

void printFigure(const char *label, const Figure &figure)
{
    std::printf("%-44s median %8.1f ms, longest %8.1f ms\n", label, figure.median, figure.longest);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    HoldTimed<QApplication> app(argc, argv);
    const int meters = argc > 1 ? std::atoi(argv[1]) : 200;
    const int days = argc > 2 ? std::atoi(argv[2]) : 365;
    check(meters >= 2 && days >= 31, QStringLiteral("at least 2 meters and 31 days"));

    QTemporaryDir docs;
    qputenv("VEMRALOK_DOCS", docs.path().toUtf8());
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    SetLangResDil(1);
    TfDm dm;
    {
        QElapsedTimer timer;
        timer.start();
        ConnectionHold hold(dm.conQDB1());
        fill(hold.db(), meters, days);
        std::printf("database: %d meters x %d days of 15-minute periods (%lld profile rows), %d codes x (1 + %d "
                    "history) index rows per meter (%lld rows), in %.1f s\n",
                    meters, days, static_cast<long long>(meters) * days * 96, kCodes, kHistoryRows,
                    static_cast<long long>(meters) * kCodes * (kHistoryRows + 1),
                    static_cast<double>(timer.elapsed()) / 1000.0);
    }
    Database &db = dm.conQDB1().connect(); // the window thread keeps its connection open while the page is used

    // The inspection page, every query error told and every pane counted.
    InspectionPresenter presenter(dm.conQDB1());
    QObject::connect(&presenter, &InspectionPresenter::queryFailed,
                     [](const QString &message) { fail(QStringLiteral("inspection query: ") + message); });
    presenter.setReady(true);
    // The panes are read on the presenter's worker: a figure runs from the
    // request until the rows are in the models.
    const auto filled = [&presenter] {
        while (presenter.isBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    };
    presenter.refresh(); // the meter list
    filled();
    presenter.applyDates(QDate(2025, 1, 1), QDate(2025, 1, 31));
    filled();
    const int meter = meters / 2;
    const Figure show = measure([&] {
        presenter.showMeter(meter);
        filled();
    });
    const auto paneRows = [&](InspectionPresenter::Pane pane) {
        return static_cast<qint64>(presenter.model(pane)->rowCount());
    };
    using Pane = InspectionPresenter::Pane;
    const char *inJanuary = "MeterId = :m AND MeterDateTime >= '2025-01-01 00:00:00' AND MeterDateTime <= '2025-02-01 00:00:00'";
    const std::string osfCount = std::string("SELECT COUNT(*) FROM OsfData WHERE ") + inJanuary;
    const std::string profileCount = std::string("SELECT COUNT(*) FROM MeterData WHERE ") + inJanuary;
    const std::string hourCount =
        std::string("SELECT COUNT(DISTINCT strftime('%Y-%m-%d %H', MeterDateTime, '+3599 seconds')) FROM OsfData WHERE ")
        + inJanuary;
    check(paneRows(Pane::MeterList) == meters, QStringLiteral("meter list rows"));
    check(paneRows(Pane::Index) == count(db, "SELECT COUNT(*) FROM MeterTable WHERE MeterId = :m", meter),
          QStringLiteral("index pane rows"));
    check(paneRows(Pane::Osf) == count(db, osfCount, meter) && paneRows(Pane::Osf) > 0,
          QStringLiteral("OSF pane rows at 15 minutes"));
    check(paneRows(Pane::Profile) == count(db, profileCount, meter) && paneRows(Pane::RawProfile) == paneRows(Pane::Profile),
          QStringLiteral("profile pane rows at 15 minutes"));

    const Figure hourly = measure([&] {
        presenter.setIntervalText(QStringLiteral("Saatlik"));
        filled();
        check(paneRows(Pane::Osf) == count(db, hourCount, meter) && paneRows(Pane::Profile) == paneRows(Pane::Osf),
              QStringLiteral("OSF and profile pane rows by the hour"));
        presenter.setIntervalText(QStringLiteral("15"));
        filled();
    });

    // The watch screen, both fills over the same file in the same run.
    const QLocale locale = QLocale::c();
    Database worker = Database::open(dm.conQDB1().params()); // the refresher's own connection
    WatchScreenCells wholeTable;
    WatchScreenCells perCell;
    const auto [allBefore, allAfter] = measurePair([&] { wholeTable = wholeTableFill(db, locale); },
                                                   [&] { perCell = fillWatchScreen(worker, 1, locale); });
    check(perCell.rowCount == kCodes + 2 && perCell.columnCount == 2 * meters + 1,
          QStringLiteral("watch screen of every meter and code: %1 x %2 cells").arg(perCell.rowCount).arg(perCell.columnCount));
    checkSameCells(perCell, wholeTable, QStringLiteral("every meter and code"));

    choose(db, {meter, meter + 1}, {QStringLiteral("1.8.3"), QStringLiteral("1.8.7")});
    const auto [choiceBefore, choiceAfter] = measurePair([&] { wholeTable = wholeTableFill(db, locale); },
                                                         [&] { perCell = fillWatchScreen(worker, 1, locale); });
    // After an index write by another connection (a reading's writer): the
    // fills find their pages changed.
    Database writer = Database::open(dm.conQDB1().params());
    const auto indexWrite = [&] {
        writer.prepare("UPDATE MeterTable SET Val1 = :v WHERE MeterId = :m AND ObisCode = '1.8.49'")
            .bind(":v", QStringLiteral("%1.456").arg(1000 * (meter + 1) + 490))
            .bind(":m", meter + 1)
            .execute();
    };
    const auto [writtenBefore, writtenAfter] = measurePair([&] { wholeTable = wholeTableFill(db, locale); },
                                                           [&] { perCell = fillWatchScreen(worker, 1, locale); },
                                                           indexWrite);
    check(perCell.rowCount == 4 && perCell.columnCount == 5, QStringLiteral("watch screen of a 2 x 2 choice"));
    check(perCell.at(2, 1) == formatWatchValue(QStringLiteral("%1.456").arg(1000 * meter + 30), locale),
          QStringLiteral("the newest value of a chosen cell is the current one"));
    checkSameCells(perCell, wholeTable, QStringLiteral("a 2 x 2 choice"));
    choose(db, {}, {});
    db.exec("SELECT 1"); // the window thread's connection sees the choices gone

    // The shown watch screen: what a fill costs the window thread, from the
    // request through the delivery of the cells to the repaint after it.
    WatchScreenWidget screen(dm.conQDB1(), [](const QString &, std::function<void(Database &)>,
                                               std::function<void(const QString &)>) {});
    screen.resize(1280, 800);
    screen.show();
    WatchScreenRefresher &refresher = screen.refresher();
    QObject::connect(&refresher, &WatchScreenRefresher::fillFailed,
                     [](const QString &message) { fail(QStringLiteral("watch screen fill: ") + message); });
    const auto settle = [&refresher] {
        while (refresher.isBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    std::vector<double> fillTotals, fillLongest;
    int paints = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer gap; // the refresher starts at most one fill per kMinGapMs
        gap.start();
        while (gap.elapsed() < WatchScreenRefresher::kMinGapMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app.record(true);
        const double start = threadCpuMs();
        screen.refresh();
        const double request = threadCpuMs() - start;
        settle();
        app.record(false);
        fillTotals.push_back(request + app.total());
        fillLongest.push_back(std::max(request, app.longest()));
        paints = app.paints();
    }
    check(screen.model().rowCount() == kCodes + 2 && screen.model().columnCount() == 2 * meters + 1,
          QStringLiteral("the shown grid holds every meter and code"));
    check(paints > 0, QStringLiteral("the grid was painted after its fill"));

    // How many fills a burst of requests starts (one request every 20 ms for
    // 2 s, as index writes while the tab is open would ask).
    const int startedBefore = refresher.fillsStarted();
    int requests = 0;
    QElapsedTimer burst;
    burst.start();
    while (burst.elapsed() < 2000) {
        screen.refresh();
        ++requests;
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle();
    const int burstFills = refresher.fillsStarted() - startedBefore;

    printFigure("show one meter and month, request to rows:", show);
    printFigure("regroup hourly and back:", hourly);
    std::printf("watch screen (%d meters x %d codes), before | after:\n", meters, kCodes);
    std::printf("  every meter and code  whole table %8.1f ms (longest %8.1f) | per cell %8.1f ms (longest %8.1f)\n",
                allBefore.median, allBefore.longest, allAfter.median, allAfter.longest);
    std::printf("  2 x 2 choice          whole table %8.1f ms (longest %8.1f) | per cell %8.1f ms (longest %8.1f)\n",
                choiceBefore.median, choiceBefore.longest, choiceAfter.median, choiceAfter.longest);
    std::printf("  2 x 2 after an index write whole table %8.1f ms (longest %8.1f) | per cell %8.1f ms (longest %8.1f)\n",
                writtenBefore.median, writtenBefore.longest, writtenAfter.median, writtenAfter.longest);
    std::printf("  window thread per fill of every meter and code, shown at 1280 x 800 (request, delivery and repaint,\n"
                "  the thread's own CPU time, medians of %d): whole %.2f ms, longest event %.2f ms (target < 16); "
                "%d paint events\n",
                kRuns, medianOf(fillTotals), medianOf(fillLongest), paints);
    std::printf("  %d requests in 2 s (one per 20 ms): %d fills started (at most one per %lld ms)\n", requests,
                burstFills, static_cast<long long>(WatchScreenRefresher::kMinGapMs));
    return 0;
}

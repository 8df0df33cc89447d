// Inspection page and watch screen over a large database.
//
// Builds a main database with a year of 15-minute load profile and OSF
// periods for every meter and 20 watched index codes per meter, then times
// on the window thread's connection:
//  - showing one meter for one month on the inspection page (every pane),
//  - regrouping its profile and OSF panes hourly,
//  - filling the watch screen with every meter and code.
// Each figure is the median of several runs; the longest single call is the
// longest time the window thread would be held.
// Usage: inspection_views_bench [meters] [days]   (defaults 200 365)

#include "readings/views/inspection_presenter.h"
#include "readings/views/watch_screen.h"

#include "db/tf_dm.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kCodes = 20;
constexpr int kRuns = 7;

void fill(Database &db, int meters, int days)
{
    db.exec("BEGIN");
    Statement meter = db.prepare("INSERT INTO Meter (Id, MeterCode, SerialNumber, Mult) VALUES (:id, :code, :serial, 1.5)");
    Statement profile = db.prepare(
        "INSERT INTO MeterData (MeterId, MeterDateTime, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
        "c15, c16) VALUES (:m, :t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)");
    Statement osf = db.prepare("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (:m, :t, 0.25, 0.01)");
    Statement index = db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, "
                                 "ReadAt, Val1, Exponent, Description) VALUES (:m, :o, '', :o, :t, :t, '123.456', "
                                 "'kWh', 'Description')");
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
            index.bind(":m", m).bind(":o", QStringLiteral("1.8.%1").arg(c)).bind(":t", times.back());
            index.execute();
            index.reset();
        }
    }
    db.exec("COMMIT");
}

struct Figure
{
    double median = 0;
    double longest = 0;
};

Figure measure(const std::function<void()> &work)
{
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return {runs[runs.size() / 2], runs.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int meters = argc > 1 ? std::atoi(argv[1]) : 200;
    const int days = argc > 2 ? std::atoi(argv[2]) : 365;

    QTemporaryDir docs;
    qputenv("VEMRALOK_DOCS", docs.path().toUtf8());
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    TfDm dm;
    {
        QElapsedTimer timer;
        timer.start();
        ConnectionHold hold(dm.conQDB1());
        fill(hold.db(), meters, days);
        std::printf("database: %d meters x %d days of 15-minute periods (%lld profile rows) in %.1f s\n", meters,
                    days, static_cast<long long>(meters) * days * 96, static_cast<double>(timer.elapsed()) / 1000.0);
    }
    dm.conQDB1().connect(); // the window thread keeps its connection open while the page is used

    InspectionPresenter presenter(dm.conQDB1());
    presenter.setReady(true);
    presenter.applyDates(QDate(2025, 6, 1), QDate(2025, 6, 30));
    const int meter = meters / 2;
    const Figure show = measure([&] { presenter.showMeter(meter); });
    const Figure hourly = measure([&] {
        presenter.setIntervalText(QStringLiteral("Saatlik"));
        presenter.setIntervalText(QStringLiteral("15"));
    });
    const Figure watch = measure([&] {
        ConnectionHold hold(dm.conQDB1());
        fillWatchScreen(hold.db(), 0, QLocale::c());
    });
    std::printf("show one meter and month:  median %7.1f ms, longest %7.1f ms\n", show.median, show.longest);
    std::printf("regroup hourly and back:   median %7.1f ms, longest %7.1f ms\n", hourly.median, hourly.longest);
    std::printf("fill the watch screen:     median %7.1f ms, longest %7.1f ms\n", watch.median, watch.longest);
    return 0;
}

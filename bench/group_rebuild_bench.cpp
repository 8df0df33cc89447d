// Rebuild of the reading groups from the database, as the station does it at
// its start, at "BAŞLAT" and after a meter is stored: BuildGroupsFromDB,
// LoadJobsFromDB and SyncJobsToDB on the real encrypted main database, with N
// TCP meters read automatically, each on its own connection and with its own
// group row (stored by SQL in one transaction, as a station that grew).
// For each N, wall and thread CPU time of:
//   - the first rebuild (every row updated),
//   - the rebuild again (the same groups),
//   - a rebuild while the groups run (StopAll, rebuild, StartAll: a meter
//     edited while automatic reading is on), each step on its own,
//   - a rebuild after the rows were deleted (every row inserted).
// Usage: group_rebuild_bench [groups...]   (default 1000 3000 10000)

#include "db/database.h"
#include "db/tf_dm.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/oto_okuma_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall and thread CPU time of a step, printed with its name.
template <typename Step>
void measure(const char *name, Step &&step)
{
    QElapsedTimer wall;
    const double cpuAt = threadCpuMs();
    wall.start();
    step();
    std::printf("  %-44s %9.1f ms wall %9.1f ms cpu\n", name, double(wall.nsecsElapsed()) / 1e6,
                threadCpuMs() - cpuAt);
}

void addMeters(Database &db, int count)
{
    Transaction transaction(db);
    Statement meter = db.prepare(
        "INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, Mult, Auto) "
        "VALUES (:code, :serial, 'TCPIP', '', :ip, 502, 9600, '00000000', 1, 1)");
    Statement group = db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
                                 "VALUES (:key, '0 0 8 * * *', '100000000000', 1)");
    for (int i = 0; i < count; ++i) {
        const QString ip = QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        meter.bind(":code", QStringLiteral("M-%1").arg(i + 1))
            .bind(":serial", QString::number(70010001 + i))
            .bind(":ip", ip)
            .execute();
        meter.reset();
        group.bind(":key", QStringLiteral("TCP@%1:502|0 0 8 * * *|100000000000").arg(ip)).execute();
        group.reset();
    }
    transaction.commit();
}

void benchGroups(TfDm &dm, int count)
{
    {
        Database db = Database::open(dm.conQDB1().params());
        db.exec("DELETE FROM OtoOkumaJob; DELETE FROM Meter");
        addMeters(db, count);
    }

    TmaxCron cron;
    cron.timer().stop();
    TOtoOkumaManager manager;
    manager.SetCronScheduler(&cron);
    manager.setConnection(&dm.conQDB1());
    const auto rebuild = [&manager] {
        manager.BuildGroupsFromDB(QStringLiteral("100000000000"), QStringLiteral("0 0 3 * * *"));
        manager.LoadJobsFromDB();
        manager.SyncJobsToDB();
    };

    std::printf("%d meters, each its own group:\n", count);
    measure("BuildGroupsFromDB", [&] {
        manager.BuildGroupsFromDB(QStringLiteral("100000000000"), QStringLiteral("0 0 3 * * *"));
    });
    measure("LoadJobsFromDB", [&] { manager.LoadJobsFromDB(); });
    measure("SyncJobsToDB (rows updated)", [&] { manager.SyncJobsToDB(); });
    measure("rebuild again", rebuild);
    manager.StartAll();
    std::printf("  (%d groups, %d running)\n", manager.GrupSayisi(), cron.Count());
    // A meter edited while automatic reading is on.
    measure("while running: StopAll", [&] { manager.StopAll(); });
    measure("while running: rebuild", rebuild);
    measure("while running: StartAll", [&] { manager.StartAll(); });
    manager.StopAll();
    {
        Database db = Database::open(dm.conQDB1().params());
        db.exec("DELETE FROM OtoOkumaJob");
    }
    measure("rebuild without rows (rows inserted)", rebuild);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::atoi(argv[i]);
    if (counts.isEmpty())
        counts = {1000, 3000, 10000};
    // The documents folder and the settings store are found once a process.
    QTemporaryDir root;
    qputenv("VEMRALOK_DOCS", QFile::encodeName(root.filePath(QStringLiteral("docs"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    for (const char *folder : {"docs/Vemra-Lok", "config/Vemra-Lok"})
        QDir().mkpath(root.filePath(QString::fromLatin1(folder)));
    try {
        TfDm dm;
        dm.conQDB1().disconnect();
        for (int count : counts)
            benchGroups(dm, count);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

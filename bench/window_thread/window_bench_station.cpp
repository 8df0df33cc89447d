/*
 * Lays out the database, settings file and process environment a station run starts from, and
 * counts the rows its first meter holds. prepareWindowBenchStation makes the folders first, then
 * commits meters, groups and history together, and writes the settings last. The database is
 * located through TfDm, not through the plan's fields, both here and in windowBenchDatabase.
 */
#include "window_bench_station.h"

#include "db/database.h"
#include "db/tf_dm.h"
#include "platform/ini_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <exception>

namespace {

// Six cron fields with the seconds first: 14:05:30 becomes "30 5 14 * * *".
QString dailyAt(const QTime &time)
{
    return QStringLiteral("%1 %2 %3 * * *").arg(time.second()).arg(time.minute()).arg(time.hour());
}

void addMeters(Database &db, const WindowBenchPlan &plan)
{
    Statement meter = db.prepare(
        "INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, Mult, Auto) "
        "VALUES (:code, :serial, 'TCPIP', '', :ip, :port, 9600, '00000000', 1, 1)");
    Statement group = db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
                                 "VALUES (:key, :cron, :list, 1)");
    const QString cron = dailyAt(plan.fireAt);
    for (qsizetype i = 0; i < plan.meterPorts.size(); ++i) {
        const quint16 port = plan.meterPorts.at(i);
        const QString ip = i < plan.answeringMeters ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2");
        meter.bind(":code", QStringLiteral("M-%1").arg(i + 1))
            .bind(":ip", ip)
            .bind(":serial", QString::number(70010001 + i))
            .bind(":port", int(port))
            .execute();
        // Both statements are prepared once and reused, so each is reset before the next round
        // binds new values.
        meter.reset();
        const QString key = QStringLiteral("TCP@%1:%2|%3|%4").arg(ip).arg(port).arg(cron, plan.readingList);
        group.bind(":key", key).bind(":cron", cron).bind(":list", plan.readingList).execute();
        group.reset();
    }
}

// Rows go to MeterId 1, which relies on the first meter inserted having that id. Zero days inserts
// nothing.
void addHistory(Database &db, int days)
{
    QString columns, values;
    for (int k = 1; k <= 16; ++k) {
        columns += QStringLiteral(", c%1").arg(k);
        values += QStringLiteral(", %1.25").arg(k);
    }
    // One :t fills both MeterDateTime and ReadAt; the sixteen constants 1.25 to 16.25 are part of
    // the SQL text, so a row needs a single binding.
    Statement period = db.prepare(
        QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt%1) VALUES (1, :t, :t%2)")
            .arg(columns, values)
            .toStdString());
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = QDateTime(now.date().addDays(-days), QTime(0, 0));
    // 96 quarter hours make a day. Two days start at midnight two days ago and give 192 rows, the
    // last at 23:45 yesterday.
    for (int p = 0; p < days * 96; ++p) {
        period.bind(":t", start.addSecs(p * 900LL).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))).execute();
        period.reset();
    }
}

void writeSettings(const WindowBenchPlan &plan)
{
    IniFile ini(plan.configFolder + QStringLiteral("/Vemra-Lok/settings.ini"));
    const QString key = QStringLiteral("Vemra-Lok");
    // The start options count only beside a stored display switch and language.
    ini.writeString(key, QStringLiteral("Goster"), QStringLiteral("True"));
    ini.writeString(key, QStringLiteral("Dil"), QStringLiteral("0"));
    ini.writeString(key, QStringLiteral("OtoAcilisBaslat"), QStringLiteral("True"));
}

} // namespace

QString prepareWindowBenchStation(const WindowBenchPlan &plan)
{
    for (const QString &folder : {plan.docsFolder + QStringLiteral("/Vemra-Lok"),
                                  plan.configFolder + QStringLiteral("/Vemra-Lok")})
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot make the folder %1").arg(folder);
    try {
        TfDm dm;
        Database db = Database::open(dm.conQDB1().params());
        Transaction transaction(db);
        addMeters(db, plan);
        addHistory(db, plan.historyDays);
        transaction.commit();
        // Comes after the commit, so a failed insert writes no settings that would start the
        // groups.
        writeSettings(plan);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QProcessEnvironment windowBenchEnvironment(const WindowBenchPlan &plan, const QString &root, const QString &holdsFile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variable names are case-sensitive, so both spellings have to go.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VEMRALOK_DOCS"), plan.docsFolder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), plan.configFolder);
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("TMPDIR"), root);
    env.insert(QStringLiteral("VEMRALOK_LOCK_DIR"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Replaces an inherited LD_PRELOAD instead of adding to it. The path is absolute, so the
    // station's working directory does not matter.
    env.insert(QStringLiteral("LD_PRELOAD"),
               QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libwindow_heartbeat_probe.so")));
    env.insert(QStringLiteral("VEMRA_HEARTBEAT_FILE"), holdsFile);
    return env;
}

ConnectionParams windowBenchDatabase()
{
    TfDm dm;
    return dm.conQDB1().params();
}

qint64 storedPeriodsOfFirstMeter(const ConnectionParams &database)
{
    try {
        // Opens its own connection on each call, so the caller needs none; a result of 0 means the
        // table was read and had no such row.
        Database db = Database::open(database);
        Statement count = db.prepare("SELECT count(*) FROM MeterData WHERE MeterId = 1");
        return count.step() ? count.integer(0) : 0;
    } catch (const std::exception &) {
        return -1;
    }
}

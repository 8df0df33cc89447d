/*
 * Writes to disk the state the station finds when it opens: rows in the main database, "Mail.ini"
 * under the documents folder and "settings.ini" under the configuration folder. prepareSoakStation
 * makes the folders first, then runs the three writers in one try block, so that an exception from
 * them comes back as text. The database path is not taken from the plan: TfDm gives the connection
 * parameters, and the caller sets VEMRALOK_DOCS before the call. The ports in the plan must
 * already be final, as they are copied into rows and files.
 */
#include "soak_station_setup.h"

#include "db/database.h"
#include "db/tf_dm.h"
#include "platform/ini_file.h"

#include <QDir>

#include <exception>

namespace {

// A meter behind a TCP converter; `automatic`: read by the reading groups.
int addTcpMeter(Database &db, const SoakMeter &meter, bool automatic)
{
    // The meters share the loopback address, so the port alone tells one converter from another.
    db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, Pws, Mult, "
               "Auto, Eposta) VALUES (:code, :serial, 'TCPIP', '', '127.0.0.1', :port, 9600, '00000000', 1, :auto, "
               "'ops@example.org')")
        .bind(":code", QStringLiteral("M-") + meter.serial)
        .bind(":serial", meter.serial)
        .bind(":port", int(meter.port))
        .bind(":auto", automatic ? 1 : 0)
        .execute();
    // Read on the same connection straight after the insert; another insert in between would
    // change the answer.
    return int(db.lastInsertRowId());
}

// A stored schedule firing every few seconds: the stored seconds field is
// not used, the plan's own seconds field (after the year) is.
QString everySeconds(int seconds)
{
    return QStringLiteral("0 * * * * * * */%1").arg(seconds);
}

// The order matters from the scenario on: its row id goes into the meter, rule and action rows
// that follow.
void seedDatabase(const SoakStationPlan &plan)
{
    TfDm dm;
    Database db = Database::open(dm.conQDB1().params());
    for (const SoakMeter &meter : plan.groupMeters) {
        addTcpMeter(db, meter, true);
        const QString cron = everySeconds(plan.groupSeconds);
        const QString key = QStringLiteral("TCP@127.0.0.1:%1").arg(meter.port);
        db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
                   "VALUES (:key, :cron, '110000000000', 1)")
            .bind(":key", key + u'|' + cron + QStringLiteral("|110000000000"))
            .bind(":cron", cron)
            .execute();
    }
    db.prepare("INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled) "
               "VALUES ('Soak senaryo', :cron, '110000000000', 1)")
        .bind(":cron", everySeconds(plan.scenarioSeconds))
        .execute();
    // Taken before the loop, because addTcpMeter inserts rows of its own and moves the last id.
    const int scenario = int(db.lastInsertRowId());
    for (const SoakMeter &meter : plan.scenarioMeters) {
        const int id = addTcpMeter(db, meter, false);
        db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:s, :m)")
            .bind(":s", scenario)
            .bind(":m", id)
            .execute();
    }
    for (const int kind : {0, 1})
        db.prepare("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, WebPostRaw) VALUES (:s, :k, 1)")
            .bind(":s", scenario)
            .bind(":k", kind)
            .execute();
    // The export folder is the one prepareSoakStation creates, and SmtpTls 0 agrees with UseTLS in
    // "Mail.ini".
    db.prepare("INSERT INTO SenaryoAksiyon (SenaryoId, EmailEtkin, EmailAlici, EmailExcelEk, EmailRaporEk, "
               "ExportEtkin, ExportFormat, ExportKlasor, SmtpTls, WebPostEtkin, WebApiKey) "
               "VALUES (:s, 1, 'ops@example.org', 1, 0, 1, 'CSV', :folder, 0, 1, 'soak-key')")
        .bind(":s", scenario)
        .bind(":folder", plan.docsFolder + QStringLiteral("/export"))
        .execute();
}

void writeMailIni(const SoakStationPlan &plan)
{
    IniFile ini(plan.docsFolder + QStringLiteral("/Vemra-Lok/Mail.ini"));
    const QString smtp = QStringLiteral("Smtp");
    ini.writeBool(smtp, QStringLiteral("EmailEtkin"), true);
    ini.writeString(smtp, QStringLiteral("ServerName"), QStringLiteral("127.0.0.1"));
    ini.writeInteger(smtp, QStringLiteral("ServerPort"), plan.smtpPort);
    ini.writeString(smtp, QStringLiteral("ServerUser"), QStringLiteral("station@example.org"));
    ini.writeString(smtp, QStringLiteral("FromAddress"), QStringLiteral("station@example.org"));
    ini.writeInteger(smtp, QStringLiteral("SMTPAuthenticationType"), 0);
    ini.writeBool(smtp, QStringLiteral("UseTLS"), false);
    const QString web = QStringLiteral("Web");
    ini.writeBool(web, QStringLiteral("WebEtkin"), true);
    ini.writeBool(web, QStringLiteral("DocExportEtkin"), true);
    ini.writeString(web, QStringLiteral("WebServerUrl"), QStringLiteral("http://127.0.0.1:%1").arg(plan.httpPort));
}

// The folder above "Vemra-Lok" is the one the station gets as XDG_CONFIG_HOME.
void writeSettings(const SoakStationPlan &plan)
{
    IniFile ini(plan.configFolder + QStringLiteral("/Vemra-Lok/settings.ini"));
    const QString key = QStringLiteral("Vemra-Lok");
    // The start options count only beside a stored display switch and language.
    ini.writeString(key, QStringLiteral("Goster"), QStringLiteral("True"));
    ini.writeString(key, QStringLiteral("Dil"), QStringLiteral("0"));
    ini.writeString(key, QStringLiteral("OtoAcilisBaslat"), QStringLiteral("True"));
    ini.writeString(key, QStringLiteral("SenAcilisBaslat"), QStringLiteral("True"));
}

} // namespace

// Returns at the first folder that cannot be made, before anything is written into the others.
QString prepareSoakStation(const SoakStationPlan &plan)
{
    for (const QString &folder : {plan.docsFolder + QStringLiteral("/Vemra-Lok"), plan.docsFolder + QStringLiteral("/export"),
                                  plan.configFolder + QStringLiteral("/Vemra-Lok")})
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot make the folder %1").arg(folder);
    // A failure in one writer skips the later ones and leaves what the earlier ones wrote.
    try {
        seedDatabase(plan);
        writeMailIni(plan);
        writeSettings(plan);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

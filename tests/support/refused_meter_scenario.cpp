/*
 * Fills the four tables a runnable scenario needs, all keyed by `n`, so that scenarios with
 * different numbers can share one database.
 */
#include "refused_meter_scenario.h"

#include "http_test_server.h"

#include <QString>

void addRefusedMeterScenario(const ConnectionParams &params, int n)
{
    // Every statement gets a temporary connection of its own, which ends with the call.
    const auto exec = [&params](const QString &sql) { Database::open(params).exec(sql.toStdString()); };
    // The first arg() fills every %1, so 3 gives 'M3' and 'SN3'; the port goes to %2.
    exec(QStringLiteral("INSERT INTO Meter (Id, MeterCode, SerialNumber, ComType, TcpIpNo, TcpPortNo, Pws, Mult) "
                        "VALUES (%1, 'M%1', 'SN%1', 'TCPIP', '127.0.0.1', %2, '00000000', 1)")
             .arg(n)
             .arg(HttpTestServer::refusedPort()));
    exec(QStringLiteral("INSERT INTO Senaryo (Id, Ad, CronExpr, OkumaListesi, Enabled) "
                        "VALUES (%1, 's%1', 'HEMEN', '100000000000', 1)")
             .arg(n));
    exec(QStringLiteral("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (%1, %1)").arg(n));
    exec(QStringLiteral("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, HamVeriKaydet, WebPostRaw) "
                        "VALUES (%1, 0, 1, 1)")
             .arg(n));
}

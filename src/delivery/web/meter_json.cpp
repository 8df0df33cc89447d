/*
 * Turns meter data into the JSON objects of the web pushes and of the delete notice. The
 * single-meter push and the full push go through one builder, so their shared members cannot drift
 * apart. A database row is first copied by column position into the same value struct that the
 * single push receives ready-made.
 */
#include "delivery/web/meter_json.h"

#include "db/database.h"

namespace {

// Builds the object in body order; `mult` is present only in the full push.
JsonValue meterObject(const MeterSyncValues &m, const std::optional<double> &mult)
{
    JsonValue object = JsonValue::object();
    object["serial_number"] = jsonString(m.SerialNumber);
    object["meter_code"] = jsonString(m.MeterCode);
    object["meter_type"] = jsonString(m.MeterType);
    object["meter_producer"] = jsonString(m.MeterProducer);
    object["meter_model"] = jsonString(m.MeterModel);
    // Tests only whether a number is present: 0.0 is still written, and just an empty optional
    // leaves the member out.
    if (mult)
        object["mult"] = *mult;
    object["abone_no"] = jsonString(m.AboneNo);
    object["firma_adi"] = jsonString(m.FirmaAdi);
    object["kontak_kisi"] = jsonString(m.KontakKisi);
    object["cep_tel"] = jsonString(m.CepTel);
    object["eposta"] = jsonString(m.Eposta);
    object["com_type"] = jsonString(m.ComType);
    object["phy_adress"] = jsonString(m.PhyAdress);
    object["tcp_ip_no"] = jsonString(m.TcpIpNo);
    object["tcp_port_no"] = m.TcpPortNo;
    object["end_baud"] = m.EndBaud;
    object["pws"] = jsonString(m.Pws);
    object["clist"] = jsonString(m.Clist);
    object["dlist"] = jsonString(m.Dlist);
    object["auto"] = m.Auto;
    object["cron_expr"] = jsonString(m.CronExpr);
    return object;
}

// Reads a flag that may be stored as a number or as text. Text is true for "true" in any case or
// for a non-zero whole number, so " TRUE " and "1" give true, while "0", "yes" and "" give false,
// because toLongLong returns 0 for text it cannot read.
bool truthOf(const Statement &row, int column)
{
    if (row.isNull(column))
        return false;
    const QVariant value = row.value(column);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    }
    return value.toLongLong() != 0;
}

} // namespace

JsonValue meterSyncObject(const MeterSyncValues &meter)
{
    return meterObject(meter, std::nullopt);
}

JsonValue meterRowObject(const Statement &row)
{
    // The indexes are the positions in kMeterSyncSelect, so a column added or moved there must be
    // matched here. Column 5 stays in a local and goes to the builder as its own argument.
    MeterSyncValues m;
    m.SerialNumber = row.text(0);
    m.MeterCode = row.text(1);
    m.MeterType = row.text(2);
    m.MeterProducer = row.text(3);
    m.MeterModel = row.text(4);
    const double mult = row.isNull(5) ? 0.0 : row.real(5);
    m.AboneNo = row.text(6);
    m.FirmaAdi = row.text(7);
    m.KontakKisi = row.text(8);
    m.CepTel = row.text(9);
    m.Eposta = row.text(10);
    m.ComType = row.text(11);
    m.PhyAdress = row.text(12);
    m.TcpIpNo = row.text(13);
    m.TcpPortNo = row.isNull(14) ? 0 : row.integer(14);
    m.EndBaud = row.isNull(15) ? 0 : row.integer(15);
    m.Pws = row.text(16);
    m.Clist = row.text(17);
    m.Dlist = row.text(18);
    m.Auto = truthOf(row, 19);
    m.CronExpr = row.text(20);
    return meterObject(m, mult);
}

JsonValue meterDeleteObject(const MeterDeleteKey &key)
{
    JsonValue object = JsonValue::object();
    object["serial_number"] = jsonString(key.SerialNumber);
    object["meter_code"] = jsonString(key.MeterCode);
    object["meter_type"] = jsonString(key.MeterType);
    object["meter_producer"] = jsonString(key.MeterProducer);
    object["source"] = "delphi";
    return object;
}

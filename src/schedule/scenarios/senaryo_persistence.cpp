// The database half of TSenaryoManager: the scenario tables on the window
// thread's connection, every value bound.

#include "schedule/scenarios/senaryo_aksiyon_columns.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "schedule/scenarios/senaryo_sayac_row.h"
#include "schedule/scenarios/tolerant_fields.h"

#include "db/dm_connection.h"
#include "util/work_count.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace {

// The inner join leaves out scenario rows whose meter no longer exists. senaryoSayacFromRow also
// reads the rows of the two Meter queries below, so the ten columns must keep the same order in
// all three.
const char *const kSelectSenaryoMeters =
    "SELECT ss.MeterId, m.SerialNumber, m.MeterCode, m.ComType, m.Clist, m.TcpIpNo, m.TcpPortNo, m.EndBaud, "
    "m.Pws, m.Mult FROM SenaryoSayac ss INNER JOIN Meter m ON m.Id = ss.MeterId WHERE ss.SenaryoId = :sid "
    "ORDER BY m.SerialNumber";

// The single text form for dates written here, such as 2024-01-31 14:05:09. Milliseconds are
// dropped, and the text sorts in time order.
QString storedDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// An invalid date is stored as NULL, which readAksiyon takes as a sign to leave the default in
// place.
void bindDate(Statement &q, std::string_view name, const QDateTime &value)
{
    if (value.isValid())
        q.bind(name, storedDateTime(value));
    else
        q.bindNull(name);
}

// Reads the row's settings over the defaults as far as the table allows.
TSenaryoAksiyon readAksiyon(const Statement &q)
{
    // Starting from a full set of defaults means that a skipped column or an early return still
    // gives a complete record.
    TSenaryoAksiyon a = DefaultSenaryoAksiyon();
    for (const SenaryoAksiyonColumn &column : senaryoAksiyonColumns()) {
        const QString name = QString::fromLatin1(column.name);
        const int index = q.columnIndex(name);
        // Tells apart the two kinds of missing column: without SmtpHost, for example, reading
        // stops and every later field keeps its default, while without BulkCsvEtkin only that one
        // field does.
        if (index < 0 && column.missingEndsReading)
            return a;
        if (index < 0)
            continue;
        const QVariant value = q.value(index);
        // The member's type picks the conversion. A NULL becomes the column's own default for a
        // bool, empty text for a QString and 0 for an int, while a date keeps what
        // DefaultSenaryoAksiyon gave it.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(a.*member)>;
                // The tests must be made at compile time: the lambda is compiled once for each
                // member type, and the assignments meant for the other types would not compile.
                if constexpr (std::is_same_v<T, bool>)
                    a.*member = ReadBoolField(value, column.boolDefault);
                else if constexpr (std::is_same_v<T, QString>)
                    a.*member = value.isNull() ? QString() : value.toString();
                else if constexpr (std::is_same_v<T, int>)
                    a.*member = value.isNull() ? 0 : value.toInt();
                else if (!value.isNull())
                    a.*member = ReadDateTimeField(value, QDateTime());
            },
            column.field);
    }
    // A stored text may be present but blank, which has replaced the default by now. Two spaces in
    // CmdTarihObis, for instance, become 0.9.2 here, and the three texts below are treated alike.
    if (a.CmdTarihObis.trimmed().isEmpty())
        a.CmdTarihObis = QStringLiteral("0.9.2");
    if (a.CmdSaatObis.trimmed().isEmpty())
        a.CmdSaatObis = QStringLiteral("0.9.1");
    if (a.BulkDonemTipi.trimmed().isEmpty())
        a.BulkDonemTipi = QStringLiteral("today");
    if (a.BulkDosyaAdSablon.trimmed().isEmpty())
        a.BulkDosyaAdSablon = DefaultSenaryoAksiyon().BulkDosyaAdSablon;
    return a;
}

// Appends to the list without clearing it, so it expects a scenario that has its id and no meters
// yet.
void loadMeters(Database &db, TSenaryo &senaryo)
{
    Statement q = db.prepare(kSelectSenaryoMeters);
    q.bind(":sid", senaryo.Id());
    while (q.step())
        senaryo.sayaclarForEdit().push_back(senaryoSayacFromRow(q));
}

} // namespace

void TSenaryoManager::LoadFromDB()
{
    // Noted before the list is cleared, because whether a scenario runs is known only to the
    // objects about to be destroyed.
    std::set<int> running;
    for (const auto &senaryo : m_senaryolar) {
        if (senaryo->IsRunning())
            running.insert(senaryo->Id());
    }
    // Pointers obtained from SenaryoById or SenaryoByIndex are invalid from here on. Without a
    // connection the manager is left with no scenarios.
    m_senaryolar.clear();
    if (!m_services.connection)
        return;
    try {
        // LoadKurallar and LoadAksiyon take their own hold on this connection while this one is in
        // force, so holds have to nest.
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare("SELECT Id, Ad, CronExpr, OkumaListesi, Enabled, TarihTipi, LastRunAt, "
                                        "Description FROM Senaryo ORDER BY Id");
        while (q.step()) {
            const int id = q.integer(0);
            // Two levels of catching: an error inside one row costs only that scenario, while an
            // error in the query itself ends the loading and keeps those already appended.
            try {
                auto senaryo = std::make_unique<TSenaryo>();
                // The id must be set before the three loaders below, which query by it.
                senaryo->setId(id);
                senaryo->setAd(q.text(1));
                senaryo->setCronExpr(q.text(2));
                senaryo->setOkumaListesi(q.text(3));
                senaryo->setEnabled(ReadBoolField(q.value(4), false));
                senaryo->setTarihTipi(q.text(5));
                // NULL means no run is recorded; the new object then keeps its initial LastRunAt.
                if (!q.isNull(6))
                    senaryo->setLastRunAt(ReadDateTimeField(q.value(6), QDateTime()));
                senaryo->setDescription(q.text(7));
                loadMeters(hold.db(), *senaryo);
                LoadKurallar(*senaryo);
                LoadAksiyon(*senaryo);
                // Appended only when everything is loaded, so a scenario that threw halfway does
                // not enter the list.
                appendSenaryo(std::move(senaryo));
            } catch (const std::exception &error) {
                log(QStringLiteral("HATA: Senaryo #%1 yüklenemedi: %2").arg(id).arg(errorText(error)));
            }
        }
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA: Senaryolar yüklenemedi: %1").arg(errorText(error)));
    }
    if (!m_cron)
        return;
    // Only scenarios that ran before and are still enabled start again. If 3 and 7 ran and 7 is
    // now stored as disabled, 3 alone is started. A scenario enabled in the meantime waits for an
    // explicit start.
    for (const auto &senaryo : m_senaryolar) {
        if (!senaryo->Enabled() || !running.contains(senaryo->Id()))
            continue;
        senaryo->FOnOkuma = [this](TSenaryo &sender) { DoSenaryoOkuma(sender); };
        if (!senaryo->IsRunning())
            startLogged(*senaryo);
    }
}

int TSenaryoManager::CreateSenaryo(const QString &ad, const QString &cronExpr, const QString &okumaListesi,
                                   bool enabled, const QString &tarihTipi, const QString &description)
{
    if (!m_services.connection)
        return -1;
    int id = -1;
    {
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare("INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled, TarihTipi, "
                                        "Description) VALUES (:ad, :cron, :ol, :en, :tt, :desc)");
        q.bind(":ad", ad).bind(":cron", cronExpr).bind(":ol", okumaListesi).bind(":en", enabled);
        q.bind(":tt", tarihTipi).bind(":desc", description);
        q.execute();
        // Read under the same hold, because another insert on this connection would replace the
        // value.
        id = int(hold.db().lastInsertRowId());
    }
    auto senaryo = std::make_unique<TSenaryo>();
    senaryo->setId(id);
    senaryo->setAd(ad);
    senaryo->setCronExpr(cronExpr);
    senaryo->setOkumaListesi(okumaListesi);
    senaryo->setEnabled(enabled);
    senaryo->setTarihTipi(tarihTipi);
    senaryo->setDescription(description);
    // The new scenario has no meters yet and is not started here, even when enabled.
    appendSenaryo(std::move(senaryo));
    return id;
}

void TSenaryoManager::UpdateSenaryo(int senaryoId, const QString &ad, const QString &cronExpr,
                                    const QString &okumaListesi, bool enabled, const QString &tarihTipi,
                                    const QString &description)
{
    if (!m_services.connection)
        return;
    {
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare("UPDATE Senaryo SET Ad=:ad, CronExpr=:cron, OkumaListesi=:ol, Enabled=:en, "
                                        "TarihTipi=:tt, Description=:desc WHERE Id=:id");
        q.bind(":ad", ad).bind(":cron", cronExpr).bind(":ol", okumaListesi).bind(":en", enabled);
        q.bind(":tt", tarihTipi).bind(":desc", description).bind(":id", senaryoId);
        q.execute();
    }
    // A scenario that is stored but not loaded is updated in the table only. This method itself
    // neither stops nor restarts a running one.
    if (TSenaryo *senaryo = SenaryoById(senaryoId)) {
        senaryo->setAd(ad);
        senaryo->setCronExpr(cronExpr);
        senaryo->setOkumaListesi(okumaListesi);
        senaryo->setEnabled(enabled);
        senaryo->setTarihTipi(tarihTipi);
        senaryo->setDescription(description);
    }
}

void TSenaryoManager::DeleteSenaryo(int senaryoId)
{
    if (!m_services.connection)
        return;
    {
        ConnectionHold hold(*m_services.connection);
        // Rows that refer to the scenario are deleted before the scenario's own row, and the
        // commit comes after the fourth delete, so the table set changes as a whole.
        Transaction transaction(hold.db());
        for (const char *sql : {"DELETE FROM OkumaKural WHERE SenaryoId = :id",
                                "DELETE FROM SenaryoSayac WHERE SenaryoId = :id",
                                "DELETE FROM SenaryoAksiyon WHERE SenaryoId = :id", "DELETE FROM Senaryo WHERE Id = :id"}) {
            Statement q = hold.db().prepare(sql);
            q.bind(":id", senaryoId);
            q.execute();
        }
        transaction.commit();
    }
    // Runs after the commit, so a failed delete throws past it and the loaded scenario stays.
    const auto found = std::find_if(m_senaryolar.rbegin(), m_senaryolar.rend(),
                                    [senaryoId](const auto &senaryo) { return senaryo->Id() == senaryoId; });
    // A reverse iterator's base lies one place after its element, hence the step: for the last
    // element of three, base is the end, and base of the next one is that element. Erasing
    // destroys the scenario and ends pointers to it.
    if (found != m_senaryolar.rend())
        m_senaryolar.erase(std::next(found).base());
}

bool TSenaryoManager::AddMeter(int senaryoId, int meterId)
{
    TSenaryo *senaryo = SenaryoById(senaryoId);
    // A meter the loaded scenario already has is answered without the database, so this gives true
    // even with no connection.
    if (senaryo && std::any_of(senaryo->Sayaclar().begin(), senaryo->Sayaclar().end(),
                               [meterId](const TSenaryoSayac &s) {
                                   WorkCount::add(WorkCount::Kind::KeyComparisons);
                                   return s.MeterId == meterId;
                               }))
        return true;
    if (!m_services.connection)
        return false;
    ConnectionHold hold(*m_services.connection);
    Statement meter = hold.db().prepare("SELECT Id, SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, "
                                        "EndBaud, Pws, Mult FROM Meter WHERE Id = :mid");
    // This statement stays on its row during the insert, because the row also supplies the new
    // list entry further down.
    meter.bind(":mid", meterId);
    if (!meter.step())
        return false; // the scenario-meter row needs an existing meter
    // A pair refused by a uniqueness constraint is passed over without an error, so a meter
    // already stored but not yet loaded still counts as added.
    Statement insert =
        hold.db().prepare("INSERT OR IGNORE INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:sid, :mid)");
    insert.bind(":sid", senaryoId).bind(":mid", meterId);
    insert.execute();
    // Reached only after the insert succeeded. With no loaded scenario the row is stored and there
    // is no list to extend.
    if (senaryo)
        senaryo->sayaclarForEdit().push_back(senaryoSayacFromRow(meter));
    return true;
}

void TSenaryoManager::RemoveMeter(int senaryoId, int meterId)
{
    if (!m_services.connection)
        return;
    {
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare("DELETE FROM SenaryoSayac WHERE SenaryoId = :sid AND MeterId = :mid");
        q.bind(":sid", senaryoId).bind(":mid", meterId);
        q.execute();
    }
    if (TSenaryo *senaryo = SenaryoById(senaryoId)) {
        auto &sayaclar = senaryo->sayaclarForEdit();
        // Searches from the back and removes one entry: with meters 4, 9, 4, removing 4 leaves 4,
        // 9.
        const auto last = std::find_if(sayaclar.rbegin(), sayaclar.rend(),
                                       [meterId](const TSenaryoSayac &s) { return s.MeterId == meterId; });
        if (last != sayaclar.rend())
            sayaclar.erase(std::next(last).base());
    }
}

void TSenaryoManager::AddMetersByConnection(int senaryoId, const QString &comType, const QString &clist,
                                            const QString &ipNo, const QString &ipPort)
{
    if (!m_services.connection)
        return;
    // The meters of the connection are read in one statement and stored in
    // one transaction; the loaded scenario's meters are found by id. A
    // connection of thousands of meters took a commit and a walk of the
    // scenario's meters for each.
    TSenaryo *senaryo = SenaryoById(senaryoId);
    // Ids of the meters already in the scenario, giving one lookup per row. With no scenario
    // loaded it starts empty, and the insert's OR IGNORE deals with pairs already stored.
    QSet<int> present;
    if (senaryo) {
        present.reserve(senaryo->SayacSay());
        for (const TSenaryoSayac &sayac : senaryo->Sayaclar())
            present.insert(sayac.MeterId);
    }
    std::vector<TSenaryoSayac> added;
    {
        ConnectionHold hold(*m_services.connection);
        const char *const columns = "SELECT Id, SerialNumber, MeterCode, ComType, Clist, TcpIpNo, TcpPortNo, EndBaud, "
                                    "Pws, Mult FROM Meter WHERE ";
        // Empty until one of the three branches has chosen the filter; each branch fills it, so it
        // can be dereferenced afterwards.
        std::optional<Statement> q;
        if (comType.compare(u"TCPIP", Qt::CaseInsensitive) == 0) {
            q.emplace(hold.db().prepare(std::string(columns)
                                        + "ComType = 'TCPIP' AND TcpIpNo = :ip AND TcpPortNo = :port ORDER BY Id"));
            q->bind(":ip", ipNo).bind(":port", ipPort);
        } else if (comType.compare(u"Optic", Qt::CaseInsensitive) == 0) {
            // Clist may be stored with or without the prefix. For "COM5" the bare form is "5" and
            // the query accepts both; for "5" the two are equal.
            QString bare = clist;
            const qsizetype at = bare.indexOf(u"COM", 0, Qt::CaseInsensitive);
            if (at >= 0)
                bare.remove(at, 3);
            q.emplace(hold.db().prepare(std::string(columns)
                                        + "UPPER(ComType) = 'OPTIC' AND (Clist = :clist OR Clist = :bare) ORDER BY Id"));
            q->bind(":clist", clist).bind(":bare", bare);
        } else {
            // Takes every connection type other than the two above, unknown ones included, and
            // compares Clist exactly as passed.
            q.emplace(hold.db().prepare(std::string(columns) + "ComType = 'RS485' AND Clist = :clist ORDER BY Id"));
            q->bind(":clist", clist);
        }
        // One commit covers all the inserts. The loop has read the query to its end by then.
        Transaction transaction(hold.db());
        Statement insert =
            hold.db().prepare("INSERT OR IGNORE INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:sid, :mid)");
        while (q->step()) {
            const int meterId = q->integer(0);
            WorkCount::add(WorkCount::Kind::KeyComparisons);
            if (present.contains(meterId))
                continue; // a meter the loaded scenario has: nothing at all
            // Added at once, so an id is inserted no more than once in this call.
            present.insert(meterId);
            insert.bind(":sid", senaryoId).bind(":mid", meterId);
            insert.execute();
            // Makes the prepared statement ready for the next meter's values.
            insert.reset();
            // Collected apart from the scenario, so an exception before the commit leaves its
            // meter list as it was.
            if (senaryo)
                added.push_back(senaryoSayacFromRow(*q));
        }
        transaction.commit();
    }
    if (!senaryo)
        return;
    std::vector<TSenaryoSayac> &sayaclar = senaryo->sayaclarForEdit();
    sayaclar.reserve(sayaclar.size() + added.size());
    std::move(added.begin(), added.end(), std::back_inserter(sayaclar));
}

void TSenaryoManager::SaveKural(int senaryoId, const TOkumaKural &rule)
{
    if (!m_services.connection)
        return;
    {
        ConnectionHold hold(*m_services.connection);
        // OR REPLACE writes a new row in place of a conflicting one, so the rule must arrive with
        // all its flags set; none is carried over from the old row.
        Statement q = hold.db().prepare(
            "INSERT OR REPLACE INTO OkumaKural (SenaryoId, OkumaIdx, ExceleKaydet, ExcelGoster, HamVeriKaydet, "
            "WebPostRaw, VTKaydet, EkrandaGoster) VALUES (:sid, :idx, :ek, :eg, :hk, :wr, :vk, :ed)");
        q.bind(":sid", senaryoId).bind(":idx", rule.OkumaIdx).bind(":ek", rule.ExceleKaydet);
        q.bind(":eg", rule.ExcelGoster).bind(":hk", rule.HamVeriKaydet).bind(":wr", rule.WebPostRaw);
        q.bind(":vk", rule.VTKaydet).bind(":ed", rule.EkrandaGoster);
        q.execute();
    }
    if (TSenaryo *senaryo = SenaryoById(senaryoId))
        senaryo->SetKural(rule);
}

void TSenaryoManager::LoadKurallar(TSenaryo &senaryo)
{
    // Cleared before the connection is tested, so without one the scenario ends with no rules. If
    // a read throws, the rules set up to then remain.
    senaryo.clearKurallar();
    if (!m_services.connection)
        return;
    ConnectionHold hold(*m_services.connection);
    Statement q = hold.db().prepare("SELECT OkumaIdx, ExceleKaydet, ExcelGoster, HamVeriKaydet, WebPostRaw, "
                                    "VTKaydet, EkrandaGoster FROM OkumaKural WHERE SenaryoId = :sid ORDER BY OkumaIdx");
    q.bind(":sid", senaryo.Id());
    while (q.step()) {
        TOkumaKural rule;
        rule.OkumaIdx = q.integer(0);
        rule.ExceleKaydet = ReadBoolField(q.value(1), false);
        rule.ExcelGoster = ReadBoolField(q.value(2), false);
        // The one flag that reads as true when its value is NULL or unreadable; the other five
        // read as false.
        rule.HamVeriKaydet = ReadBoolField(q.value(3), true);
        rule.WebPostRaw = ReadBoolField(q.value(4), false);
        rule.VTKaydet = ReadBoolField(q.value(5), false);
        rule.EkrandaGoster = ReadBoolField(q.value(6), false);
        senaryo.SetKural(rule);
    }
}

void TSenaryoManager::LoadAksiyon(TSenaryo &senaryo)
{
    // Set first, so a scenario with no stored row ends with the defaults and not with its previous
    // settings.
    senaryo.setAksiyon(DefaultSenaryoAksiyon());
    if (!m_services.connection)
        return;
    try {
        ConnectionHold hold(*m_services.connection);
        // All columns are requested by star because an older table may lack some; naming a missing
        // one would make the statement fail, whereas readAksiyon can look up what is there.
        Statement q = hold.db().prepare("SELECT * FROM SenaryoAksiyon WHERE SenaryoId = :sid");
        q.bind(":sid", senaryo.Id());
        if (q.step())
            senaryo.setAksiyon(readAksiyon(q));
    } catch (const std::exception &error) {
        // The error stops here, so LoadFromDB still keeps the scenario. As the record is set only
        // after it was read in full, the defaults remain.
        log(QStringLiteral("HATA: Senaryo #%1 post-aksiyon ayarları okunamadı: %2").arg(senaryo.Id()).arg(errorText(error)));
    }
}

void TSenaryoManager::SaveAksiyon(int senaryoId, const TSenaryoAksiyon &aksiyon)
{
    if (!m_services.connection)
        return;
    {
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare(senaryoAksiyonInsertSql());
        // SenaryoId is the one parameter not in the column list, so it is bound apart.
        q.bind(":SenaryoId", senaryoId);
        for (const SenaryoAksiyonColumn &column : senaryoAksiyonColumns()) {
            // Rebuilds the parameter name as the insert statement spells it: EmailKonu is bound as
            // ":EmailKonu".
            const std::string name = ":" + std::string(column.name);
            std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(aksiyon.*member)>;
                    // Dates go through bindDate for the NULL case and the fixed text form; bools,
                    // texts and numbers are bound as they are.
                    if constexpr (std::is_same_v<T, QDateTime>)
                        bindDate(q, name, aksiyon.*member);
                    else
                        q.bind(name, aksiyon.*member);
                },
                column.field);
        }
        q.execute();
    }
    // The loaded record takes the values as passed, without the blank-text fallbacks that
    // readAksiyon applies at the next load.
    if (TSenaryo *senaryo = SenaryoById(senaryoId))
        senaryo->setAksiyon(aksiyon);
}

void TSenaryoManager::SaveLastRunAt(int senaryoId)
{
    if (!m_services.connection)
        return;
    // The clock is read once, so the table and the loaded scenario get the same moment; only the
    // object keeps the milliseconds.
    const QDateTime at = now();
    {
        ConnectionHold hold(*m_services.connection);
        Statement q = hold.db().prepare("UPDATE Senaryo SET LastRunAt = :dt WHERE Id = :id");
        q.bind(":dt", storedDateTime(at)).bind(":id", senaryoId);
        q.execute();
    }
    if (TSenaryo *senaryo = SenaryoById(senaryoId))
        senaryo->setLastRunAt(at);
}

void TSenaryoManager::KeepDeliveryMarkSeeds(int senaryoId, const QStringList &deliveries, const QDateTime &start)
{
    // An invalid start would be stored as empty text, so no mark is made from it.
    if (!m_services.connection || !start.isValid() || deliveries.isEmpty())
        return;
    ConnectionHold hold(*m_services.connection);
    // The marks of all deliveries are committed together.
    Transaction transaction(hold.db());
    // OR IGNORE leaves an existing mark alone. For "WebPost" the subquery gives the scenario's
    // WebPostedUntil, and start is used when that is NULL. For "Export" or "Email" its condition
    // is false, so it finds no row, yields NULL, and start is used.
    for (const QString &delivery : deliveries) {
        // An older station's web window is where its web rows start.
        hold.db()
            .prepare("INSERT OR IGNORE INTO DeliveryMark (SenaryoId, Delivery, TableName, SeedAt) "
                     "VALUES (:id, :delivery, '', COALESCE((SELECT WebPostedUntil FROM Senaryo "
                     "WHERE Id = :id AND :delivery = 'WebPost'), :start))")
            .bind(":id", senaryoId)
            .bind(":delivery", delivery)
            .bind(":start", storedDateTime(start))
            .execute();
    }
    transaction.commit();
}

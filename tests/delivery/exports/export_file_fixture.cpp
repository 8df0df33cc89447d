/*
 * Fills the delivery database with two meters, one scenario and a day of readings, and compares an
 * exported file with what the database gives for the same selection. The file is read back into
 * JSON rows, which are walked in step with the rows of `PrepareExportQuery`. Channel codes and
 * units are not taken from the query but worked out in `expectedRow` from the channels set up
 * here, so the two places must be changed together.
 */
#include "export_file_fixture.h"

#include "export_readers.h"

void ExportFileFixture::SetUp()
{
    DeliveryDbFixture::SetUp();
    // `x` is added first although its text sorts after that of `y`, so insertion order and text
    // order differ.
    x = addMeter(QStringLiteral("S2"), 2);
    y = addMeter(QStringLiteral("S1/B"), 1);
    sid = addScenario(QStringLiteral("Gece Raporu"), {x, y});
    // Turkish letters, angle brackets and apostrophes depend on correct encoding and, in markup
    // formats, on escaping.
    db().prepare("UPDATE Meter SET KontakKisi = :k WHERE Id = :id")
        .bind(":k", QStringLiteral("Şükrü Öz <ölçüm> 'ana'"))
        .bind(":id", x)
        .execute();
    // One code is short and the next carries its `1-1:` prefix. `expectedRow` expects both with
    // the prefix. The third value stored below has no channel entry.
    addChannel(x, QStringLiteral("P.01"), 1, QStringLiteral("1.8.0"), QStringLiteral("kWh"), QStringLiteral("Aktif"));
    addChannel(x, QStringLiteral("P.01"), 2, QStringLiteral("1-1:2.8.0"), QStringLiteral("kWh"));
    addChannel(x, QStringLiteral("OSF"), 1, QStringLiteral("1.8.0"), QStringLiteral("kWh"));
    addChannel(x, QStringLiteral("OSF"), 2, QStringLiteral("2.8.0"), QStringLiteral("kWh"));
    addProfile("MeterData", x, QStringLiteral("2026-03-10 00:00:00"), {1.5, 0.1, 123456.789});
    addProfile("MeterData", x, QStringLiteral("2026-03-10 00:15:00"), {2.25, 0.2});
    addProfile("MeterData", y, QStringLiteral("2026-03-10 00:15:00"), {7, 8});
    // Leaves a NULL among the channel values in each `MeterData` row, whatever the column default
    // is.
    db().exec("UPDATE MeterData SET c5 = NULL");
    // Fills c1 to c32, the full width of `MeterDataExt`.
    std::vector<double> wide(32, 0.5);
    addProfile("MeterDataExt", y, QStringLiteral("2026-03-10 01:00:00"), wide);
    addProfile("OsfData", x, QStringLiteral("2026-03-10 00:15:00"), {1, 0.5});
    addProfile("OsfData", x, QStringLiteral("2026-03-10 00:30:00"), {1, 0});
    addProfile("OsfData", x, QStringLiteral("2026-03-10 01:00:00"), {1.125, 0.5});
    addProfile("OsfData", x, QStringLiteral("2026-03-10 01:15:00"), {3, 1});
    // Index values are text: the leading zeros here would be lost in a conversion to a number, and
    // the double quotes in the next row need care in quoted formats.
    addIndex(x, QStringLiteral("1.8.0"), QStringLiteral("0"), QStringLiteral("00123.5"), QStringLiteral("2026-03-10 06:00:00"));
    addIndex(y, QStringLiteral("0.9.1"), QStringLiteral("1"), QStringLiteral("Saat \"12\""), QStringLiteral("2026-03-10 06:00:00"));
    addDisplay(x, QStringLiteral("2026-03-10 09:00:00"), QStringLiteral("1.8.0"), QStringLiteral("77.5"), QStringLiteral("kWh"));
}

ExportSelection ExportFileFixture::selection(const QString &content, bool includeReadAt) const
{
    ExportSelection s;
    s.scenarioId = sid;
    // The range runs from midnight to 23:59:59 and takes in the times of all readings above.
    s.from = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
    s.to = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59));
    s.content = content;
    s.includeReadAt = includeReadAt;
    return s;
}

namespace {

// What the database holds for one export row, in file column order.
QList<QJsonValue> expectedRow(Statement &query, const ExportFileFixture *, int x)
{
    QList<QJsonValue> row;
    const int meter = query.integer(0);
    QString recordType;
    // The record type is looked up in a pass of its own, since the channel columns need it
    // wherever it stands. Without such a column it stays empty and no channel gets a code.
    for (int i = 0; i < query.columnCount(); ++i)
        if (query.columnName(i) == QLatin1String("RecordType"))
            recordType = query.text(i);
    for (int i = 0; i < query.columnCount(); ++i) {
        const QString name = query.columnName(i);
        switch (query.type(i)) {
        case Statement::ValueType::Null: row << QJsonValue(QJsonValue::Null); break;
        // JSON knows one kind of number, so integers and reals are both compared as doubles.
        case Statement::ValueType::Integer:
        case Statement::ValueType::Real: row << QJsonValue(query.real(i)); break;
        default: row << QJsonValue(query.text(i)); break;
        }
        // A channel is `c` followed by a positive number: c12 gives 12, while a name with other
        // text after the `c` converts to 0 and is passed over.
        const bool channel = name.size() >= 2 && name[0] == u'c' && name.mid(1).toInt() > 0;
        if (!channel)
            continue;
        const int n = name.mid(1).toInt();
        QString obis, unit;
        if (meter == x && recordType == QLatin1String("P.01") && n <= 2) {
            obis = n == 1 ? QStringLiteral("1-1:1.8.0") : QStringLiteral("1-1:2.8.0");
            unit = QStringLiteral("kWh");
        } else if (meter == x && recordType == QLatin1String("OSF") && n <= 2) {
            obis = n == 1 ? QStringLiteral("1-1:1.8.0") : QStringLiteral("1-1:2.8.0");
            unit = QStringLiteral("kWh");
        }
        // Each channel takes three places: value, code, unit. For `x` at 00:00, c1 gives 1.5,
        // 1-1:1.8.0, kWh, and c3 gives 123456.789 and two nulls.
        row << (obis.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(obis));
        row << (unit.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(unit));
    }
    return row;
}

} // namespace

QJsonObject ExportFileFixture::expectFileMatchesDatabase(const QString &format, const QString &path,
                                                         const ExportSelection &s)
{
    const QJsonObject file = readExportFile(format, path);
    ExportSelection querySelection = s;
    // For `OSF` content the file is compared with the hourly rows. Only the copy is changed, so
    // the caller's selection stays as it was.
    if (querySelection.content.compare(QLatin1String("OSF"), Qt::CaseInsensitive) == 0)
        querySelection.content = QStringLiteral("OSFHourly");
    Statement query = PrepareExportQuery(db(), querySelection);
    const QJsonArray rows = file.value(QLatin1String("rows")).toArray();
    // These two formats keep numbers as numbers; from the others a number may come back as text.
    const bool typed = format == QLatin1String("JSON") || format == QLatin1String("XLSX");
    int index = 0;
    while (query.step()) {
        const QList<QJsonValue> expected = expectedRow(query, this, x);
        // Reported and returned by hand, because the fatal assertions of GoogleTest work only in
        // functions returning void.
        if (index >= rows.size()) {
            ADD_FAILURE() << path.toStdString() << ": the file lacks row " << index;
            return file;
        }
        const QJsonArray actual = rows[index].toArray();
        EXPECT_EQ(actual.size(), expected.size()) << path.toStdString() << " row " << index;
        for (qsizetype j = 0; j < expected.size() && j < actual.size(); ++j) {
            const QJsonValue &want = expected[j];
            const QJsonValue got = actual[j];
            const std::string where = path.toStdString() + " row " + std::to_string(index) + " column " + std::to_string(j);
            if (want.isNull()) {
                EXPECT_TRUE(got.isNull()) << where << ": " << got.toVariant().toString().toStdString();
            } else if (want.isDouble()) {
                if (typed) {
                    EXPECT_TRUE(got.isDouble()) << where << " is not a number";
                }
                const double value = got.isDouble() ? got.toDouble() : got.toString().toDouble();
                // The tolerance grows with the value: about 0.00012 for 123456.789, and a fixed
                // 1e-9 for values up to 1.
                EXPECT_NEAR(value, want.toDouble(), 1e-9 * std::max(1.0, std::abs(want.toDouble()))) << where;
                if (!got.isDouble()) {
                    // A decimal comma from a local number format must not reach the file.
                    EXPECT_FALSE(got.toString().contains(u',')) << where;
                }
            } else {
                EXPECT_EQ(got.toString(), want.toString()) << where;
            }
        }
        ++index;
    }
    // `index` now equals the number of database rows, so surplus rows in the file show up here.
    EXPECT_EQ(index, rows.size()) << path.toStdString();
    return file;
}

#pragma once

#include "db/database.h"
#include "db/tf_dm.h"

#include "support/station_fixture.h"

#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A station with its real encrypted main database (made by the data module
// in the temporary product folder), filled row by row by the tests through a
// connection of their own.
class DeliveryDbFixture : public StationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    Database &db() { return *m_db; }
    ConnectionParams params() const;

    int addMeter(const QString &serial, double mult = 1);
    // A profile row of "MeterData" (P.01), "MeterDataExt" (P.02) or
    // "OsfData": values go to c1, c2, ...
    void addProfile(const char *table, int meterId, const QString &stamp, const std::vector<double> &values,
                    const QString &readAt = QString());
    void addChannel(int meterId, const QString &kanType, int index, const QString &obis, const QString &unit,
                    const QString &name = QString());
    void addIndex(int meterId, const QString &obis, const QString &historiId, const QString &value,
                  const QString &stamp, const QString &readAt = QString());
    void addDisplay(int meterId, const QString &stamp, const QString &obis, const QString &value,
                    const QString &unit);
    int addScenario(const QString &name, const QList<int> &meters);
    int addReport(const QString &name, const std::vector<QPair<QString, QString>> &columns);

    // Every row of a statement, its columns joined with "|" (NULL as "<null>").
    QStringList rows(Statement statement);

    std::unique_ptr<TfDm> m_dm;

private:
    QString m_params;
    std::unique_ptr<Database> m_db;
};

// Runs a python3 program (Debian's interpreter) as an independent reader;
// returns its standard output, and fails the test when it does not succeed.
QString runPythonReader(const QString &program, const QStringList &arguments);

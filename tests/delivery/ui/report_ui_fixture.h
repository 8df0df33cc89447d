#pragma once

#include "db/database.h"
#include "db/tf_dm.h"

#include "support/station_fixture.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A station with its real encrypted database and a connection of the test's
// own, for the report windows.
class ReportUiFixture : public StationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    Database &db() { return *m_db; }
    int addMeter(const QString &code, const QString &serial, double mult);
    void addChannel(int meterId, int index, const QString &obis, const QString &unit);
    void addProfile(int meterId, const QString &stamp, double c1, double c2);
    int addReport(const QString &name, const std::vector<std::pair<QString, QString>> &columns);
    // Runs the event loop until done() holds (at most 20 s).
    static bool waitFor(const std::function<bool()> &done);
    // Saves a grab under /tmp for a person to look at.
    static void save(QWidget &widget, const QString &name);
    static QString python(const QString &program, const QStringList &arguments);

    std::unique_ptr<TfDm> m_dm;

private:
    std::unique_ptr<Database> m_db;
};

/*
 * Base for tests that push raw readouts through the parser and look at the files, rows and log
 * lines that come out. SetUp gives both branches the same fixed clock and all three readers the
 * same time format, then hooks the branches into the parser; a test parses, calls settle() and
 * only then compares.
 */
#pragma once

#include "comm/sayac_nokta.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readout_branches.h"
#include "readings/readout_parser.h"

#include "fake_readings_host.h"
#include "readdone_support.h"
#include "readings_db_fixture.h"

#include <QCoreApplication>

// The readout parser with both branches, the real writers and the station's
// real database; the stamps' clock stands at 20.03.2024 10:11:12 and times
// are written "dd.MM.yyyy HH:mm:ss".
class ReaddoneFixture : public ReadingsDbFixture
{
protected:
    static QDateTime fixedNow() { return QDateTime(QDate(2024, 3, 20), QTime(10, 11, 12)); }
    // fixedNow() in the form used in file names: year, month and day, then the time.
    static QString fixedStamp() { return QStringLiteral("2024_0320_101112"); }

    void SetUp() override
    {
        ReadingsDbFixture::SetUp();
        profile.setClock(&fixedNow);
        profile.setTimeFormat({QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")});
        service.setClock(&fixedNow);
        service.setTimeFormat({QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")});
        parser.setTimeFormat({QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")});
        installReadoutBranches(parser, profile, service);
    }
    void TearDown() override
    {
        // Queued writes must end while the station still exists, since the base class then takes
        // away the data module and the station. The writers object itself outlives this call.
        writers.drain();
        ReadingsDbFixture::TearDown();
    }

    // Lets the writers finish and their completions run.
    void settle()
    {
        ASSERT_TRUE(writers.waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    QStringList errorLines() const { return host.log.filter(QStringLiteral("HATA")); }

    // Declared in order of dependence: everything below refers to the host, and the parser and
    // branches refer to the writers, so these must be built first and destroyed last.
    FakeReadingsHost host;
    ReadNotifier notifier{host};
    ReadingWriters writers{host, notifier, params()};
    ReadoutParser parser{host, writers};
    ProfileReadoutBranch profile{host, writers};
    ServiceReadoutBranch service{host, writers};
};

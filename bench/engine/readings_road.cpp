/*
 * Builds the readings processing on a temporary folder and feeds it finished readouts. Parts owns
 * the whole chain: the controller passes work to the parser and the writers, which store it in the
 * background. The constructor therefore builds from the database upwards, and the destructor
 * drains the writers before it takes the chain down from the controller.
 */
#include "readings_road.h"

#include "db/tf_dm.h"
#include "readings/read_done_controller.h"
#include "readings/read_notifications.h"
#include "readings/reading_writers.h"
#include "readings/readings_host.h"
#include "readings/readout_branches.h"
#include "readings/readout_parser.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Stands in for the main window: it reports no active tab and never closes, its view calls do
// nothing, and only messages that start with HATA reach stderr.
class RoadHost final : public ReadingsHost
{
public:
    bool isClosing() const override { return false; }
    void AddOtoLog(const QString &message) override
    {
        if (message.startsWith(u"HATA"))
            std::fprintf(stderr, "log: %s\n", qPrintable(message));
    }
    int veriMeterId() const override { return 0; }
    void ShowVeriMeter() override {}
    void RefreshVeriBildirim(int) override {}
    void reopenMeterRawView() override {}
    bool isEkranTabActive() const override { return false; }
    void RefreshEkranGrid() override {}
    void acKlzExecute(const QString &) override {}
};

} // namespace

struct ReadingsRoad::Parts
{
    QTemporaryDir docs;
    // Initialised with Parts, before the constructor's body overwrites the variable, so the
    // destructor can put the old value back.
    QByteArray previousDocs = qgetenv("VEMRALOK_DOCS");
    std::unique_ptr<TfDm> dm;
    RoadHost host;
    std::unique_ptr<ReadNotifier> notifier;
    std::unique_ptr<ReadingWriters> writers;
    std::unique_ptr<ReadoutParser> parser;
    std::unique_ptr<ReadDoneController> controller;
};

ReadingsRoad::ReadingsRoad() : m_parts(std::make_unique<Parts>())
{
    Parts &p = *m_parts;
    // Set before TfDm is created, so that everything built from here on sees the temporary folder.
    qputenv("VEMRALOK_DOCS", QFile::encodeName(p.docs.path()));
    p.dm = std::make_unique<TfDm>();
    {
        // The meters the channels read, ids 1 to 64.
        Database db = Database::open(p.dm->conQDB1().params());
        Transaction transaction(db);
        Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber) VALUES (:c, :s)");
        for (int i = 1; i <= 64; ++i) {
            meter.bind(":c", QStringLiteral("Bench %1").arg(i)).bind(":s", QString::number(12345600 + i)).execute();
            // The one prepared statement serves all 64 rows and has to be reset before it is bound
            // again.
            meter.reset();
        }
        transaction.commit();
    }
    p.dm->conQDB1().disconnect();
    p.notifier = std::make_unique<ReadNotifier>(p.host);
    p.writers = std::make_unique<ReadingWriters>(p.host, *p.notifier, p.dm->conQDB1().params());
    p.parser = std::make_unique<ReadoutParser>(p.host, *p.writers);
    installReadoutBranches(*p.parser, ProfileReadoutBranch(p.host, *p.writers), ServiceReadoutBranch(p.host, *p.writers));
    ReadDoneController::Services services;
    services.parser = p.parser.get();
    services.writers = p.writers.get();
    services.webEnabled = [] { return false; };
    services.logLine = [](const QString &, int) {};
    p.controller = std::make_unique<ReadDoneController>(p.host, services);
}

ReadingsRoad::~ReadingsRoad()
{
    // Nothing may be torn down while readings are still being written. The controller goes next,
    // since it holds plain pointers to the parser and the writers.
    m_parts->writers->drain();
    m_parts->controller.reset();
    m_parts->parser.reset();
    m_parts->writers.reset();
    m_parts->dm.reset();
    qputenv("VEMRALOK_DOCS", m_parts->previousDocs);
}

void ReadingsRoad::readDone(const TSayacKontekst &ctx, const QString &memoText, bool ok, const QString &sonuc)
{
    m_parts->controller->HandleKanalReadDone(nullptr, ctx, memoText, ok, sonuc);
}

double ReadingsRoad::waitUntilStored()
{
    QElapsedTimer timer;
    timer.start();
    // Waits for at most ten minutes. The events handled afterwards on this thread are part of the
    // returned time.
    m_parts->writers->waitUntilIdle(std::chrono::minutes(10));
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

int ReadingsRoad::storedIndexRows() const
{
    // Opens a connection of its own, so it counts what has been committed.
    Database db = Database::open(m_parts->dm->conQDB1().params());
    Statement count = db.prepare("SELECT count(*) FROM MeterTable");
    return count.step() ? count.integer(0) : 0;
}

int ReadingsRoad::sheetFiles() const
{
    int files = 0;
    QDirIterator it(m_parts->docs.path(), {QStringLiteral("*.xls")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    return files;
}

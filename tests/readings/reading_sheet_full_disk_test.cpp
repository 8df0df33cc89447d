// A reading sheet saved on a full disk: the whole road from the raw index
// readout to the log line, with the older list file kept byte for byte.

#include "support/child_process_writes.h"

#include "readdone_fixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

const QString kReadout = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02") +
                         QStringLiteral("0.9.2(240315)\r\n1-0:1.8.0*03(001234.567*kWh)\r\nF.F(00)\r\n!\r\n\x03X");

class ReadingSheetFullDiskTest : public ReaddoneFixture
{
};

TEST_F(ReadingSheetFullDiskTest, TheFailedSaveIsLoggedWithTheSystemsReasonAndTheListFileStays)
{
    const QString folder = productPath() + QStringLiteral("/VLOKData/12345678_Ana/1-TABLO");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString listFile = folder + QStringLiteral("/1-Lst_12345678_TABLO.xls");
    const QByteArray older("an older reading sheet");
    {
        QFile file(listFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
    }
    TSayacKontekst ctx;
    ctx.SayId = addMeter(QStringLiteral("12345678"));
    ctx.SaySer = QStringLiteral("12345678");
    ctx.SayDes = QStringLiteral("Ana");
    ctx.Grup = QStringLiteral("TABLO");
    ctx.Komut = QStringLiteral("TABLO");
    ctx.ExcelKaydet = true;

    // The child has its own parser and writer threads: a forked process has
    // none of its parent's. Its log comes back as the exception's text.
    const ChildOutcome outcome = runInChild(
        ChildWriteLimit::FileSize,
        [&] {
            FakeReadingsHost childHost;
            ReadNotifier childNotifier{childHost};
            ReadingWriters childWriters{childHost, childNotifier, params()};
            ReadoutParser childParser{childHost, childWriters};
            childParser.setTimeFormat({QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")});
            childParser.ParseReadout(kReadout, ctx);
            if (!childWriters.waitUntilIdle(std::chrono::seconds(60)))
                throw std::runtime_error("the sheet was not saved in time");
            QCoreApplication::processEvents();
            childWriters.drain();
            throw std::runtime_error(childHost.log.join(u'\n').toStdString());
        },
        1024);
    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    const QStringList log = outcome.message.split(u'\n');
    const QStringList failures = log.filter(QStringLiteral("HATA [TABLO-DB]: "));
    ASSERT_EQ(failures.size(), 1) << outcome.message.toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("kaydedilemedi")));
    EXPECT_TRUE(failures[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << failures[0].toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1-Lst_12345678_TABLO.xls")})
        << "no cut sheet and no temporary file";
    QFile kept(listFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), older);
}

} // namespace

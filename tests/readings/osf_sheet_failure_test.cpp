// An OSF sheet that cannot be saved (a full disk): the failure is logged with
// the system's reason, like a reading sheet's, and the older list file stays.

#include "osf_fixture.h"
#include "readdone_support.h"

#include "support/child_process_writes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

using namespace readdone_test;

namespace {

class OsfSheetFailure : public OsfFixture
{
};

TEST_F(OsfSheetFailure, ASheetThatCannotBeSavedIsLoggedWithTheSystemsReason)
{
    writeTemplate(productPath() + QStringLiteral("/OSF0702y.xls"), QStringLiteral("OSF"));
    const QString raw = programmingReadout(
        {QStringLiteral("P.01(240131230000)(00)(15)(2)(1.29.0)(kWh)(2.29.0)(kWh)"), QStringLiteral("(1)(0.5)")});
    const OsfStoreResult stored = SaveOsfReadout(db(), raw, 1, QDateTime::currentDateTime(), {});
    ASSERT_TRUE(stored.ok);
    const QString folder = productPath() + QStringLiteral("/VLOKData/SER_Des/2-OSF");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString listFile = folder + QStringLiteral("/1-Lst_SER_OSF.xls");
    const QByteArray older("an older OSF sheet");
    {
        QFile file(listFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
    }

    // Sheets may not grow past 1 KiB in the child, as on a full disk; its
    // log comes back as the exception's text.
    const ChildOutcome outcome = runInChild(
        ChildWriteLimit::FileSize,
        [&] {
            QStringList log;
            OsfExportRequest request = exportRequest(stored);
            request.log = [&log](const QString &line) { log << line; };
            const QStringList written = ExportOsfExcel(db(), request);
            if (!written.isEmpty())
                throw std::runtime_error("a sheet was saved");
            throw std::runtime_error(log.join(u'\n').toStdString());
        },
        1024);

    ASSERT_TRUE(outcome.exited) << outcome.message.toStdString();
    const QStringList log = outcome.message.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 1) << outcome.message.toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("HATA [TABLO-DB]: ") + folder + u'/')) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral(" kaydedilemedi: "))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << log[0].toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1-Lst_SER_OSF.xls")})
        << "no cut sheet and no temporary file";
    QFile kept(listFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), older);
}

} // namespace

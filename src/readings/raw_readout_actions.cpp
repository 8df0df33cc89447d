#include "readings/raw_readout_actions.h"

#include "db/dm_connection.h"
#include "readings/osf_export.h"
#include "readings/osf_readout.h"
#include "readings/reading_files.h"
#include "readings/readings_host.h"
#include "readings/readout_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

QString rawReadoutSubfolder(const QString &rType)
{
    if (rType == u"TABLO" || rType == u"TABLO3")
        return QStringLiteral("1-") + rType;
    if (rType == u"OSF")
        return QStringLiteral("2-") + rType;
    if (rType == u"P.01" || rType == u"P.02")
        return QStringLiteral("3-PROFIL");
    if (rType == u"P.200" || rType == u"P.210" || rType == u"P.211")
        return QStringLiteral("4-LOG");
    if (rType == u"SERVIS")
        return QStringLiteral("5-") + rType;
    return safeFileName(QStringLiteral("6-") + rType);
}

QString rawReadoutTextFileName(const QDateTime &readAt, const QString &serial, const QString &rType)
{
    QString type = rType;
    type.replace(u'.', u'_');
    return safeFileName(readAt.toString(QStringLiteral("yyyy_MMdd_HHmmss")) + u'_' + serial + u'_' + type
                        + QStringLiteral("_ham.txt"));
}

FileTreeAction fileTreeAction(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return FileTreeAction::Explore;
    const QString extension = name.mid(dot);
    if (extension == u".xls" || extension == u".txt" || extension == u".xlsx")
        return FileTreeAction::Open;
    return FileTreeAction::None;
}

QString RawReadoutActions::acTextExecute(const RawReadoutRow &row, const RawReadoutMeter &meter) const
{
    const QString folder = meterDataFolder(meter.serialNumber, meter.meterCode) + u'/' + rawReadoutSubfolder(row.rType);
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("Klasör oluşturulamadı: %1").arg(QDir::toNativeSeparators(folder)).toStdString());
    const QString path = folder + u'/' + rawReadoutTextFileName(row.meterDateTime, meter.serialNumber, row.rType);

    // The visible columns of the grid: reading time, raw text, reading type.
    const QString text = QStringLiteral("OkumaTarih;Ham Veri;OkumaTipi\r\n")
                         + row.meterDateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u';'
                         + row.description + u';' + row.rType + QStringLiteral("\r\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush())
        throw std::runtime_error(QStringLiteral("%1 yazılamadı: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    file.close();
    m_host.acKlzExecute(path);
    return path;
}

void RawReadoutActions::acExcelExecute(const RawReadoutRow &row, const RawReadoutMeter &meter, bool excelGoster) const
{
    TSayacKontekst ctx;
    ctx.SayId = row.meterId;
    ctx.SaySer = meter.serialNumber;
    ctx.SayDes = meter.meterCode;
    ctx.Carpan = meter.mult;
    ctx.ExcelKaydet = true;
    ctx.ExcelGoster = excelGoster;
    ctx.HamVeriKaydet = true;
    ctx.VTKaydet = true;
    ctx.EkrandaGoster = false;

    if (row.rType == u"OSF") {
        ctx.Grup = QStringLiteral("OSF");
        ConnectionHold hold(m_connection);
        const OsfStoreResult stored =
            SaveOsfReadout(hold.db(), row.description, row.meterId, QDateTime::currentDateTime(),
                           [this](const QString &line) { m_host.AddOtoLog(line); });
        // The sheets are made whether or not the store succeeded.
        ExportOsfExcel(hold.db(),
                       osfExportRequestFor(stored, ctx, [this](const QString &path) { m_host.acKlzExecute(path); }));
        return;
    }
    if (row.rType == u"TABLO" || row.rType == u"TABLO3" || row.rType == u"SERVIS") {
        ctx.Grup = row.rType;
    } else if (row.rType == u"P.01" || row.rType == u"P.02") {
        ctx.Grup = QStringLiteral("PROFIL");
        ctx.Komut = row.rType;
    } else {
        ctx.Grup = QStringLiteral("LOG");
        ctx.Komut = row.rType;
    }
    m_parser.ParseReadout(row.description, ctx);
}

/*
 * Builds a reading job in memory, ready to be handed to the code that reads meters.
 */
#include "support/tcp_tablo_job.h"

PSayacNokta tcpTabloJob(quint16 port, int meterId)
{
    auto job = std::make_unique<TSayacNokta>();
    job->Grup = QStringLiteral("TABLO");
    job->Komut = QStringLiteral("0");
    // The period runs from 00:00 to 02:00 on 1 December 2026, each end written as yyMMddhhmm.
    job->TrhKomut = QStringLiteral("(2612010000;2612010200)");
    job->SaySer = QStringLiteral("12345678");
    job->SayPws = QStringLiteral("00000000");
    job->SayDes = QStringLiteral("M-1");
    job->SayId = meterId;
    job->Cikis = QStringLiteral("TCPIP");
    job->Ipno = QStringLiteral("127.0.0.1");
    job->Ipport = QString::number(port);
    job->ExcelKaydet = job->VTKaydet = job->HamVeriKaydet = true;
    return job;
}

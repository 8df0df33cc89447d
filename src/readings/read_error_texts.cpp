/*
 * Builds the texts of a failed reading from the fields of its job; the source line and the message
 * both end with the connection text, so a notification shows over which address or port the meter
 * was tried.
 */
#include "readings/read_error_texts.h"

QString readConnectionText(const TSayacKontekst &ctx)
{
    if (ctx.ConnectionType.compare(u"TCPIP", Qt::CaseInsensitive) == 0)
        return QStringLiteral("TCP@%1:%2").arg(ctx.IpNo, ctx.IpPort);
    if (ctx.ConnectionType.compare(u"Optic", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Optic COM") + QString::number(ctx.ComPort);
    return QStringLiteral("%1 COM%2 %3 baud")
        .arg(ctx.ConnectionType, QString::number(ctx.ComPort), QString::number(ctx.Baud));
}

QString readErrorSource(const TSayacKontekst &ctx)
{
    const QString run = ctx.SenaryoId < 1 ? QStringLiteral("Oto/Manuel") : QStringLiteral("Senaryo #") + QString::number(ctx.SenaryoId);
    return QStringLiteral("%1 | %2 | %3/%4 | %5").arg(run, ctx.SaySer, ctx.Grup, ctx.Komut, readConnectionText(ctx));
}

QString readErrorMessage(const TSayacKontekst &ctx, const QString &sonuc)
{
    const QString message = QStringLiteral("%1: deneme %2/%3 başarısız. %4 | %5")
                                .arg(ctx.Grup + u'/' + ctx.Komut, QString::number(ctx.RetryAttempt),
                                     QString::number(ctx.RetryMax), sonuc.trimmed(), readConnectionText(ctx));
    // The cut comes after the filling, so an overlong result pushes out the connection at the end
    // first: 1200 characters of result leave no room for it.
    return message.left(1000);
}

#include "readings/readout_parser.h"

#include "readings/reading_files.h"
#include "readings/readout_error.h"

ReadoutParser::ReadoutParser(Services services) : m_services(std::move(services)) {}

QString readoutParseErrorLine(const QString &grup, const QString &komut, const std::exception &error)
{
    return QStringLiteral("HATA [Veri parse %1/%2]: %3: %4")
        .arg(grup, komut, errorKindName(error), errorText(error));
}

void ReadoutParser::ParseReadout(const QString &raw, const TSayacKontekst &ctx)
{
    TSayacKontekst copy = ctx;
    try {
        if (copy.Grup == u"TABLO" || copy.Grup == u"TABLO3") {
            if (m_services.index)
                m_services.index->parseIndexReadout(raw, copy);
        } else if (copy.Grup == u"SERVIS") {
            parseServiceReadout(raw, copy);
        } else {
            parseProfileReadout(raw, copy);
        }
    } catch (const std::exception &error) {
        log(readoutParseErrorLine(copy.Grup, copy.Komut, error));
    } catch (...) {
        log(QStringLiteral("HATA [Veri parse %1/%2]: Exception: bilinmeyen hata").arg(copy.Grup, copy.Komut));
    }
}

void ReadoutParser::log(const QString &line) const
{
    if (m_services.log)
        m_services.log(line);
}

QDateTime ReadoutParser::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

QString ReadoutParser::newStamp() const
{
    return readingStamp(now());
}

void ReadoutParser::open(const QString &path) const
{
    if (m_services.opener)
        m_services.opener->acKlzExecute(path);
}

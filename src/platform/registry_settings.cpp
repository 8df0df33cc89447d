/*
 * Converts stored strings to typed settings and back, all under one key. A single value that does
 * not convert takes its own default, while the main bar's values depend on two of them and fall
 * back as a group.
 */
#include "platform/registry_settings.h"

#include "platform/delphi_conversions.h"
#include "platform/registry.h"

namespace {

QString reg(const char *name)
{
    return ReadRegString(kRegistryKey, QLatin1String(name));
}

int regInt(const char *name, int defaultValue)
{
    // Absent, empty and malformed values all end in the default, without a message.
    return strictStrToInt(reg(name)).value_or(defaultValue);
}

bool regBool(const char *name, bool defaultValue)
{
    return strictStrToBool(reg(name)).value_or(defaultValue);
}

} // namespace

MainBarSettings readMainBarSettings()
{
    MainBarSettings s;
    s.com = reg("Com");
    s.hiz = reg("Hiz");
    s.cikis = reg("Cikis");
    s.tcpNo = reg("TcpNo");
    s.tcpPort = reg("TcpPort");
    // When this does not convert, the list and the language are not even read; `dil` stays empty
    // and the block below handles both cases.
    const std::optional<bool> goster = strictStrToBool(reg("Goster"));
    std::optional<int> dil;
    if (goster) {
        s.goster = *goster;
        s.oListe = reg("OListe");
        dil = strictStrToInt(reg("Dil"));
    }
    if (!goster || !dil) {
        // The fallbacks are the member initializers of the struct. With Com "COM3", TcpPort "4001"
        // and Dil "x", the result has COM1 but still port 4001. The two start options have not
        // been read by then and stay false.
        const MainBarSettings fallback;
        s.com = fallback.com;
        s.hiz = fallback.hiz;
        s.cikis = fallback.cikis;
        s.goster = fallback.goster;
        s.oListe = fallback.oListe;
        s.dil = fallback.dil;
        return s;
    }
    s.dil = *dil;
    s.otoAcilisBaslat = regBool("OtoAcilisBaslat", false);
    s.senAcilisBaslat = regBool("SenAcilisBaslat", false);
    return s;
}

void writeMainBarSettings(const MainBarSettings &s)
{
    // The values are stored one by one, so an exception partway leaves the earlier ones written
    // and the later ones as they were.
    WriteRegString(kRegistryKey, QStringLiteral("Com"), s.com);
    WriteRegString(kRegistryKey, QStringLiteral("Hiz"), s.hiz);
    WriteRegString(kRegistryKey, QStringLiteral("Cikis"), s.cikis);
    WriteRegString(kRegistryKey, QStringLiteral("TcpNo"), s.tcpNo);
    WriteRegString(kRegistryKey, QStringLiteral("TcpPort"), s.tcpPort);
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), boolToStr(s.goster));
    WriteRegString(kRegistryKey, QStringLiteral("OListe"), s.oListe);
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(s.dil));
    WriteRegString(kRegistryKey, QStringLiteral("OtoAcilisBaslat"), boolToStr(s.otoAcilisBaslat));
    WriteRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat"), boolToStr(s.senAcilisBaslat));
}

int readMaxKanalFrame()
{
    // "0" gives 32, "48" stays 48 and "100" gives 64: too small a number takes the default, too
    // large a one is cut to the limit.
    const int value = regInt("MaxKanalFrame", 32);
    if (value < 1)
        return 32;
    return std::min(value, 64);
}

bool readDebugLogs()
{
    return regBool("DebugLogs", false);
}

int readLogLevel()
{
    return regInt("LogLevel", 1);
}

void writeLogLevel(int level)
{
    WriteRegString(kRegistryKey, QStringLiteral("LogLevel"), QString::number(level));
}

int readOperationTimeoutMs()
{
    // Only the conversion is checked; zero and negative numbers come back as stored.
    return regInt("ReadOperationTimeoutMs", 180000);
}

#pragma once

#include "comm/sayac_nokta.h"
#include "readings/reading_hooks.h"
#include "readings/sheet_time_text.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The readout parser of the window thread (`ParseReadout`): by the job's
// group it sends a raw readout to the index-table branch ("TABLO",
// "TABLO3"), the service-table branch ("SERVIS") or the load-profile and
// event-log branch (every other group). The branches build their sheets,
// save them in the meter's folder, open them on request and hand the cleaned
// lines to the writers. Nothing leaves `ParseReadout`: every error ends up as
// a line of the main log.
class ReadoutParser
{
public:
    struct Services
    {
        ReadingWriters *writers = nullptr;
        IndexReadoutParser *index = nullptr;
        FileOpener *opener = nullptr;
        std::function<void(const QString &)> log; // AddOtoLog
        std::function<QDateTime()> now;           // the stamps' clock; empty: the system clock
    };

    explicit ReadoutParser(Services services);

    // The interface language of the sheets (0 Turkish, 1 English, 2 German).
    void setLanguage(int lang) { m_lang = lang; }
    int language() const { return m_lang; }
    // How the sheets write times as text (the user's locale by default).
    void setTimeFormat(const SheetTimeFormat &format) { m_userTime = format; }
    const SheetTimeFormat &timeFormat() const { return m_userTime; }

    void ParseReadout(const QString &raw, const TSayacKontekst &ctx);

    // The branches, for the parser's callers and tests. Each throws what
    // ends it; ParseReadout turns that into the error line. `ctx` is the
    // parser's own copy: the profile branch names its kind folder in `Grup`.
    void parseProfileReadout(const QString &raw, TSayacKontekst &ctx);
    void parseServiceReadout(const QString &raw, TSayacKontekst &ctx);

private:
    void log(const QString &line) const;
    QDateTime now() const;
    QString newStamp() const;
    void open(const QString &path) const;

    Services m_services;
    int m_lang = 0;
    SheetTimeFormat m_userTime = SheetTimeFormat::user();
};

// "HATA [Veri parse %s/%s]: %s: %s", the error line of a failed parse.
QString readoutParseErrorLine(const QString &grup, const QString &komut, const std::exception &error);

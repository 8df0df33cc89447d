#pragma once

#include "readings/profile_lines.h"
#include "readings/sheet_time_text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

struct ProfileHeader;
struct TSayacKontekst;
class ProfileReadout;
class ReadingsHost;
class ReadingWriters;
class ReadoutParser;

// The load-profile and event-log branch of the readout parser: every group
// but "TABLO", "TABLO3" and "SERVIS" (in practice "PROFIL" with "P.01" and
// "P.02", "LOG" with "P.200", "P.210" and "P.211"). The readout is cleaned
// once, off the window thread (ProfileReadout); on the writers' file thread
// the sheet of the periods or events is built, saved in the meter's
// "3-PROFIL" or "4-LOG" folder and opened on request, and the same cleaned
// lines go to the profile or event writer, whatever becomes of the sheet.
// Throws what ends the branch on the window thread (an empty readout); the
// parser logs it. A readout with no line left or with the meter's "ERROR"
// reply is logged from the file thread, and nothing is stored.
class ProfileReadoutBranch
{
public:
    ProfileReadoutBranch(ReadingsHost &host, ReadingWriters &writers);

    // The clock of the file stamps (tests), called on the file thread; the
    // system clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // How times are written as text (the user's locale by default).
    void setTimeFormat(const SheetTimeFormat &format) { m_userTime = format; }

    // `ctx` is the parser's copy: its `Grup` becomes the kind folder's name.
    // `parsed`, when set, runs on the window thread once the cleaned readout
    // is known to hold data lines (not the meter's "ERROR" reply) and its
    // sheet was made.
    void operator()(const QString &raw, TSayacKontekst &ctx, const std::function<void()> &parsed = {}) const;

private:
    // `grup` is the reading's group before it became the kind folder's name.
    void saveSheet(const std::shared_ptr<const ProfileReadout> &readout, const QString &grup,
                   const TSayacKontekst &ctx, const std::function<void()> &parsed) const;
    static QString writeSheet(const ProfileLines &lines, const QString &headerLine, const ProfileHeader &header,
                              const QString &brand, int lang, const TSayacKontekst &ctx,
                              const SheetTimeFormat &userTime, const std::function<QDateTime()> &clock,
                              QStringList &logLines);

    ReadingsHost &m_host;
    ReadingWriters &m_writers;
    std::function<QDateTime()> m_now;
    SheetTimeFormat m_userTime = SheetTimeFormat::user();
};

// The service-table branch ("SERVIS"): on the writers' file thread, a copy
// of the service template of the interface language ("Servis.xls",
// "Servise.xls", "Servisd.xls" in the product folder) with one row per
// readout line, saved in the meter's "5-SERVIS" folder. Nothing goes to the
// database. What ends the branch (a missing template, a date that does not
// read) is logged when the file thread reports back.
class ServiceReadoutBranch
{
public:
    ServiceReadoutBranch(ReadingsHost &host, ReadingWriters &writers);

    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void setTimeFormat(const SheetTimeFormat &format) { m_userTime = format; }

    void operator()(const QString &raw, TSayacKontekst &ctx) const;

private:
    ReadingsHost &m_host;
    ReadingWriters &m_writers;
    std::function<QDateTime()> m_now;
    SheetTimeFormat m_userTime = SheetTimeFormat::user();
};

// Plugs both branches into the parser (copies of them, sharing the host and
// the writers, which must outlive the parser).
void installReadoutBranches(ReadoutParser &parser, const ProfileReadoutBranch &profile,
                            const ServiceReadoutBranch &service);

// "HATA [Veri parse %s/%s]: %s: %s", the error line of a failed parse.
QString readoutParseErrorLine(const QString &grup, const QString &komut, const std::exception &error);

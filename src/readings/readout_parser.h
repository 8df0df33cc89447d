#pragma once

#include "readings/readout_records.h"
#include "readings/sheet_time_text.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

struct TSayacKontekst;
class ReadingsHost;
class ReadingWriters;

// Takes a finished reading's raw text apart (`TfMain.ParseReadout`): the
// index table of "TABLO"/"TABLO3" here, the service table and the profile
// and event logs through the branches their parsers plug in. An index
// readout is handed over raw and cleaned and split once off the window
// thread (IndexReadout); its sheet is built, saved with its "1-Lst_" copy
// under the meter's folder and opened on the writers' file thread, and its
// rows go to the background writers, as the job's flags say. Window thread
// only; no error leaves it (each is logged).
class ReadoutParser
{
public:
    // Runs on the window thread once a readout is known to have parsed;
    // never after a failure, which is logged instead.
    using Parsed = std::function<void()>;
    // A branch gets the raw text and the parser's own copy of the context.
    using Branch = std::function<void(const QString &raw, TSayacKontekst &ctx)>;
    // The profile branch knows whether its readout held data only once the
    // readout is cleaned, off the window thread: it runs `parsed` itself.
    using ProfileBranch = std::function<void(const QString &raw, TSayacKontekst &ctx, const Parsed &parsed)>;

    ReadoutParser(ReadingsHost &host, ReadingWriters &writers);

    void setServiceBranch(Branch branch) { m_serviceBranch = std::move(branch); }
    void setProfileBranch(ProfileBranch branch) { m_profileBranch = std::move(branch); }

    // The user's date and time forms the sheets write (tests fix them).
    void setTimeFormat(const SheetTimeFormat &format) { m_userTime = format; }
    // The clock of the file stamps (tests), called on the file thread; the
    // system clock by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // `parsed`, when set, is told that the readout parsed: at once for an
    // index or service table whose branch raised nothing, once its cleaned
    // lines are known for a profile or event log that held data.
    void ParseReadout(const QString &raw, const TSayacKontekst &ctx, const Parsed &parsed = {});

private:
    void parseIndexTable(const QString &raw, TSayacKontekst &ctx);
    void saveIndexSheet(const std::shared_ptr<const IndexReadout> &readout, const TSayacKontekst &ctx);

    ReadingsHost &m_host;
    ReadingWriters &m_writers;
    Branch m_serviceBranch;
    ProfileBranch m_profileBranch;
    SheetTimeFormat m_userTime = SheetTimeFormat::user();
    std::function<QDateTime()> m_now;
};
